#include "views/cli/interrupt.h"

#include <atomic>
#include <csignal>

#include "app/bench/exit_codes.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zelta::cli {

namespace {

// The exit code of the first interrupt; 0 while there was none.
std::atomic<int> interruptCode{0};
static_assert(std::atomic<int>::is_always_lock_free, "the code is set from a signal handler");

void Interrupted(int exitCode) {
  int none = 0;
  interruptCode.compare_exchange_strong(none, exitCode);
}

#ifdef _WIN32

std::atomic<bool> ctrlCSeen{false};
std::atomic<int> finalCode{0};
HANDLE handled = nullptr;

// Called on a thread of its own. For a closed console, a logoff and a shutdown the system ends
// the program once this returns (or after its own grace time): it returns only when the run has
// kept its evidence.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // The second one goes to the system's handler, which ends the program at once.
      if (ctrlCSeen.exchange(true)) return FALSE;
      Interrupted(kExitInterrupted);
      return TRUE;
    case CTRL_CLOSE_EVENT:
      Interrupted(kExitHungUp);
      break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      Interrupted(kExitTerminated);
      break;
    default:
      return FALSE;
  }
  if (handled != nullptr) WaitForSingleObject(handled, INFINITE);
  ExitProcess(static_cast<UINT>(finalCode.load()));
}

#else

extern "C" void OnSignal(int number) {
  Interrupted(number == SIGTERM  ? kExitTerminated
              : number == SIGHUP ? kExitHungUp
                                 : kExitInterrupted);
}

void Catch(int number, int flags) {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait for a lock or a drive returns, so that the stop is seen sooner.
  action.sa_flags = flags;
  sigaction(number, &action, nullptr);
}

#endif

}  // namespace

void CatchInterrupt() {
#ifdef _WIN32
  if (handled == nullptr) handled = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
  Catch(SIGINT, SA_RESETHAND);  // the second Ctrl-C is not caught
  // Asked again, the same request; SIGKILL is there for whoever cannot wait.
  Catch(SIGTERM, 0);
  Catch(SIGHUP, 0);
  // After a hang-up the terminal's pipe may be gone: a write to it fails instead of ending the
  // program before its tray is loaded and its run kept.
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

bool InterruptRequested() {
  return interruptCode.load() != 0;
}

int InterruptedExitCode() {
  const int code = interruptCode.load();
  return code != 0 ? code : kExitInterrupted;
}

void InterruptHandled(int exitCode) {
#ifdef _WIN32
  finalCode.store(exitCode);
  if (handled != nullptr) SetEvent(handled);
#else
  (void)exitCode;
#endif
}

}  // namespace zelta::cli

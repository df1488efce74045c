/*
 * Carries a signal from its handler into the event loop. The handler writes one byte to a pipe,
 * the notifier wakes Read(), and Read() emits EndRequested, which EndWindow() connects to the
 * window. The pipe is global because a signal handler receives no object.
 */
#include "views/qt/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <csignal>

#include "views/qt/tfrm_main.h"

namespace zelta {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
int pipeEnds[2] = {-1, -1};

extern "C" void OnEndSignal(int number) {
  // The handler may interrupt code that is about to test errno, which write() can change.
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(number);
  // Non-blocking: a full pipe already holds a request.
  [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
  errno = saved;
}

}  // namespace

EndSignals::EndSignals(QObject* parent) : QObject(parent) {
  if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::Read);
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  // A drive command under way returns rather than being sent again.
  action.sa_flags = 0;
  for (const int number : kSignals) sigaction(number, &action, nullptr);
}

EndSignals::~EndSignals() {
  if (notifier_ == nullptr) return;
  // The default actions return before the pipe closes, so no handler writes to a closed
  // descriptor.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (const int number : kSignals) sigaction(number, &action, nullptr);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  pipeEnds[0] = pipeEnds[1] = -1;
}

int EndSignals::ExitCode() const {
  // SIGTERM, 15 on Linux, gives 143.
  return received_ != 0 ? 128 + received_ : 0;
}

void EndSignals::EndWindow(TfrmMain& window) {
  connect(this, &EndSignals::EndRequested, &window, [&window] {
    window.Logic().EndRequested();
    if (QWidget* box = QApplication::activeModalWidget(); box != nullptr && box != &window) {
      box->close();
    }
  });
}

void EndSignals::Read() {
  unsigned char bytes[16];
  // Ends when the non-blocking pipe is empty and read() returns -1.
  for (ssize_t got; (got = ::read(pipeEnds[0], bytes, sizeof bytes)) > 0;) {
    for (ssize_t i = 0; i < got; ++i) {
      // Later signals are still emitted but leave the exit code alone.
      if (received_ == 0) received_ = bytes[i];
      emit EndRequested(bytes[i]);
    }
  }
}

}  // namespace zelta

// zelta.exe: the self-test window for Windows. Without options it works on the machine's own
// drives.

#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/session_opener.h"
#include "app/window_command_line.h"
#include "tfrm_main.h"
#include "win32_message_pump.h"
#include "windows_api.h"

namespace {

// Help, version and usage errors: to the output the program was started with, or in a box when it
// has none (a double-click).
void Tell(const std::string& text, bool error) {
  HANDLE output = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (output != nullptr && output != INVALID_HANDLE_VALUE &&
      GetFileType(output) != FILE_TYPE_UNKNOWN) {
    std::FILE* stream = error ? stderr : stdout;
    std::fputs(text.c_str(), stream);
    std::fputs("\n", stream);
    std::fflush(stream);
    return;
  }
  MessageBoxA(nullptr, text.c_str(), "ZELTA", MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

void ShowException(const char* message) {
  MessageBoxA(nullptr, message, "ZELTA", MB_OK | MB_ICONERROR);
}

int Run(HINSTANCE instance, int showCommand) {
  std::vector<std::string> arguments(__argv, __argv + __argc);
  const zelta::WindowCommandLine options = zelta::ParseWindowCommandLine(arguments);
  switch (options.action) {
    case zelta::WindowCommandLine::Action::Help:
    case zelta::WindowCommandLine::Action::Version:
      Tell(options.text, false);
      return 0;
    case zelta::WindowCommandLine::Action::Error:
      Tell("zelta: " + options.text + "\nTry 'zelta --help'.", true);
      return 2;
    case zelta::WindowCommandLine::Action::Run:
      break;
  }

  zelta::SessionOptions sessionOptions;
  sessionOptions.simulate = options.simulate;
  sessionOptions.scenario = options.scenario;
  sessionOptions.tracePath = options.traceFile;
  zelta::SessionOpener session;
  if (session.Open(sessionOptions) != zelta::SessionOpener::Failure::None) {
    Tell("zelta: " + session.Error(), true);
    return 2;
  }

  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  zelta::win32::TfrmMain::Register(instance);

  zelta::win32::ScopedWin32MessagePump scopedPump;
  zelta::win32::Win32MessagePump& pump = scopedPump.Pump();
  int exitCode = 0;
  try {
    zelta::win32::TfrmMain window(instance, pump);
    if (window.Startup(session.Trace())) {
      window.Show(showCommand);
      MSG message;
      while (!pump.QuitSeen()) {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) break;
        try {
          pump.Dispatch(message);
        } catch (const std::exception& error) {
          // A handler's failure is shown and the window carries on.
          ShowException(error.what());
        } catch (...) {
          ShowException("");
        }
      }
    }
  } catch (const std::exception& error) {
    ShowException(error.what());
  } catch (...) {
    ShowException("");
  }
  return exitCode;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  // The log record's date and time follow the user's formats.
  std::setlocale(LC_TIME, "");
  return Run(instance, showCommand);
}

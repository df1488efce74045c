// zelta.exe: the self-test window for Windows. Without options it works on the machine's own
// drives.

#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/session_opener.h"
#include "app/window_command_line.h"
#include "te_msg.h"
#include "tfrm_main.h"
#include "win32_message_pump.h"
#include "windows_api.h"

namespace {

HINSTANCE programInstance = nullptr;

// The window's own box, where no window is (yet, or any more).
void ShowBox(const std::string& text, zelta::win32::TeMsg::Kind kind) {
  zelta::win32::TeMsg::Options options;
  options.kind = kind;
  options.colour = GetSysColor(COLOR_WINDOWTEXT);
  HDC screen = GetDC(nullptr);
  options.dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  zelta::win32::TeMsg::Show(programInstance, nullptr, text, options);
}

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
  ShowBox(text, error ? zelta::win32::TeMsg::Kind::Error : zelta::win32::TeMsg::Kind::Information);
}

void ShowException(const char* message) {
  ShowBox(message, zelta::win32::TeMsg::Kind::Error);
}

int Run(HINSTANCE instance, int showCommand) {
  programInstance = instance;
  // Every box of the program is TeMsg, also before the window exists.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  zelta::win32::TfrmMain::Register(instance);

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

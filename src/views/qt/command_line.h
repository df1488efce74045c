#pragma once
// The window's command line: --simulate[=SCENARIO], --trace FILE, --help, --version. The toolkit's
// own options (-platform, -style, -reverse ...) are let through for the application object.

#include <QString>
#include <QStringList>

namespace zelta {

struct CommandLine {
  enum class Action { Run, Help, Version, Error };

  Action action = Action::Run;
  bool simulate = false;
  QString scenario;   // empty: the built-in default scenario
  QString traceFile;  // empty: no trace
  QString text;       // the help text, the version, or what is wrong
};

// arguments: the program's arguments, its name first.
CommandLine ParseCommandLine(const QStringList& arguments);

}  // namespace zelta

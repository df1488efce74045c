#include "views/qt/command_line.h"

#include <string>
#include <vector>

#include "app/window_command_line.h"

namespace zelta {

namespace {

// The toolkit's own options (QGuiApplication, QApplication and the X11 platform's), which the
// application object takes out of the arguments after this parser has run. Those that take a
// value take the next word unless it is given with '='.
struct ToolkitOption {
  const char* name;
  bool takesValue;
};
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"geometry", true},
    {"qwindowicon", true},
    {"windowicon", true},
    {"qwindowtitle", true},
    {"title", true},
    {"style", true},
    {"stylesheet", true},
    {"session", true},
    {"display", true},
    {"name", true},
    {"reverse", false},
    {"widgetcount", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
    {"qmljsdebugger", true},
};

bool IsToolkitOption(const QString& argument, bool* takesNext) {
  // The toolkit takes them with one dash or two.
  if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("--")) return false;
  QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
  const qsizetype equals = name.indexOf(QLatin1Char('='));
  const bool hasValue = equals >= 0;
  if (hasValue) name.truncate(equals);
  for (const ToolkitOption& option : kToolkitOptions) {
    if (name == QLatin1String(option.name) && (option.takesValue || !hasValue)) {
      *takesNext = option.takesValue && !hasValue;
      return true;
    }
  }
  return false;
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
  // The toolkit's own options are for the application object, which takes them out later.
  std::vector<std::string> words;
  words.reserve(static_cast<std::size_t>(arguments.size()));
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    bool takesNext = false;
    if (i > 0 && IsToolkitOption(arguments[i], &takesNext)) {
      if (takesNext) ++i;
      continue;
    }
    words.push_back(arguments[i].toLocal8Bit().toStdString());
  }
  const WindowCommandLine parsed = ParseWindowCommandLine(words);

  CommandLine result;
  switch (parsed.action) {
    case WindowCommandLine::Action::Run:
      result.action = CommandLine::Action::Run;
      break;
    case WindowCommandLine::Action::Help:
      result.action = CommandLine::Action::Help;
      break;
    case WindowCommandLine::Action::Version:
      result.action = CommandLine::Action::Version;
      break;
    case WindowCommandLine::Action::Error:
      result.action = CommandLine::Action::Error;
      break;
  }
  result.simulate = parsed.simulate;
  result.scenario = QString::fromLocal8Bit(parsed.scenario);
  result.traceFile = QString::fromLocal8Bit(parsed.traceFile);
  result.text = QString::fromLocal8Bit(parsed.text);
  return result;
}

}  // namespace zelta

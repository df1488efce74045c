#include "app/gui/command_line.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include "app/startup.h"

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
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Makes a CD/DVD drive run its built-in self-test item by item and shows a lamp per item."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Shows this help and exits."));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Shows the version and exits."));
  const QCommandLineOption simulate(
      QStringLiteral("simulate"),
      QStringLiteral("Runs on the built-in simulated PC instead of the machine's drives: the "
                     "default scenario, or the scenario NAME or file given with "
                     "--simulate=SCENARIO."),
      QStringLiteral("SCENARIO"));
  const QCommandLineOption trace(QStringLiteral("trace"),
                                 QStringLiteral("Writes every drive command to FILE."),
                                 QStringLiteral("FILE"));
  parser.addOptions({help, version, simulate, trace});

  // --simulate takes its value only after '=', so a bare --simulate never swallows the next word.
  QStringList rewritten;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    bool takesNext = false;
    if (i > 0 && IsToolkitOption(argument, &takesNext)) {
      if (takesNext) ++i;
      continue;
    }
    rewritten << (argument == QLatin1String("--simulate") ? QStringLiteral("--simulate=")
                                                          : argument);
  }

  CommandLine result;
  if (!parser.parse(rewritten)) {
    result.action = CommandLine::Action::Error;
    result.text = parser.errorText();
    return result;
  }
  if (!parser.positionalArguments().isEmpty()) {
    result.action = CommandLine::Action::Error;
    result.text =
        QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
    return result;
  }
  if (parser.isSet(help)) {
    result.action = CommandLine::Action::Help;
    // Parsed before any application object exists, which the parser would name itself after.
    const QString program =
        arguments.isEmpty() ? QStringLiteral("zelta") : QFileInfo(arguments.first()).fileName();
    result.text = parser.helpText().replace(QLatin1String("<executable_name>"), program);
    return result;
  }
  if (parser.isSet(version)) {
    result.action = CommandLine::Action::Version;
    result.text =
        QStringLiteral("%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRelease);
    return result;
  }
  result.simulate = parser.isSet(simulate);
  result.scenario = parser.value(simulate);
  if (parser.isSet(trace)) {
    result.traceFile = parser.value(trace);
    if (result.traceFile.isEmpty()) {
      result.action = CommandLine::Action::Error;
      result.text = QStringLiteral("--trace needs a file name.");
    }
  }
  return result;
}

}  // namespace zelta

#include "app/gui/command_line.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include "app/startup.h"

namespace zelta {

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
  for (const QString& argument : arguments) {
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

/*
 * Turns Qt's argument list into the window's CommandLine. The words go to ParseWindowCommandLine
 * as byte strings, and its action, simulate flag and texts are carried back into Qt types, so no
 * parsing rule lives here.
 */
#include "app/gui/command_line.h"

#include <string>
#include <vector>

#include "app/window_command_line.h"

namespace zelta {

CommandLine ParseCommandLine(const QStringList& arguments) {
  std::vector<std::string> words;
  words.reserve(static_cast<std::size_t>(arguments.size()));
  // The results below are read back with fromLocal8Bit, so both directions must keep the same
  // encoding or non-ASCII paths would change.
  for (const QString& argument : arguments) words.push_back(argument.toLocal8Bit().toStdString());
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

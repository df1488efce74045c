// zelta-cli: the self-test of a CD/DVD drive from a terminal.

#include <clocale>
#include <cstdio>

#include "views/cli/cli_options.h"
#include "views/cli/cli_session.h"
#include "views/cli/commands.h"

int main(int argc, char** argv) {
  // The log record's date and time follow the user's formats.
  std::setlocale(LC_TIME, "");
#ifdef LC_PAPER
  // The certificates' paper, unless --paper says.
  std::setlocale(LC_PAPER, "");
#endif

  using namespace zelta::cli;
  const ParseResult parsed = ParseCommandLine(argc, argv);
  if (!parsed.options) return parsed.exitCode;
  const Options& options = *parsed.options;

  if (options.command == Command::History) return ShowHistory(options);
  if (options.command == Command::Report) return WriteReport(options);

  CliSession session;
  if (const int failed = session.Open(options, stderr); failed != 0) return failed;
  switch (options.command) {
    case Command::List:
      return ListDrives(session, options);
    case Command::Items:
      return ShowItems(session, options);
    case Command::Run:
      return RunSelfTest(session, options);
    case Command::History:
    case Command::Report:
      break;
  }
  return 0;
}

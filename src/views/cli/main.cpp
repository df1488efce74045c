// zelta-cli: the self-test of a CD/DVD drive from a terminal.

#include <clocale>
#include <cstdio>

#include "app/bench/exit_codes.h"
#include "views/cli/cli_options.h"
#include "views/cli/cli_session.h"
#include "views/cli/commands.h"
#include "views/cli/interrupt.h"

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

  int code = 0;
  {
    CliSession session;
    code = session.Open(options, stderr);
    if (code != 0) return code;
    switch (options.command) {
      case Command::List:
        code = ListDrives(session, options);
        break;
      case Command::Items:
        code = ShowItems(session, options);
        break;
      case Command::Run:
        code = RunSelfTest(session, options);
        break;
      case Command::History:
      case Command::Report:
        break;
    }
    code = session.ReportTrace(code, stderr);
  }
  // Which request ended the run: Ctrl-C, a hang-up, the system's.
  if (code == zelta::kExitInterrupted) code = InterruptedExitCode();
  InterruptHandled(code);
  return code;
}

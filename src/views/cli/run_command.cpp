/*
 * Runs the self-test on one drive and passes requests for watching or for several drives on to
 * their own commands. For the one drive it goes from refusals through the choice of drive and
 * discovery to the run, then prints what the run recorded and returns its exit code.
 */
#include <cstdio>
#include <string>

#include "app/bench/bench_run.h"
#include "app/bench/drive_choice.h"
#include "app/bench/exit_codes.h"
#include "app/bench/log_path.h"
#include "app/record/run_evidence.h"
#include "drive/atapi_device.h"
#include "util/printable.h"
#include "views/cli/cli_session.h"
#include "views/cli/commands.h"
#include "views/cli/console.h"
#include "views/cli/drive_json.h"
#include "views/cli/interrupt.h"
#include "views/cli/several_runs.h"
#include "views/cli/terminal_view.h"
#include "views/cli/watch_drives.h"

namespace zelta::cli {

int RunSelfTest(const CliSession& session, const Options& options) {
  // Watching is looked at first, so it wins even when several drives are named too.
  if (options.watch) return WatchDrives(session, options);
  if (options.all || options.drives.size() > 1) return RunSeveralDrives(session, options);
  // Built ahead of the checks because RefuseBench needs the request as well.
  const BenchRequest request = BenchRequestOf(options, session.Trace(), session.Certificates());
  if (const int refused = session.Refusal(options, false); refused != kExitPassed) return refused;
  if (!session.SupportedDriveReported()) return session.RefuseBench(options, request, false);
  const DriveCatalog& drives = *session.Drives();
  const DriveChoice choice = ChooseDrive(drives, options.drive);
  if (choice.drives.empty()) return RefuseChoice(options, choice);
  const int index = choice.drives.front();

  LogTarget log;
  log.saveLog = options.log;
  if (options.log) log.path = BenchLogPath(options.logFile);
  // Two indexes are handed over: the drive's place in its device's table, and last its place in
  // the whole list.
  BenchRun run(drives.TableOf(index), drives.IndexInTable(index), request, DrivePlace::Alone, log,
               index);
  run.Discover();

  TerminalSettings settings;
  // Standard output carries only the JSON object when one is asked for.
  settings.progress = options.json ? stderr : stdout;
  settings.errors = stderr;
  // Judged on the stream that carries the progress: with JSON sent to a file, standard error can
  // still be a live terminal.
  settings.live = IsTerminal(settings.progress);
  settings.colour = WantsColour(settings.progress);
  TerminalDriveView view(settings);
  // Installed once discovery is over and just before the run, which is what an interrupt is meant
  // to stop in an orderly way.
  CatchInterrupt();
  const DriveRunResult result = run.Run(view);
  if (Repeated(request.cycles))
    PrintVerdicts(settings.progress, {{result.record, result.certificate}});

  if (options.json) PrintJson(stdout, RunJson(result.record));
  session.ReportCommandRefusals(stderr);
  return result.exitCode;
}

}  // namespace zelta::cli

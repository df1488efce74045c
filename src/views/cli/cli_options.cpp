/*
 * Turns the words of the command line into an Options value or an exit code, and a filled Options
 * into the request for a bench run. ParseCommandLine describes the commands to CLI11, which writes
 * each value it reads straight into the Options or a local text during app.parse. What depends on
 * several options, or on whether an option was given at all, is settled after the parse.
 * Validators stop a bad value by throwing, so the usage errors CLI11 finds and the validators' own
 * arrive at one catch. BenchRequestOf comes later and copies what a run needs out of the finished
 * Options.
 */
#include "views/cli/cli_options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/bench/duration.h"
#include "app/bench/exit_codes.h"
#include "app/item_names.h"
#include "app/record/certificate_files.h"
#include "app/startup.h"
#include "platform/home_path.h"
#include "views/cli/drive_json.h"

namespace zelta::cli {

namespace {

// This text is written by hand, so a change to a code's meaning has to be made here as well. The
// three signal codes are sums: 128 + 2 for SIGINT is 130, 128 + 15 for SIGTERM is 143, 128 + 1 for
// SIGHUP is 129.
constexpr char kExitCodeHelp[] =
    "Exit codes:\n"
    "  0    every offered item passed (list, items, history, report: done)\n"
    "  1    the drive is at fault: a test failed, the tray failed to move, or a command\n"
    "       had no answer within --command-timeout\n"
    "  2    nothing could be tested: no drive, unsupported drive, the drive offers no\n"
    "       item or lacks the self-test feature or an item named, the drive was taken\n"
    "       out during its run (--watch)\n"
    "  3    the drive was tested, but a log record, the trace or a certificate could not\n"
    "       be written (standard error says where and why)\n"
    "  64   usage error: bad arguments, unknown drive, bad scenario, unwritable trace\n"
    "  71   history, report: the system ran out of memory\n"
    "  74   history, report: the history could not be read, or a file not written\n"
    "  130  interrupted by Ctrl-C (128 + the signal's number, as the next two: the\n"
    "       tray is loaded, no log record is written, the run is kept)\n"
    "  143  interrupted by SIGTERM\n"
    "  129  interrupted by SIGHUP\n"
    "  Several drives: the worst of their codes: interrupted, then 1, then 3, then 2,\n"
    "  then 0.\n";

// The literal runs on into the #ifdef, and each branch ends it with its own semicolon; a variable
// for all systems belongs above the #ifdef.
constexpr char kEnvironmentHelp[] =
    "Environment:\n"
    "  ZELTA_VIRTUAL_CLOCK=1  with --simulate: simulated time passes only when the program\n"
    "                         waits, so a whole run takes milliseconds (for tests)\n"
    "  NO_COLOR               no colours on a terminal\n"
#ifdef _WIN32
    "  LOCALAPPDATA           the history is %LOCALAPPDATA%\\ZELTA\\history.jsonl\n";
#else
    "  XDG_STATE_HOME         the history is $XDG_STATE_HOME/zelta/history.jsonl\n"
    "                         (default ~/.local/state/zelta/history.jsonl)\n";
#endif

std::string VersionText() {
  return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
         std::to_string(kVersionRelease);
}

// "--simulate{}" makes the bare flag mean the default scenario and takes a scenario only as
// --simulate=SCENARIO, so that "--simulate run" never reads "run" as a scenario. The help shows it
// the usual way.
class HelpFormatter : public CLI::Formatter {
 public:
  // Starts from CLI11's own name and changes only one that holds "{}": "--simulate{}" is shown as
  // "--simulate[=SCENARIO]", and other options pass through as they are.
  std::string make_option_name(const CLI::Option* option, bool positional) const override {
    std::string name = CLI::Formatter::make_option_name(option, positional);
    if (const std::size_t braces = name.find("{}"); braces != std::string::npos) {
      name.replace(braces, 2, "[=SCENARIO]");
    }
    return name;
  }
};

// A usage error whose text is the whole message, without CLI11's "NAME: " before it.
class WholeMessageError : public CLI::ParseError {
 public:
  // Being a ParseError, it leaves app.parse through the same catch in ParseCommandLine as CLI11's
  // own errors. A validator that returned its text instead would get the option's name put before
  // it.
  explicit WholeMessageError(const std::string& message)
      : CLI::ParseError("WholeMessageError", message, CLI::ExitCodes::ValidationError) {}
};

// "--repeat must be a whole number from 1 to 1000000" for anything else, "abc" and "-1" alike.
// The validators carry no description: help would print it after the option's value
// ("--repeat N:N").
CLI::Validator WholeNumber(const std::string& option, long long lowest, long long highest) {
  // Captures by value because the validator is kept by the option and runs during the parse, long
  // after this call's arguments are gone.
  return CLI::Validator(
      [=](const std::string& text) -> std::string {
        long long value = 0;
        const char* end = text.data() + text.size();
        // from_chars takes no leading space or plus sign and stops at the first character that is
        // no digit, so "12x" leaves at short of end and is refused. "-1" does parse, and falls to
        // the lower bound. A number too big for long long comes back as an error and not as a
        // wrapped value.
        const auto [at, error] = std::from_chars(text.data(), end, value);
        if (text.empty() || error != std::errc() || at != end || value < lowest ||
            value > highest) {
          throw WholeMessageError(option + " must be a whole number from " +
                                  std::to_string(lowest) + " to " + std::to_string(highest));
        }
        return {};
      },
      std::string());
}

// Far more than any PC holds: an index past the list is told with the list's own size.
constexpr long long kHighestDriveIndex = 999;
constexpr long long kMostCycles = 1000000;

// CLI11 keeps a reference to options.drive and fills it during the parse, so the Options must stay
// in place until then. The run command does not use this helper: it takes a list of drives.
void AddDriveOption(CLI::App& command, Options& options) {
  command
      .add_option("--drive", options.drive,
                  "Drive index in the list (default: the last drive of the supported model)")
      ->check(WholeNumber("--drive", 0, kHighestDriveIndex))
      ->type_name("N");
}

// --certificates, --shop, --customer and --paper, for report and run alike.
void AddCertificateOptions(CLI::App& command, Options& options, std::string& paper,
                           const char* what) {
  command.add_option("--certificates", options.certificateFolder, what)->type_name("DIR");
  command
      .add_option("--shop", options.parties.shop,
                  "The shop named on the certificates (default: the setting SHOP)")
      ->type_name("NAME");
  command
      .add_option("--customer", options.parties.customer,
                  "The customer named on the certificates (default: the setting CUSTOMER)")
      ->type_name("NAME");
  // paper is a text of the caller's and not a field of Options, since the locale's paper has to be
  // known before it can be overridden.
  command
      .add_option("--paper", paper,
                  "The PDF certificates' paper: A4 or Letter (default: the locale's, else A4)")
      ->check(CLI::Validator(
          [](const std::string& text) -> std::string {
            // Only whether the name is known matters here; the value is dropped, and
            // ParseCommandLine converts the text again after the parse.
            Paper ignored = Paper::A4;
            if (!PaperNamed(text, &ignored))
              throw WholeMessageError("--paper must be A4 or Letter");
            return {};
          },
          std::string()))
      ->type_name("SIZE");
}

// Whether the command line asks for JSON: a usage error is then told as JSON too.
bool AsksForJson(int argc, const char* const* argv) {
  // Reads argv directly because an error can end the parse before --json has been reached, when
  // options.json would still be false.
  for (int i = 1; i < argc; ++i) {
    // Words after "--" are no longer options, so a "--json" there asks for nothing.
    if (std::string_view(argv[i]) == "--") break;
    if (std::string_view(argv[i]) == "--json") return true;
  }
  return false;
}

// Shared by history and report, so both pick their runs by the same rules. The date is kept as
// text and is not checked during the parse.
void AddHistoryFilter(CLI::App& command, Options& options) {
  command.add_option("--serial", options.serial, "Only runs of the drive with this serial number")
      ->type_name("S");
  command
      .add_option("--since", options.since,
                  "Only runs started on or after this UTC date or time (2026-03-15, "
                  "2026-03-15T14:05:09Z)")
      ->type_name("DATE");
  command.add_flag("--include-simulated", options.includeSimulated,
                   "Also the runs on the simulated PC (left out otherwise: they tested no real "
                   "drive)");
}

}  // namespace

ParseResult ParseCommandLine(int argc, const char* const* argv) {
  Options options;
  CLI::App app{"ZELTA " + VersionText() +
               ": runs the built-in self-test of a CD/DVD drive from a terminal."};
  app.name("zelta-cli");
  // The formatter and the fallthrough setting below must be in place before the first
  // add_subcommand: a subcommand copies both from its parent when it is created.
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_version_flag("--version", VersionText());
  // Exactly one command is required, which lets the chain after the parse take run as its last,
  // unasked case.
  app.require_subcommand(1);
  // --simulate and --trace may also follow the command.
  app.fallthrough();
  app.footer(std::string(kExitCodeHelp) + "\n" + kEnvironmentHelp);

  app.add_flag("--simulate{}", options.scenario,
               "Simulated PC: the default scenario, or SCENARIO (a name or a file)");
  app.add_option("--trace", options.tracePath, "Write every drive command to FILE")
      ->type_name("FILE");
  // The highest value accepted is the default itself, so this option can only shorten the wait:
  // 108000 s / 3600 = 30 hours.
  app.add_option("--command-timeout", options.commandTimeout,
                 "Give up on a drive command after SECONDS (default 108000, 30 hours); a run "
                 "whose drive does not answer in time ends, the other drives' go on")
      ->check(WholeNumber("--command-timeout", 1, kDefaultCommandTimeoutSeconds))
      ->type_name("SECONDS");

  CLI::App* list = app.add_subcommand("list", "List every drive, with its class");
  list->add_flag("--json", options.json, "Print a JSON array");
  list->footer(kExitCodeHelp);

  CLI::App* items = app.add_subcommand("items", "Show the self-test items a drive offers");
  AddDriveOption(*items, options);
  items->add_flag("--json", options.json, "Print a JSON object");
  items->footer(kExitCodeHelp);

  // Bound to --paper of both run and report. They can share it because only one command is parsed.
  std::string paper;
  CLI::App* run = app.add_subcommand(
      "run", "Run every item the drive offers, as the window's Start button does");
  // Without allow_extra_args(false) a list option would go on taking the words that follow it.
  // With it each --drive takes one index, and "--drive 0 --drive 2" gives the list 0, 2.
  CLI::Option* runDrive =
      run->add_option("--drive", options.drives,
                      "Drive index in the list (default: the last drive of the supported model); "
                      "repeated, those drives are tested at the same time")
          ->check(WholeNumber("--drive", 0, kHighestDriveIndex))
          ->allow_extra_args(false)
          ->type_name("N");
  run->add_flag("--all", options.all, "Test every drive of the supported model at the same time")
      ->excludes(runDrive);
  // The file may be left out, so an empty logFile does not mean that no log was asked for;
  // options.log is set from the option's count for that.
  run->add_option("--log", options.logFile,
                  "Append the test record to FILE (default: the stored log path); with several "
                  "drives, {drive} in FILE becomes each drive's index")
      ->expected(0, 1)
      ->type_name("[FILE]");
  run->add_option("--repeat", options.repeat,
                  "Run the items N times over (each cycle as a press of Start); many cycles wear "
                  "the tray")
      ->check(WholeNumber("--repeat", 1, kMostCycles))
      ->type_name("N");
  run->add_flag("--until-fail", options.untilFail,
                "Run again and again until a test fails (at most N cycles with --repeat)");
  // Collected as plain names and matched to items only after the parse, where ChooseItems can give
  // its own error text. "Laser,Memory" arrives as two entries.
  std::vector<std::string> itemNames;
  run->add_option("--items", itemNames,
                  "Run only these items, named as in the window (Laser,Memory,\"Tray Out\")")
      ->delimiter(',')
      ->allow_extra_args(false)
      ->type_name("LIST");
  // Excluding "--all" by name looks it up among the options already added, so --all has to be
  // declared before this.
  run->add_flag("--watch", options.watch,
                "Test every supported drive as it appears (again after it was taken out and put "
                "back), until Ctrl-C")
      ->excludes(runDrive)
      ->excludes("--all");
  run->add_flag("--json", options.json,
                "One JSON object at the end (an array of them for several drives); progress goes "
                "to standard error");
  run->add_option("--operator", options.operatorName, "Who runs the test, kept in the history")
      ->type_name("NAME");
  run->add_option("--asset", options.asset, "The drive's asset tag, kept in the history")
      ->type_name("TAG");
  run->add_flag("--no-history", options.noHistory, "Keep no history line of this run");
  std::string duration;
  run->add_option("--duration", duration,
                  "Run cycles for TIME (90s, 45m, 8h, 1h30m; with --repeat at most N): no cycle "
                  "starts once it has run out")
      ->check(CLI::Validator(
          [](const std::string& text) -> std::string {
            // Checks the form only; the seconds are worked out again once run is known to be the
            // command.
            double seconds = 0;
            if (!ParseDuration(text, &seconds)) {
              throw WholeMessageError(
                  "--duration must be a time such as 90s, 45m, 8h or 1h30m, from 1 s to 30 d");
            }
            return {};
          },
          std::string()))
      ->type_name("TIME");
  AddCertificateOptions(*run, options, paper,
                        "Write each drive's certificate into DIR once its run is kept, as HTML and "
                        "as PDF");
  run->footer(kExitCodeHelp);

  CLI::App* history = app.add_subcommand("history", "List the runs kept in the history");
  AddHistoryFilter(*history, options);
  history->add_flag("--json", options.json, "Print a JSON array of the runs");

  CLI::App* report = app.add_subcommand(
      "report", "Write a report of the runs in the history (CSV, HTML, certificates)");
  AddHistoryFilter(*report, options);
  report->add_option("--csv", options.csvPath, "Write a CSV file, one row per drive run")
      ->type_name("FILE");
  report->add_option("--html", options.htmlPath, "Write a printable HTML page")->type_name("FILE");
  AddCertificateOptions(*report, options, paper,
                        "Write a certificate of each drive run into DIR, as HTML and as PDF");
  report->footer("At least one of --csv, --html and --certificates is needed.");

  const bool json = AsksForJson(argc, argv);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // app.exit prints the help, the version or the error, and returns 0 for the first two. CLI11's
    // other codes are all turned into kExitUsage. With --json the error is also printed as an
    // object on standard output.
    if (app.exit(error) == 0) return {std::nullopt, kExitPassed};
    if (json) PrintJson(stdout, ErrorJson(kExitUsage, "usage", error.what()));
    return {std::nullopt, kExitUsage};
  }

  // The count tells that the flag was given, whatever scenario text came with it.
  options.simulate = app.count("--simulate") > 0;
  options.log = run->count("--log") > 0;
  // After '=' no shell expanded the tilde.
  for (std::string* path : {&options.logFile, &options.tracePath, &options.csvPath,
                            &options.htmlPath, &options.scenario, &options.certificateFolder}) {
    *path = ExpandHome(*path);
  }
  // No one of the three outputs is required by itself, so CLI11 is not told of the rule and it is
  // checked here.
  if (report->parsed() && options.csvPath.empty() && options.htmlPath.empty() &&
      options.certificateFolder.empty()) {
    return {std::nullopt, Refuse(json, kExitUsage, "usage",
                                 "report: give --csv FILE, --html FILE, --certificates DIR or "
                                 "several\nRun with --help for more information.")};
  }
  options.paper = LocalePaper();
  // The locale's paper stands unless --paper was given. The result needs no check, as the
  // validator has already refused unknown names.
  if (!paper.empty()) PaperNamed(paper, &options.paper);
  if (history->parsed()) {
    options.command = Command::History;
  } else if (report->parsed()) {
    options.command = Command::Report;
  } else if (list->parsed()) {
    options.command = Command::List;
  } else if (items->parsed()) {
    options.command = Command::Items;
  } else {
    options.command = Command::Run;
    // A single --drive is also put in options.drive, the field the items command fills; with
    // several drives that field keeps its default.
    if (options.drives.size() == 1) options.drive = options.drives.front();
    if (!duration.empty()) ParseDuration(duration, &options.durationSeconds);
    // An end set by failure or by time lifts the cycle count unless --repeat was given too.
    // "--duration 8h" leaves repeat at 0, a value --repeat itself refuses, while "--duration 8h
    // --repeat 5" keeps 5.
    if ((options.untilFail || options.durationSeconds > 0) && run->count("--repeat") == 0) {
      options.repeat = 0;
    }
    if (run->count("--items") > 0) {
      std::string error;
      if (!ChooseItems(itemNames, &options.items, &error)) {
        return {std::nullopt, Refuse(json, kExitUsage, "usage", "zelta-cli: --items: " + error)};
      }
      // Set only once every name was accepted, so it vouches for options.items.
      options.itemsChosen = true;
    }
  }
  // An Options value means there is a command to carry out. Help, version and refusals return
  // std::nullopt, and the code beside it is then the exit code.
  return {options, kExitPassed};
}

// The two writers are passed on as pointers and not created here, so the caller makes them first.
// The choice of drives, --watch, --json and the paper are not carried over.
BenchRequest BenchRequestOf(const Options& options, const TraceWriter* trace,
                            CertificateWriter* certificates) {
  BenchRequest request;
  request.trace = trace;
  request.tracePath = options.tracePath;
  request.itemsChosen = options.itemsChosen;
  request.items = options.items;
  // Filled by position: count, until-fail, seconds. The order has to match the members of cycles.
  request.cycles = {options.repeat, options.untilFail, options.durationSeconds};
  request.certificates = certificates;
  request.log = options.log;
  request.logFile = options.logFile;
  request.evidence.operatorName = options.operatorName;
  request.evidence.asset = options.asset;
  request.keepHistory = !options.noHistory;
  return request;
}

}  // namespace zelta::cli

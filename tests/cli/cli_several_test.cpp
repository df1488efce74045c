// run --all and repeated --drive: several drives tested at once, each exactly as a run of that
// drive alone, on a bench of four supported drives (one fails Memory, one cannot eject its tray,
// one fails Spindle Motor) and a DVD-ROM.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "cli/cli_process.h"

namespace zelta::cli::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

// Starts the command-line program on simulated benches and checks what a run of several drives
// leaves behind: output, exit code, log files and command trace. kBench holds the expected ending
// and log tokens of each supported drive. Traces go through ByDrive, which sorts possibly
// interleaved lines by drive, and Cdb, which cuts out the command bytes. To compare a shared run
// with single runs, a discovery-only run supplies the number of leading lines to cut off both
// traces.
constexpr char kLoadTray[] = "1B 00 00 00 03 00 00 00 00 00 00 00";

struct BenchDrive {
  // Position in the whole drive list, as --drive and the {drive} placeholder use it; 1 is absent
  // from kBench because the DVD-ROM holds that place.
  int index;
  const char* label;
  const char* ended;
  // Seven results padded to five characters each, so 35 characters with the trailing space.
  const char* tokens;  // the log record's third line; empty: no record
};

// The supported drives of four_supported.json, in the list's order.
const BenchDrive kBench[] = {
    {0, "0-0-0-0 D:", "completed", "PASS PASS PASS PASS PASS PASS PASS "},
    {2, "1-0-0-0 F:", "completed", "PASS FAIL PASS PASS PASS PASS PASS "},
    {3, "1-0-1-0 G:", "tray-out-failed", ""},
    {4, "2-0-0-0 H:", "completed", "PASS N/A  PASS PASS N/A  N/A  FAIL "},
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Trace lines of a run of several drives, by the drive each names, without the name.
std::map<int, std::vector<std::string>> ByDrive(const std::vector<std::string>& lines) {
  // The first group is a drive index or a hyphen, which is filed under key -1; the second is the
  // line without its tag.
  static const std::regex tagged("DRIVE (-|[0-9]+) (.*)");
  std::map<int, std::vector<std::string>> drives;
  for (const std::string& line : lines) {
    std::smatch match;
    EXPECT_TRUE(std::regex_match(line, match, tagged)) << line;
    // A line without a tag has already failed the expectation; going on would hand std::stoi an
    // empty string, which throws.
    if (match.empty()) continue;
    drives[match[1] == "-" ? -1 : std::stoi(match[1])].push_back(match[2]);
  }
  return drives;
}

// Returns the twelve command bytes of a trace line: 12 pairs of hex digits and 11 spaces make 35
// characters. A line without "CDB " gives an empty string, which can't equal kLoadTray.
std::string Cdb(const std::string& line) {
  const std::size_t at = line.find("CDB ");
  return at == std::string::npos ? std::string() : line.substr(at + 4, 35);
}

TEST(CliSeveral, AllTestsEverySupportedDriveAsASingleRunWould) {
  TempFolder folder;
  const std::string trace = folder.File("trace.txt");
  const CliResult result = RunCli({"--simulate=" + Scenario("four_supported"), "--trace", trace,
                                   "run", "--all", "--log", folder.File("bench-{drive}.log")});

  // The worst of 0, 1, 1 (the tray: the drive is at fault) and 1.
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_EQ(result.err, "1-0-1-0 G: Error : Tray out failed ! Please check the drive again !\n");
  // Every line of the runs names its drive; the DVD-ROM (1) is not tested. The verdicts follow.
  const std::size_t table = result.out.find("\nVerdicts:\n");
  ASSERT_NE(table, std::string::npos) << result.out;
  for (const std::string& line : Lines(result.out.substr(0, table))) {
    EXPECT_TRUE(line.rfind("0-0-0-0 D: ", 0) == 0 || line.rfind("1-0-0-0 F: ", 0) == 0 ||
                line.rfind("1-0-1-0 G: ", 0) == 0 || line.rfind("2-0-0-0 H: ", 0) == 0)
        << line;
  }
  EXPECT_THAT(result.out, HasSubstr("0-0-0-0 D: Drive: KALDOR CD-RW  KD4411R 1.20, serial "));
  const std::vector<std::string> verdicts = Lines(result.out.substr(table + 1));
  ASSERT_GE(verdicts.size(), 2u + std::size(kBench));
  EXPECT_EQ(verdicts[1], "Drive       Serial        Verdict      Passed  Failed");
  // Detail lines such as the reason and the log path stand between the rows, so row moves on to
  // the next line that starts with the label. It is never set back, so the rows must also come in
  // the order of kBench.
  std::size_t row = 2;
  for (const BenchDrive& drive : kBench) {
    while (row < verdicts.size() && verdicts[row].rfind(drive.label, 0) != 0) ++row;
    ASSERT_LT(row, verdicts.size()) << drive.label << " has no row";
    // Both conditions are needed: G: has no tokens and so no FAIL, yet its ending makes it a
    // failed drive. Of the four, D: alone passes.
    const bool passed = std::string(drive.tokens).find("FAIL") == std::string::npos &&
                        std::string(drive.ended) == "completed";
    EXPECT_THAT(verdicts[row], HasSubstr(passed ? "  PASS  " : "  FAIL  ")) << verdicts[row];
  }
  EXPECT_THAT(result.out.substr(table),
              HasSubstr("\n    Laser: The tray did not come out. The drive reported "
                        "media load or eject failed (sense 4/53/00).\n"));
  EXPECT_THAT(result.out.substr(table),
              HasSubstr("\n    log " + folder.File("bench-0.log") + "\n"));
  EXPECT_THAT(result.out, HasSubstr("1-0-0-0 F: Memory: FAIL ("));
  EXPECT_THAT(result.out, HasSubstr("2-0-0-0 H: Spindle Motor: FAIL ("));
  EXPECT_THAT(result.out, HasSubstr("1-0-1-0 G: Laser: Tray out failed !\n"));

  // One record: a date line, 36 hyphens, the tokens and an empty line, each ended by CR LF. Since
  // regex_match has to cover the whole file, a second record or a stray byte fails the test.
  static const std::regex record("TEST DATE - [^\r\n ]+ [^\r\n]+\r\n-{36}\r\n([A-Z/ ]*)\r\n\r\n");
  for (const BenchDrive& drive : kBench) {
    const std::string log = folder.File("bench-" + std::to_string(drive.index) + ".log");
    // A drive whose tray failed gets no record, and its log file must not even be created.
    if (drive.tokens[0] == '\0') {
      EXPECT_FALSE(std::filesystem::exists(log)) << drive.label;
      continue;
    }
    const std::string bytes = ReadFile(log);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(bytes, match, record)) << drive.label << "\n" << bytes;
    EXPECT_EQ(match[1].str(), drive.tokens) << drive.label;
  }

  // Each drive's commands are those of a run of that drive alone, after the same discovery.
  // Discovery alone: a drive index past the list ends the command once the drives are found.
  const std::string listed = folder.File("discovery.txt");
  RunCli({"--simulate=" + Scenario("four_supported"), "--trace", listed, "items", "--drive", "99"});
  const std::vector<std::string> discovery = Lines(ReadFile(listed));
  const std::vector<std::string> several = Lines(ReadFile(trace));
  // Guards the indexing and the iterator arithmetic below, which would run past the end of a
  // shorter trace.
  ASSERT_GT(several.size(), discovery.size());
  std::vector<std::string> head;
  for (std::size_t i = 0; i < discovery.size(); ++i) {
    // Cuts off the tag, which the discovery trace lacks. "DRIVE " fills positions 0 to 5, so the
    // search for the next space starts at the drive's name: in "DRIVE - CDB" it finds position 7
    // and the text is kept from 8.
    head.push_back(several[i].substr(several[i].find(' ', 6) + 1));
  }
  EXPECT_EQ(head, discovery);

  const std::map<int, std::vector<std::string>> tested =
      ByDrive({several.begin() + static_cast<long>(discovery.size()), several.end()});
  // With the lookup of each kBench index below, this count rules out further keys: neither the
  // DVD-ROM nor an untagged drive (-1) may have commands after discovery.
  EXPECT_EQ(tested.size(), std::size(kBench));
  for (const BenchDrive& drive : kBench) {
    const std::string single = folder.File("single-" + std::to_string(drive.index) + ".txt");
    RunCli({"--simulate=" + Scenario("four_supported"), "--trace", single, "run", "--drive",
            std::to_string(drive.index)});
    const std::vector<std::string> alone = Lines(ReadFile(single));
    ASSERT_GT(alone.size(), discovery.size());
    const std::vector<std::string> expected(alone.begin() + static_cast<long>(discovery.size()),
                                            alone.end());
    ASSERT_TRUE(tested.count(drive.index)) << drive.label;
    std::vector<std::string> own = tested.at(drive.index);
    // Compared before TakeIdentityRead is given the list, so the identity read is part of the
    // comparison.
    EXPECT_EQ(own, expected) << drive.label;
    // The drive's identity is read before its run, which ends with the tray loaded, also on the
    // drive whose tray would not come out.
    EXPECT_FALSE(TakeIdentityRead(own).empty()) << drive.label;
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(Cdb(own.back()), kLoadTray) << drive.label;
    EXPECT_THAT(own.back(), HasSubstr("STATUS 1 ")) << drive.label;
  }
}

// The arguments 4, 2, 4 must give two objects, first 2 and then 4: a repeated drive is run once,
// and the order on the command line does not matter.
TEST(CliSeveral, JsonHoldsOneSingleRunObjectPerDriveInTheListsOrder) {
  const CliResult result = RunCli({"--simulate=" + Scenario("four_supported"), "run", "--drive",
                                   "4", "--drive", "2", "--drive", "4", "--json"});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  const json report = json::parse(result.out);
  ASSERT_TRUE(report.is_array());
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0].at("drive").at("index"), 2);
  EXPECT_EQ(report[1].at("drive").at("index"), 4);
  for (const json& run : report) {
    EXPECT_EQ(run.at("ended"), "completed");
    ASSERT_EQ(run.at("items").size(), 7u);
  }
  // Items keep the order of the log tokens: index 1 is Memory and 6 is Spindle Motor. What the log
  // writes as N/A is "not-run" here.
  EXPECT_EQ(report[0].at("items")[1].at("result"), "fail");
  EXPECT_EQ(report[1].at("items")[1].at("result"), "not-run");
  EXPECT_EQ(report[1].at("items")[6].at("result"), "fail");
  // Progress goes to standard error, still named by drive.
  EXPECT_THAT(result.err, HasSubstr("2-0-0-0 H: Laser: PASS ("));
}

struct ExitCase {
  const char* name;
  const char* scenario;
  // Arguments that follow "run", options included, and not bare drive numbers.
  std::vector<std::string> drives;
  int exitCode;
};

class CliSeveralExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(CliSeveralExit, IsTheWorstOfTheDrives) {
  const ExitCase& c = GetParam();
  std::vector<std::string> args = {"--simulate=" + Scenario(c.scenario), "run"};
  args.insert(args.end(), c.drives.begin(), c.drives.end());
  const CliResult result = RunCli(args);
  EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
}

// Code 1 stays 1 however many drives fail. A wrong selection gives 64 even when it also names a
// valid drive, as with 0 and 9, and --all on a bench without a supported drive gives 2.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliSeveralExit,
    ::testing::Values(
        ExitCase{"AllPass", "two_supported", {"--all"}, 0},
        ExitCase{"PassAndFail", "four_supported", {"--drive", "0", "--drive", "2"}, 1},
        ExitCase{"FailAndTrayFailure", "four_supported", {"--drive", "2", "--drive", "3"}, 1},
        ExitCase{"DriveNotInTheList", "four_supported", {"--drive", "0", "--drive", "9"}, 64},
        ExitCase{"AllAndDrive", "four_supported", {"--all", "--drive", "0"}, 64},
        ExitCase{"NoSupportedDrive", "unsupported", {"--all"}, 2}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

TEST(CliSeveral, LogWithoutThePlaceholderGoesToAFilePerDrive) {
  TempFolder folder;
  const CliResult result = RunCli({"--simulate=" + Scenario("four_supported"), "run", "--drive",
                                   "0", "--drive", "2", "--log", folder.File("zelta.log")});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  // The given name itself is not used: "-drive" and the index go before the extension, so
  // zelta.log becomes zelta-drive0.log and zelta-drive2.log.
  EXPECT_FALSE(std::filesystem::exists(folder.File("zelta.log")));
  EXPECT_THAT(ReadFile(folder.File("zelta-drive0.log")), HasSubstr("\r\nPASS PASS PASS "));
  EXPECT_THAT(ReadFile(folder.File("zelta-drive2.log")), HasSubstr("\r\nPASS FAIL PASS "));
}

TEST(CliSeveral, SeveralProcessesAppendingToTheSameFilesLoseAndSplitNoRecord) {
  TempFolder folder;
  const std::string pattern = folder.File("shared-{drive}.log");
  constexpr int kProcesses = 6;
  // All processes are started before the first Finish, so that their writes to the shared logs can
  // overlap.
  std::vector<std::unique_ptr<CliProcess>> processes;
  for (int i = 0; i < kProcesses; ++i) {
    processes.push_back(std::make_unique<CliProcess>(std::vector<std::string>{
        "--simulate=" + Scenario("four_supported"), "run", "--all", "--log", pattern}));
  }
  // Each process tests the whole bench, which has failing drives, so 1 is the expected code.
  for (auto& process : processes) EXPECT_EQ(process->Finish().exitCode, 1);

  // One or more whole records and nothing between them. A record split by another process's write
  // would break the match, but a lost one would not, hence the count below.
  static const std::regex records(
      "(TEST DATE - [^\r\n ]+ [^\r\n]+\r\n-{36}\r\n[A-Z/ ]{35}\r\n\r\n)+");
  for (const BenchDrive& drive : kBench) {
    if (drive.tokens[0] == '\0') continue;
    const std::string bytes =
        ReadFile(folder.File("shared-" + std::to_string(drive.index) + ".log"));
    EXPECT_TRUE(std::regex_match(bytes, records)) << drive.label << "\n" << bytes;
    std::size_t count = 0;
    // Stepping by one character cannot count a record twice, because its token line is exactly as
    // long as the text searched for.
    for (std::size_t at = bytes.find(drive.tokens); at != std::string::npos;
         at = bytes.find(drive.tokens, at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, static_cast<std::size_t>(kProcesses)) << drive.label;
  }
}

// On the real clock: Ctrl-C has to find both runs in the middle of an item.
TEST(CliSeveral, CtrlCStopsEveryRunAndLoadsEveryTray) {
  TempFolder folder;
  const std::string trace = folder.File("trace.txt");
  CliProcess cli({"--simulate=" + Scenario("slow_pair"), "--trace", trace, "run", "--all", "--log",
                  folder.File("zelta-{drive}.log")},
                 {{"ZELTA_VIRTUAL_CLOCK", ""}});
  // Both waits must come before the signal; otherwise a drive might not have reached Memory yet,
  // and its "interrupted" line would be missing.
  ASSERT_TRUE(cli.WaitForOutput("1-0-0-0 E: Memory: testing ...\n"));
  ASSERT_TRUE(cli.WaitForOutput("1-0-1-0 F: Memory: testing ...\n"));
  cli.Signal(SIGINT);
  const CliResult result = cli.Finish();

  // The usual shell code for a process ended by a signal: 128 plus 2 for SIGINT.
  EXPECT_EQ(result.exitCode, 130) << result.err;
  EXPECT_THAT(result.out, HasSubstr("1-0-0-0 E: Memory: interrupted\n"));
  EXPECT_THAT(result.out, HasSubstr("1-0-1-0 F: Memory: interrupted\n"));
  EXPECT_THAT(result.out, Not(HasSubstr("Test Complete")));
  // An interrupted run leaves no log file, not a partial record.
  EXPECT_FALSE(std::filesystem::exists(folder.File("zelta-0.log")));
  EXPECT_FALSE(std::filesystem::exists(folder.File("zelta-1.log")));
  std::map<int, std::vector<std::string>> drives = ByDrive(Lines(ReadFile(trace)));
  for (const int index : {0, 1}) {
    ASSERT_TRUE(drives.count(index));
    TakeIdentityRead(drives.at(index));
    ASSERT_FALSE(drives.at(index).empty());
    // The tray load has to be the last command of each drive, so nothing may be sent after it once
    // the run is interrupted.
    EXPECT_EQ(Cdb(drives.at(index).back()), kLoadTray) << index;
  }
}

}  // namespace
}  // namespace zelta::cli::testing

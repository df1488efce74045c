// Whole runs of zelta-cli on the simulated PC: what it prints, how it ends, the log record it
// appends and the commands it sends.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "cli/cli_process.h"

namespace zelta::cli::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kCompleteBox[] = "               Test Complete !                              \n";
constexpr char kLoadTray[] = "1B 00 00 00 03 00 00 00 00 00 00 00";
constexpr char kGetConfiguration[] = "46 00 00 00 00 00 00 10 00 00 00 00";
constexpr char kTestUnitReady[] = "00 00 00 00 00 00 00 00 00 00 00 00";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The twelve CDB bytes of a trace line.
std::string Cdb(const std::string& line) {
  const std::size_t at = line.find("CDB ");
  return at == std::string::npos ? std::string() : line.substr(at + 4, 35);
}

// One record: the date line, 36 hyphens, the tokens, an empty line, each ending in CR LF.
void ExpectRecord(const std::string& bytes, const std::string& tokens) {
  static const std::regex record("TEST DATE - [^\r\n ]+ [^\r\n]+\r\n-{36}\r\n([A-Z/ ]*)\r\n\r\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(bytes, match, record)) << bytes;
  EXPECT_EQ(match[1].str(), tokens);
}

TEST(CliRun, AUnitAttentionInsteadOfAResultIsNamedInTheItemsLine) {
  // Of the three drives, only the one whose Tray In raises a unit attention fails an item.
  const CliResult result = RunCli({"--simulate=unit-attention", "run", "--all"});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  std::vector<std::string> failures;
  for (const std::string& line : Lines(result.out)) {
    if (line.find(": FAIL (") != std::string::npos) failures.push_back(line);
  }
  ASSERT_EQ(failures.size(), 1u) << result.out;
  EXPECT_THAT(failures[0], ::testing::StartsWith("1-0-1-0 F: Spindle Motor: FAIL ("));
  EXPECT_THAT(failures[0],
              ::testing::EndsWith("): The drive reported a unit attention instead of the result: "
                                  "not ready to ready change, medium may have changed (sense "
                                  "6/28/00)."));
}

TEST(CliRun, DefaultScenarioPassesEveryItemAndAppendsOneRecord) {
  TempFolder folder;
  const std::string log = folder.File("zelta.log");
  const CliResult result = RunCli({"--simulate", "run", "--log", log});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  for (const char* item :
       {"Laser", "Memory", "Controller", "Flash", "Tray Out", "Tray In", "Spindle Motor"}) {
    EXPECT_THAT(result.out, HasSubstr(std::string("\n") + item + ": PASS (")) << item;
  }
  EXPECT_THAT(result.out, HasSubstr("Laser: Tray out ...\n"));
  EXPECT_THAT(result.out, HasSubstr(std::string("\n") + kCompleteBox + "Ready !\n"));
  // The run starts by naming its drive, serial number included; a single run has no verdicts.
  EXPECT_EQ(result.out.rfind("Drive: KALDOR CD-RW  KD4411R 1.20, serial K44R01000100\n", 0), 0u)
      << result.out;
  EXPECT_THAT(result.out, Not(HasSubstr("Verdicts:")));
  const CliResult none = RunCli({"--simulate=repair-bench", "run", "--drive", "4"});
  EXPECT_EQ(none.out.rfind("Drive: KALDOR CD-RW  KD4411R 1.20, no serial number\n", 0), 0u)
      << none.out;
  EXPECT_THAT(result.out, Not(HasSubstr("Start testing")));
  ExpectRecord(ReadFile(log), "PASS PASS PASS PASS PASS PASS PASS ");
}

TEST(CliRun, RecordGoesAfterTheLastByteOfAnExistingLog) {
  TempFolder folder;
  const std::string log = folder.File("zelta.log");
  WriteFile(log, "earlier text without a line end");
  const CliResult result = RunCli({"--simulate=" + Scenario("one_item"), "run", "--log", log});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const std::string bytes = ReadFile(log);
  ASSERT_EQ(bytes.rfind("earlier text without a line end", 0), 0u);
  ExpectRecord(bytes.substr(31), "N/A  PASS N/A  N/A  N/A  N/A  N/A  ");
}

TEST(CliRun, AFailedTestEndsWithCode1AndTheLogFollowsTheDrivesTestOrder) {
  TempFolder folder;
  const std::string log = folder.File("zelta.log");
  const CliResult result = RunCli({"--simulate=" + Scenario("mixed_results"), "run", "--log", log});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_THAT(result.out, HasSubstr("\nController: FAIL ("));
  EXPECT_THAT(result.out, HasSubstr("\nTray In: PASS ("));
  EXPECT_THAT(result.out, HasSubstr(kCompleteBox));
  // Tray In is test 4: its result stands fifth, before the Tray Out column.
  ExpectRecord(ReadFile(log), "PASS PASS FAIL N/A  PASS N/A  N/A  ");
}

TEST(CliRun, JsonReportsEveryItemInRowOrderAndHowTheRunEnded) {
  const CliResult result = RunCli({"--simulate=" + Scenario("mixed_results"), "run", "--json"});
  EXPECT_EQ(result.exitCode, 1);
  const json report = json::parse(result.out);
  EXPECT_EQ(report.at("ended"), "completed");
  EXPECT_EQ(report.at("drive").at("identification"), "KALDOR  CD-RW  KD4411R  ");
  const json& items = report.at("items");
  ASSERT_EQ(items.size(), 7u);
  const char* names[] = {"Laser",    "Memory",  "Controller",   "Flash",
                         "Tray Out", "Tray In", "Spindle Motor"};
  const int testIndex[] = {0, 1, 2, 3, 5, 4, 6};
  const char* results[] = {"pass", "pass", "fail", "not-run", "not-run", "pass", "not-run"};
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(items[i].at("name"), names[i]);
    EXPECT_EQ(items[i].at("testIndex"), testIndex[i]);
    EXPECT_EQ(items[i].at("result"), results[i]) << names[i];
    if (items[i].at("result") == "not-run") {
      EXPECT_TRUE(items[i].at("seconds").is_null()) << names[i];
    } else {
      // At least the item's two waits: 0.5 s and a settle time of 2 or 4 s.
      EXPECT_GE(items[i].at("seconds").get<double>(), 2.5) << names[i];
    }
  }
  // Progress and the completion box leave standard output to the JSON.
  EXPECT_THAT(result.err, HasSubstr("Controller: FAIL ("));
  EXPECT_THAT(result.err, HasSubstr(kCompleteBox));
}

struct TrayFailureCase {
  const char* name;
  const char* scenario;
  const char* error;   // the error box, on standard error
  const char* status;  // the status line that follows it
  const char* ended;
};

// Names the case in test listings.
void PrintTo(const TrayFailureCase& c, std::ostream* os) {
  *os << c.name;
}

class CliTrayFailure : public ::testing::TestWithParam<TrayFailureCase> {};

TEST_P(CliTrayFailure, EndsTheRunWithCode1NoRecordAndTheTrayLoaded) {
  const TrayFailureCase& c = GetParam();
  TempFolder folder;
  const std::string log = folder.File("zelta.log");
  const std::string trace = folder.File("trace.txt");
  const CliResult result = RunCli(
      {"--simulate=" + Scenario(c.scenario), "--trace", trace, "run", "--log", log, "--json"});
  // The drive is at fault.
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.err, HasSubstr(std::string(c.error) + "\n"));
  EXPECT_THAT(result.err, HasSubstr(std::string(c.status) + "\n"));
  EXPECT_THAT(result.err, Not(HasSubstr("Test Complete")));
  EXPECT_FALSE(std::filesystem::exists(log));

  const json report = json::parse(result.out);
  EXPECT_EQ(report.at("ended"), c.ended);
  for (const json& item : report.at("items")) EXPECT_EQ(item.at("result"), "not-run");

  std::vector<std::string> lines = Lines(ReadFile(trace));
  EXPECT_FALSE(TakeIdentityRead(lines).empty());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(Cdb(lines.back()), kLoadTray);
  for (const std::string& line : lines) EXPECT_NE(Cdb(line).rfind("E6", 0), 0u) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliTrayFailure,
    ::testing::Values(TrayFailureCase{"EjectBeforeLaser", "eject_jammed",
                                      "Error : Tray out failed ! Please check the drive again !",
                                      "Laser: Tray out failed !", "tray-out-failed"},
                      TrayFailureCase{"LoadBeforeTrayOut", "load_jammed",
                                      "Error : Tray in failed ! Please check the drive again !",
                                      "Tray Out: Tray in failed !", "tray-in-failed"}),
    [](const ::testing::TestParamInfo<TrayFailureCase>& info) {
      return std::string(info.param.name);
    });

TEST(CliRun, NoOfferedItemEndsWithCode2AndLeavesTheTrayAlone) {
  TempFolder folder;
  const std::string trace = folder.File("trace.txt");
  const CliResult result =
      RunCli({"--simulate=" + Scenario("nothing_offered"), "--trace", trace, "run", "--json"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.err, HasSubstr("No test item selected !\n"));
  EXPECT_EQ(json::parse(result.out).at("ended"), "nothing-ticked");
  // Nothing after the readiness wait: no tray load, no serial number.
  const std::vector<std::string> lines = Lines(ReadFile(trace));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(Cdb(lines.back()), kTestUnitReady);
  EXPECT_EQ(json::parse(result.out).at("drive").at("serialSource"), "not-read");
}

TEST(CliRun, OneItemRunSendsExactlyTheSelfTestExchangeThenLoadsTheTray) {
  TempFolder folder;
  const std::string trace = folder.File("trace.txt");
  const CliResult result = RunCli({"--simulate=" + Scenario("one_item"), "--trace", trace, "run"});
  ASSERT_EQ(result.exitCode, 0) << result.err;

  std::vector<std::string> lines = Lines(ReadFile(trace));
  // The trace starts with discovery: the drive's identification.
  ASSERT_FALSE(lines.empty());
  EXPECT_THAT(ReadFile(trace), HasSubstr("CDB 12 00 00 00 60 00 00 00 00 00 00 00 DIR in LEN 96"));
  // Everything before: discovery, selecting the drive and asking for its items.
  const auto query = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return Cdb(line) == kGetConfiguration;
  });
  ASSERT_NE(query, lines.end());
  lines.erase(lines.begin(), query + 1);
  // Before the run, for the drive's heading: the serial number from the unit serial number page,
  // nothing else (the standard data are discovery's).
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(Cdb(lines[0]), "12 01 80 00 FF 00 00 00 00 00 00 00");
  const std::vector<std::string> identity = TakeIdentityRead(lines);
  ASSERT_EQ(identity.size(), 1u);
  // The run waits for readiness first, with as many polls as the drive needs.
  std::size_t polls = 0;
  while (polls < lines.size() && Cdb(lines[polls]) == kTestUnitReady) ++polls;
  EXPECT_GE(polls, 1u);
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(polls));

  const std::vector<std::string> expected{
      "CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 VIA pt STATUS 1 SENSE 0/00/00 "
      "XFER 12 DATA 00 0A 00 00 00 01 00 00 00 00 00 00",
      "CDB E6 03 00 00 00 00 00 00 00 00 00 00 DIR in LEN 12 VIA pt STATUS 1 SENSE 0/00/00 XFER 12",
      "CDB 1B 00 00 00 03 00 00 00 00 00 00 00 DIR none LEN 0 VIA pt STATUS 1 SENSE 0/00/00 XFER 0",
  };
  EXPECT_EQ(lines, expected);
}

TEST(CliRun, LogWithoutAFileUsesTheStoredPathWithoutItsBlanks) {
  TempFolder folder;
  const std::string log = folder.File("stored.log");
  json scenario = json::parse(ReadFile(Scenario("one_item")));
  scenario["registry"] = {{"LOG_PATH", "  " + log + " \t"}};
  const std::string file = folder.File("stored_path.json");
  WriteFile(file, scenario.dump());

  const CliResult result = RunCli({"--simulate=" + file, "run", "--log"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  ExpectRecord(ReadFile(log), "N/A  PASS N/A  N/A  N/A  N/A  N/A  ");
  // The scenario chose the file: the run says which real file it wrote.
  EXPECT_THAT(result.out, HasSubstr("\nLog record appended to " +
                                    std::filesystem::canonical(log).string() + "\n"));
}

TEST(CliRun, ALogPathThatIsALinkOfTheUsersOwnLeadsToItsFileAndNamesIt) {
  TempFolder folder;
  const std::string real = folder.File("real.log");
  const std::string link = folder.File("zelta.log");
  std::filesystem::create_symlink(real, link);
  const CliResult result = RunCli({"--simulate=" + Scenario("one_item"), "run", "--log", link});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  ExpectRecord(ReadFile(real), "N/A  PASS N/A  N/A  N/A  N/A  N/A  ");
  EXPECT_THAT(result.out, HasSubstr("Log record appended to " +
                                    std::filesystem::canonical(real).string() + "\n"));
}

// A record that was not written is never silent: the operator's box, then where and why, the log's
// status in the JSON and 3 for the exit code (the drive itself passed).
TEST(CliRun, ALogRecordNotWrittenIsSaidWithWhereAndWhyAndEndsWith3) {
  TempFolder folder;
  const std::string missing = folder.File("missing/dir/x.log");
  const struct {
    const char* name;
    std::vector<std::string> log;
    std::string err;
    const char* status;
    std::string error;
  } cases[] = {
      // No stored path: nothing to log to, and nothing more to say.
      {"NoPath", {"--log"}, "Log file path not set yet !\n", "path-not-set", ""},
      {"Folder",
       {"--log", folder.File("")},
       "Unable to create file !\nLog file " + folder.File("") + ": Is a directory\n",
       "cannot-create",
       "Is a directory"},
      {"MissingFolder",
       {"--log", missing},
       "Unable to create file !\nLog file " + missing + ": No such file or directory\n",
       "cannot-create",
       "No such file or directory"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--simulate=" + Scenario("one_item"), "run", "--json"};
    args.insert(args.end(), c.log.begin(), c.log.end());
    const CliResult result = RunCli(args);
    EXPECT_EQ(result.exitCode, 3) << c.name;
    EXPECT_THAT(result.err, HasSubstr(c.err)) << c.name;
    EXPECT_THAT(result.err, HasSubstr(kCompleteBox)) << c.name;
    const json log = json::parse(result.out).at("log");
    EXPECT_EQ(log.at("status"), c.status) << c.name;
    EXPECT_EQ(log.at("records"), 0) << c.name;
    EXPECT_EQ(log.at("error"), c.error.empty() ? json() : json(c.error)) << c.name;
  }
}

// As the manual types it: the tilde after '=' is the home folder, as a shell would make it.
TEST(CliRun, ALogPathAfterEqualsStartsAtHome) {
  TempFolder folder;
  std::string home = folder.File("");
  home.pop_back();  // without its final slash, as HOME usually is
  const CliResult result = RunCli(
      {"--simulate=" + Scenario("one_item"), "run", "--log=~/x.log", "--json"}, {{"HOME", home}});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  ExpectRecord(ReadFile(folder.File("x.log")), "N/A  PASS N/A  N/A  N/A  N/A  N/A  ");
  const json log = json::parse(result.out).at("log");
  EXPECT_EQ(log.at("status"), "written");
  EXPECT_EQ(log.at("records"), 1);
  EXPECT_EQ(log.at("path"), folder.File("x.log"));
}

// A full disk under the trace: it ends early, which is said, carried in the JSON and in the code.
TEST(CliRun, ATraceThatCouldNotBeWrittenIsReported) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const CliResult result =
      RunCli({"--simulate=" + Scenario("one_item"), "--trace", "/dev/full", "run", "--json"});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_THAT(result.err, HasSubstr("zelta-cli: the trace /dev/full could not be written whole, it "
                                    "ends early: No space left on device\n"));
  const json trace = json::parse(result.out).at("trace");
  EXPECT_EQ(trace.at("status"), "cannot-write");
  EXPECT_EQ(trace.at("error"), "No space left on device");
  // A list on it says so too.
  const CliResult list = RunCli({"--simulate", "--trace", "/dev/full", "list"});
  EXPECT_EQ(list.exitCode, 3);
  EXPECT_THAT(list.err, HasSubstr("it ends early"));
}

}  // namespace
}  // namespace zelta::cli::testing

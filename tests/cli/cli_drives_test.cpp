// Listing drives and their items, and the start-up refusals of every command.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/cli_process.h"

namespace zelta::cli::testing {
namespace {

using nlohmann::json;

// Compared both as the whole of standard error and, in the --json cases, as the start of the
// message, so the blank line and the final newline are part of what is checked.
constexpr char kNoDrive[] =
    "No Drive Detected!\n\nPlease verify the power and IDE connections to drive and make sure IDE "
    "settings in BIOS are correct.\n";
// The blank between the exclamation mark and the line breaks belongs to the expected text; tidying
// it away would break the exact comparison in the refusal cases.
constexpr char kUnsupported[] =
    "Unsupported Drive Detected! \n\nDrive detected but is not supported by this program.\n";
constexpr char kNoFeature[] = "This drive does not have this feature !\n";

// Checks text against text for one drive, then the same facts as text and as JSON for a list of
// several, and last that the order of command and option makes no difference.
TEST(CliList, ShowsEachDriveInTheWindowsListFormatThenItsClassAndSerialNumber) {
  const CliResult result = RunCli({"--simulate=" + Scenario("one_item"), "list"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The whole output is compared, so the padding counts: the class fills ten columns, CD-RW with
  // five blanks here and DVD-ROM with three in the row further down.
  EXPECT_EQ(result.out, " 1-0-1-0 E:KALDOR  CD-RW  KD4411R   1.0A CD-RW     K44R01000100\n");
  EXPECT_EQ(result.err, "");

  // A drive that reports none says so; the JSON names the serial's source as a run's drive does.
  const CliResult bench = RunCli({"--simulate=repair-bench", "list"});
  // A search rather than an exact comparison, because this scenario lists five drives and only two
  // of the rows matter here.
  EXPECT_NE(bench.out.find(" 0-0-1-0 E:MERIDAQ DVD-ROM MD-1648  1.04 DVD-ROM   no serial number\n"),
            std::string::npos)
      << bench.out;
  EXPECT_NE(bench.out.find(" 1-0-0-0 F:KALDOR  CD-RW  KD4411R   1.20 CD-RW     KD4411R-30522\n"),
            std::string::npos)
      << bench.out;
  // A run prints either the table or the JSON, so the same scenario is listed a second time.
  const json listed = json::parse(RunCli({"--simulate=repair-bench", "list", "--json"}).out);
  ASSERT_EQ(listed.size(), 5u);
  // at() throws on an absent key, so this demands that the key is present and null, not merely
  // left out.
  EXPECT_EQ(listed[1].at("serial"), nullptr);
  EXPECT_EQ(listed[2].at("serial"), "KD4411R-30522");
  EXPECT_EQ(listed[2].at("serialSource"), "unit-serial-page");
  EXPECT_EQ(listed[2].at("class"), "CD-RW");

  // The program's own options may follow the command as well.
  const CliResult after = RunCli({"list", "--simulate=" + Scenario("one_item")});
  EXPECT_EQ(after.exitCode, 0) << after.err;
  EXPECT_EQ(after.out, result.out);
}

TEST(CliList, JsonDescribesEveryDriveInTableOrder) {
  const CliResult result = RunCli({"--simulate=" + Scenario("two_supported"), "list", "--json"});
  // Stops here on failure, since parsing output that is not JSON would throw and hide the exit
  // code and error text.
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const json drives = json::parse(result.out);
  ASSERT_TRUE(drives.is_array());
  ASSERT_EQ(drives.size(), 3u);
  const char* roots[] = {"D:\\", "E:\\", "F:\\"};
  // The unsupported drive in the middle keeps its place, so the supported ones have indices 0 and
  // 2, not 0 and 1.
  const bool supported[] = {true, false, true};
  for (std::size_t i = 0; i < 3; ++i) {
    const json& drive = drives[i];
    EXPECT_EQ(drive.at("index"), i);
    EXPECT_EQ(drive.at("root"), roots[i]);
    EXPECT_EQ(drive.at("supported"), supported[i]);
    EXPECT_EQ(drive.at("viaAspi"), false);
    for (const char* key : {"adapter", "path", "target", "lun"}) {
      EXPECT_TRUE(drive.at(key).is_number_integer()) << key;
    }
    for (const char* key : {"vendor", "product", "revision", "identification", "class"}) {
      EXPECT_TRUE(drive.at(key).is_string()) << key;
    }
  }
  // The identification is the vendor's 8 characters followed by the product's 16, with the
  // trailing blanks of both kept.
  EXPECT_EQ(drives[0].at("identification"), "KALDOR  CD-RW  KD4411R  ");
  EXPECT_EQ(drives[0].at("vendor"), "KALDOR  ");
  EXPECT_EQ(drives[0].at("product"), "CD-RW  KD4411R  ");
  EXPECT_EQ(drives[2].at("adapter"), 1);
  EXPECT_EQ(drives[1].at("target"), 1);
}

// Listing succeeds with exit code 0 on the same scenario for which items and run are refused with
// exit code 2.
TEST(CliList, AnUnsupportedDriveIsStillListed) {
  const CliResult result = RunCli({"--simulate=" + Scenario("unsupported"), "list", "--json"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const json drives = json::parse(result.out);
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].at("supported"), false);
}

TEST(CliItems, TakesTheLastSupportedDriveUnlessToldOtherwise) {
  const std::string simulate = "--simulate=" + Scenario("two_supported");
  // With no --drive the choice falls on index 2, the last of the supported drives 0 and 2; its
  // items differ from those of drive 0, so the output shows which one was taken.
  CliResult result = RunCli({simulate, "items"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "Laser\nController\n");

  result = RunCli({simulate, "items", "--drive", "0"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "Flash\n");

  // The DVD-ROM can be picked, as in the window's list, and has no self-test.
  result = RunCli({simulate, "items", "--drive", "1"});
  // Naming the unsupported drive gives the missing feature message; the unsupported drive message
  // is for a list in which no drive could be chosen by default.
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, kNoFeature);
}

TEST(CliItems, JsonNamesTheDriveAndEachOfferedItemWithBothIndices) {
  const CliResult result = RunCli({"--simulate=" + Scenario("two_supported"), "items", "--json"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const json items = json::parse(result.out);
  EXPECT_EQ(items.at("drive").at("index"), 2);
  EXPECT_EQ(items.at("drive").at("root"), "F:\\");
  EXPECT_EQ(items.at("feature"), true);
  // Compares the whole array, so an additional item, an additional key or another order of items
  // fails.
  EXPECT_EQ(items.at("items"), json::parse(R"([
      {"name": "Laser", "itemIndex": 0, "testIndex": 0},
      {"name": "Controller", "itemIndex": 2, "testIndex": 2}])"));

  const CliResult trays = RunCli({"--simulate=" + Scenario("load_jammed"), "items", "--json"});
  // The two indices agree for Laser and Controller above, so this case tells them apart: Tray Out
  // is item 4 but test 5.
  EXPECT_EQ(json::parse(trays.out).at("items"),
            json::parse(R"([{"name": "Tray Out", "itemIndex": 4, "testIndex": 5}])"));
}

// One refused command: the scenario and arguments that provoke it, and the exact exit code and
// standard error expected.
struct RefusalCase {
  const char* name;
  const char* scenario;
  std::vector<std::string> command;
  int exitCode;
  const char* err;
};

// Names the case in test listings.
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class CliRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CliRefusals, SayWhyOnStandardErrorOnly) {
  const RefusalCase& c = GetParam();
  std::vector<std::string> args{"--simulate=" + Scenario(c.scenario)};
  args.insert(args.end(), c.command.begin(), c.command.end());
  const CliResult result = RunCli(args);
  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.out, "");
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliRefusals,
    ::testing::Values(RefusalCase{"ListWithoutDrive", "no_drive", {"list"}, 2, kNoDrive},
                      RefusalCase{"ItemsWithoutDrive", "no_drive", {"items"}, 2, kNoDrive},
                      RefusalCase{"RunWithoutDrive", "no_drive", {"run"}, 2, kNoDrive},
                      RefusalCase{"ItemsUnsupported", "unsupported", {"items"}, 2, kUnsupported},
                      RefusalCase{"RunUnsupported", "unsupported", {"run"}, 2, kUnsupported},
                      RefusalCase{"ItemsWithoutFeature", "no_feature", {"items"}, 2, kNoFeature},
                      RefusalCase{"RunWithoutFeature", "no_feature", {"run"}, 2, kNoFeature}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Under --json a command that cannot do its work says so on standard output too, as an error
// object with the same text; a drive refused for what it lacks is a run of its own.
TEST(CliRefusals, UnderJsonAreAlsoAnErrorObjectOnStandardOutput) {
  // Unlike RefusalCase, the message here is only a prefix, so a case can leave out the rest of a
  // long text.
  const struct {
    const char* scenario;
    std::vector<std::string> command;
    int exitCode;
    const char* kind;
    const char* message;  // the start of the error's message, and of standard error
  } cases[] = {
      {"no_drive", {"list", "--json"}, 2, "no-drive", kNoDrive},
      {"no_drive", {"run", "--json"}, 2, "no-drive", kNoDrive},
      {"unsupported", {"items", "--json"}, 2, "unsupported-drive", kUnsupported},
      {"unsupported", {"run", "--all", "--json"}, 2, "unsupported-drive", kUnsupported},
      // A drive that is not in the list is a usage error, whatever the list holds.
      {"unsupported",
       {"run", "--drive", "1", "--json"},
       64,
       "usage",
       "zelta-cli: there is no drive 1; the list holds 1 (see zelta-cli list)"},
      {"no_drive",
       {"items", "--drive", "0", "--json"},
       64,
       "usage",
       "zelta-cli: there is no drive 0; the list holds none (see zelta-cli list)\nNo Drive"},
      {"one_item",
       {"run", "--drive", "0", "--drive", "3", "--json"},
       64,
       "usage",
       "zelta-cli: there is no drive 3"},
      {"one_item",
       {"run", "--repeat", "0", "--json"},
       64,
       "usage",
       "--repeat must be a whole number from 1 to 1000000"},
      {"one_item", {"run", "--items", "Flsh", "--json"}, 64, "usage", "zelta-cli: --items: "},
      {"one_item", {"history", "--since", "yesterday", "--json"}, 64, "usage", "--since: "},
      {"one_item", {"list", "--json", "--frobnicate"}, 64, "usage", "The following argument"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--simulate=" + Scenario(c.scenario)};
    args.insert(args.end(), c.command.begin(), c.command.end());
    const CliResult result = RunCli(args);
    // The parentheses make a std::string first; without them two character pointers would be
    // added, which does not compile. The first case is named "no_drive list --json".
    const std::string name = c.scenario + (" " + c.command.front() + " " + c.command.back());
    EXPECT_EQ(result.exitCode, c.exitCode) << name << "\n" << result.err;
    // Searching backwards from position 0 can match only at the start, so 0 means the text begins
    // with the message and npos means it does not.
    EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << name << "\n" << result.err;
    // With exceptions off, bad JSON gives a discarded value that is not an object, so the next
    // check fails with the case's name instead of throwing.
    const json error = json::parse(result.out, nullptr, false);
    ASSERT_TRUE(error.is_object()) << name << "\n" << result.out;
    EXPECT_EQ(error.at("formatVersion"), 1);
    EXPECT_EQ(error.at("error").at("exitCode"), c.exitCode) << name;
    EXPECT_EQ(error.at("error").at("kind"), c.kind) << name;
    const std::string message = error.at("error").at("message");
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << name << ": " << message;
    // The JSON message must appear whole in standard error, not just share its opening words.
    EXPECT_NE(result.err.find(message), std::string::npos) << name;
  }
  // A drive without the feature yields a run report that still names the drive, with the reason
  // under "ended" and not in an error object.
  const json run =
      json::parse(RunCli({"--simulate=" + Scenario("no_feature"), "run", "--json"}).out);
  EXPECT_EQ(run.at("ended"), "no-feature");
  EXPECT_EQ(run.at("drive").at("index"), 0);
}

}  // namespace
}  // namespace zelta::cli::testing

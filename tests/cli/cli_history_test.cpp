// Results as evidence: on the repair bench every drive run names its drive (serial or none), every
// failed item says why, each run leaves one history line (the jammed drive's too), and history and
// report read them back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_process.h"
#include "support/file_size_limit.h"

namespace zelta::cli::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
using zelta::testing::FileSizeLimit;

// One drive run expected from the bench. When item is null, result and reason are not used, and
// every item of that run must have a null reason.
struct Expected {
  const char* root;
  const char* serial;  // null: the drive reports none
  const char* ended;
  const char* item;  // an item that did not pass, and its reason
  const char* result;
  const char* reason;
};

const Expected kBench[] = {
    {"D:\\", "KD4411R-30517", "completed", nullptr, nullptr, nullptr},
    {"F:\\", "KD4411R-30522", "completed", "Memory", "fail",
     "The drive reported that the test failed."},
    {"G:\\", "KD4411R-31008", "tray-out-failed", "Laser", "not-run",
     "The tray did not come out. The drive reported media load or eject failed (sense 4/53/00)."},
    {"H:\\", nullptr, "completed", "Spindle Motor", "fail",
     "The drive reported diagnostic failure on component 81 (sense 4/40/81)."},
};

void ExpectBench(const std::vector<json>& runs, bool history) {
  // The sizes must match before kBench[i] is read. A failed ASSERT leaves this function only, so
  // the calling test carries on.
  ASSERT_EQ(runs.size(), std::size(kBench));
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const json& run = runs[i];
    const Expected& e = kBench[i];
    EXPECT_EQ(run.at("formatVersion"), 1);
    EXPECT_EQ(run.at("zeltaVersion"), "1.0.8");
    // The dots accept any character, so this fixes the 20-character shape and its separators, not
    // the digits.
    EXPECT_THAT(run.at("startedAt").get<std::string>(),
                ::testing::MatchesRegex("....-..-..T..:..:..Z"));
    // These are strings, but year-first UTC times of fixed width sort as text in order of time.
    EXPECT_LE(run.at("startedAt"), run.at("endedAt"));
    EXPECT_EQ(run.at("drive").at("root"), e.root);
    EXPECT_EQ(run.at("drive").at("vendor"), "KALDOR  ");
    // A drive without a serial number must carry an explicit null: json() is null, and at would
    // throw if the key were absent.
    EXPECT_EQ(run.at("drive").at("serial"), e.serial == nullptr ? json() : json(e.serial));
    EXPECT_EQ(run.at("ended"), e.ended);
    EXPECT_EQ(run.at("operator"), "T");
    EXPECT_EQ(run.at("asset"), "A");
    EXPECT_EQ(run.contains("host"), history);
    if (history) {
      EXPECT_EQ(run.at("simulated"), true);
    }
    for (const json& item : run.at("items")) {
      // The named item need not have failed: on G: the tray jammed, and Laser is not-run yet
      // carries the tray's reason.
      const bool named = e.item != nullptr && item.at("name") == e.item;
      if (named) {
        EXPECT_EQ(item.at("result"), e.result);
        EXPECT_EQ(item.at("reason").at("text"), e.reason);
      } else {
        EXPECT_NE(item.at("result"), "fail") << e.root << " " << item.at("name");
        EXPECT_TRUE(item.at("reason").is_null()) << e.root << " " << item.at("name");
      }
    }
  }
}

TEST(CliEvidence, RepairBenchNamesEveryDriveAndEveryReasonAndKeepsEveryRun) {
  TempFolder folder;
  const std::string state = folder.File("state");
  const std::map<std::string, std::string> env = {{"XDG_STATE_HOME", state}};
  const CliResult result = RunCli(
      {"--simulate=repair-bench", "run", "--all", "--json", "--operator", "T", "--asset", "A"},
      env);
  // A drive is at fault (failed items, a jammed tray): 1, not 2.
  EXPECT_EQ(result.exitCode, 1) << result.err;
  const json runs = json::parse(result.out);
  ExpectBench(std::vector<json>(runs.begin(), runs.end()), false);
  EXPECT_THAT(result.err, HasSubstr("2-0-0-0 H: Spindle Motor: FAIL ("));
  EXPECT_THAT(result.err, HasSubstr(" s): The drive reported diagnostic failure on component 81 "
                                    "(sense 4/40/81).\n"));
  EXPECT_THAT(result.err, HasSubstr("1-0-1-0 G: Laser: The tray did not come out. The drive "
                                    "reported media load or eject failed (sense 4/53/00)."));

  // One line per drive run, the jammed drive's included, in the order the runs ended.
  std::vector<json> lines = HistoryLines(state);
  std::sort(lines.begin(), lines.end(), [](const json& a, const json& b) {
    return a.at("drive").at("index") < b.at("drive").at("index");
  });
  ExpectBench(lines, true);

  // The bench is simulated: its runs tested no real drive and are shown only when asked for.
  const CliResult real = RunCli({"history"}, env);
  EXPECT_EQ(real.exitCode, 0) << real.err;
  EXPECT_EQ(real.out, "");
  EXPECT_THAT(real.err, HasSubstr("4 run(s) on the simulated PC left out; --include-simulated "
                                  "shows them."));
  const CliResult listed = RunCli({"history", "--include-simulated"}, env);
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr("FAIL  KALDOR CD-RW  KD4411R 1.20  no serial number"));
  EXPECT_THAT(listed.out, HasSubstr("PASS  KALDOR CD-RW  KD4411R 1.20  serial KD4411R-30517"));
  const CliResult one =
      RunCli({"history", "--serial", "KD4411R-31008", "--json", "--include-simulated"}, env);
  EXPECT_EQ(json::parse(one.out).size(), 1u);
  EXPECT_EQ(json::parse(one.out).at(0).at("ended"), "tray-out-failed");
  EXPECT_EQ(
      json::parse(
          RunCli({"history", "--since", "2999-01-01", "--json", "--include-simulated"}, env).out),
      json::array());

  const std::string html = folder.File("report.html");
  const CliResult report = RunCli({"report", "--html", html, "--include-simulated"}, env);
  EXPECT_EQ(report.exitCode, 0) << report.err;
  const std::string page = ReadFile(html);
  for (const char* serial : {"KD4411R-30517", "KD4411R-30522", "KD4411R-31008"}) {
    EXPECT_THAT(page, HasSubstr(serial));
  }
  EXPECT_THAT(page, HasSubstr("none reported"));
  EXPECT_THAT(page, HasSubstr("diagnostic failure on component 81"));
  for (const char* outside : {"<script", "<link", "src=", "url(", "http:", "https:", "@import"}) {
    EXPECT_THAT(page, Not(HasSubstr(outside)));
  }
}

TEST(CliEvidence, HistoryCanBeLeftOutOrFailWithoutHarmingTheRun) {
  TempFolder folder;
  const std::string log = folder.File("zelta.log");
  // --no-history, and the setting.
  const std::string state = folder.File("state");
  EXPECT_EQ(RunCli({"--simulate", "run", "--no-history"}, {{"XDG_STATE_HOME", state}}).exitCode, 0);
  const std::string off = folder.File("off.json");
  WriteFile(off, R"({"registry": {"HISTORY": "off"},
    "drives": [{"letter": "E", "model": "kd4411r", "medium": true}]})");
  EXPECT_EQ(RunCli({"--simulate=" + off, "run"}, {{"XDG_STATE_HOME", state}}).exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(state + "/zelta/history.jsonl"));

  // A history that cannot be written: a warning, and the run and its record as ever.
  WriteFile(folder.File("blocked"), "a file where the folder should be");
  const CliResult result =
      RunCli({"--simulate", "run", "--log", log}, {{"XDG_STATE_HOME", folder.File("blocked")}});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_THAT(result.err, HasSubstr("The run was not kept in the history: cannot keep "));
  EXPECT_THAT(ReadFile(log), HasSubstr("PASS PASS PASS PASS PASS PASS PASS \r\n"));
}

TEST(CliEvidence, EveryDriveNamedKeepsALineWhenTheBenchIsRefused) {
  TempFolder folder;
  const std::string state = folder.File("state");
  const std::string trace = folder.File("trace.txt");
  const std::map<std::string, std::string> env = {{"XDG_STATE_HOME", state}};
  // No drive of the supported model: the drive named is kept as discovery found it, sent nothing
  // after discovery; a run that named no drive keeps no line.
  const CliResult named = RunCli(
      {"--simulate=" + Scenario("unsupported"), "--trace", trace, "run", "--drive", "0", "--json"},
      env);
  EXPECT_EQ(named.exitCode, 2) << named.err;
  const json printed = json::parse(named.out);
  EXPECT_EQ(printed.at("ended"), "unsupported-drive");
  EXPECT_EQ(printed.at("drive").at("root"), "D:\\");
  const std::vector<json> lines = HistoryLines(state);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("ended"), "unsupported-drive");
  EXPECT_EQ(lines[0].at("drive").at("product"), "DVD-ROM MD-1648 ");
  EXPECT_EQ(lines[0].at("drive").at("serialSource"), "not-read");
  const std::string discovery = ReadFile(trace);
  EXPECT_EQ(
      RunCli({"--simulate=" + Scenario("unsupported"), "--trace", trace, "run"}, env).exitCode, 2);
  EXPECT_EQ(ReadFile(trace), discovery);
  EXPECT_EQ(HistoryLines(state).size(), 1u);
  // Listed and reported as a drive that was not asked, not one that has no serial number.
  EXPECT_THAT(RunCli({"history", "--include-simulated"}, env).out,
              HasSubstr("NOT TESTED  MERIDAQ DVD-ROM MD-1648 1.04  serial not read  "
                        "unsupported-drive"));
  const std::string csv = folder.File("r.csv");
  ASSERT_EQ(RunCli({"report", "--csv", csv, "--include-simulated"}, env).exitCode, 0);
  EXPECT_THAT(ReadFile(csv), HasSubstr(",,not-read,unsupported-drive,NOT TESTED,"));
}

TEST(CliEvidence, ExitCodeSeparatesTheDriveFromTheBench) {
  const struct {
    const char* scenario;
    int code;
  } cases[] = {
      {"eject_jammed", 1},     // the tray failed: the drive is at fault
      {"mixed_results", 1},    // a test failed
      {"nothing_offered", 2},  // nothing could be tested
      {"no_feature", 2},      {"unsupported", 2}, {"no_drive", 2},
  };
  for (const auto& c : cases) {
    const CliResult result = RunCli({"--simulate=" + Scenario(c.scenario), "run", "--no-history"});
    EXPECT_EQ(result.exitCode, c.code) << c.scenario << "\n" << result.err;
  }
}

TEST(CliEvidence, ARepeatedRunThatFailedInAnEarlierCycleIsReportedAsFailed) {
  TempFolder folder;
  const std::string state = folder.File("state");
  std::filesystem::create_directories(state + "/zelta");
  // Laser failed in the first of two cycles; the items are those of the last, which passed.
  json line = {{"formatVersion", 1},
               {"startedAt", "2026-03-15T14:05:09Z"},
               {"endedAt", "2026-03-15T14:06:31Z"},
               {"drive", {{"vendor", "KALDOR  "}, {"serial", "KB-7"}}},
               {"items", json::array()},
               {"ended", "completed"},
               {"cycles", 2},
               {"counts", json::array()}};
  for (const char* name : {"Laser", "Memory"}) {
    line["items"].push_back({{"name", name}, {"result", "pass"}, {"seconds", 5.0}});
    // Laser gets 1 passed and 1 failed, Memory 2 and 0, so each pair adds up to the two cycles.
    line["counts"].push_back(
        {{"name", name}, {"passed", name[0] == 'L' ? 1 : 2}, {"failed", name[0] == 'L' ? 1 : 0}});
  }
  WriteFile(state + "/zelta/history.jsonl", line.dump() + "\n");
  const std::map<std::string, std::string> env = {{"XDG_STATE_HOME", state}};

  const std::string listed = RunCli({"history"}, env).out;
  // The verdict has to take in the counts: both items read pass, yet Laser's one failure makes the
  // run FAIL.
  EXPECT_THAT(listed, HasSubstr("2026-03-15T14:05:09Z  FAIL  "));
  // The 2 passed are the items of the last cycle, Laser and Memory, not a total over both cycles.
  EXPECT_THAT(listed, HasSubstr("completed (2 passed)  last of 2 cycles"));
  const std::string csv = folder.File("r.csv");
  ASSERT_EQ(RunCli({"report", "--csv", csv}, env).exitCode, 0);
  const std::string text = ReadFile(csv);
  const std::string header = text.substr(0, text.find("\r\n"));
  EXPECT_THAT(header, HasSubstr(",verdict,"));
  EXPECT_THAT(header, HasSubstr(",cycles,Laser passed,Laser failed,Memory passed,Memory failed,"));
  EXPECT_THAT(text, HasSubstr(",completed,FAIL,"));
  // Read against the header, this is 2 cycles, Laser 1 and 1, Memory 2 and 0, then empty fields in
  // the columns that follow.
  EXPECT_THAT(text, HasSubstr(",2,1,1,2,0,,,"));
}

// A long history on a machine short of memory: history and report hold one run at a time, so 16
// MiB of data serve 3,000 runs (all of them in memory would take some 35 MB), and the report is
// the one a short history would give, run for run. (The sanitizers' own memory does not fit.)
TEST(CliEvidence, ALongHistoryIsReadAndReportedInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory counts against the limit";
#endif
  TempFolder folder;
  const std::string state = folder.File("state");
  const std::map<std::string, std::string> env = {{"XDG_STATE_HOME", state}};
  ASSERT_EQ(RunCli({"--simulate=repair-bench", "run", "--all"}, env).exitCode, 1);
  const std::string bench = ReadFile(state + "/zelta/history.jsonl");
  std::string history;
  constexpr int kBenches = 750;  // of four runs each
  for (int i = 0; i < kBenches; ++i) history += bench;
  WriteFile(state + "/zelta/history.jsonl", history);
  constexpr std::uint64_t kLittle = 16ull << 20;

  const CliResult listed = RunCli({"history", "--include-simulated"}, env, kLittle);
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 4 * kBenches);
  const CliResult asJson = RunCli({"history", "--json", "--include-simulated"}, env, kLittle);
  EXPECT_EQ(asJson.exitCode, 0) << asJson.err;
  EXPECT_EQ(json::parse(asJson.out).size(), 4u * kBenches);

  const std::string csv = folder.File("r.csv");
  const std::string html = folder.File("r.html");
  const CliResult report =
      RunCli({"report", "--csv", csv, "--html", html, "--include-simulated"}, env, kLittle);
  EXPECT_EQ(report.exitCode, 0) << report.err;
  EXPECT_EQ(report.out, std::to_string(4 * kBenches) + " drive run(s) in the report.\n");
  const std::string rows = ReadFile(csv);
  EXPECT_EQ(Count(rows, "\r\n"), 1 + 4 * kBenches);
  const std::string page = ReadFile(html);
  EXPECT_EQ(Count(page, "<section>"), 4 * kBenches);
  EXPECT_THAT(page, HasSubstr("<dt>Drive runs</dt><dd>3000</dd>"));
  // The summary's rows come before the first run's section, the last one's after the others.
  EXPECT_LT(page.find("<td class=\"n\">3000</td>"), page.find("<section>"));
  EXPECT_NE(page.find("<h2>3000. "), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 16), "</body>\n</html>\n");

  // A certificate of every run, one at a time: the same four runs over and over replace their own
  // four certificates. Pango lays the PDF's text out on a thread of its own, whose stack counts
  // too, and fontconfig's fonts take up to 80 MiB where it finds no cache of them; the 3,000 PDFs
  // alone (about 30 KiB each) would not fit beside that.
  const std::string certificates = folder.File("certificates");
  const CliResult drawn =
      RunCli({"report", "--certificates", certificates, "--include-simulated"}, env, 6 * kLittle);
  EXPECT_EQ(drawn.exitCode, 0) << drawn.err;
  EXPECT_THAT(drawn.out, HasSubstr("3000 certificate(s) written to " + certificates));
  const auto files = std::distance(std::filesystem::directory_iterator(certificates), {});
  EXPECT_EQ(files, 8);  // HTML and PDF
}

// run --certificates: each drive's certificate once its run is kept, named in its lines and in
// the verdicts at the end; a folder that cannot be had stops the run before any drive is asked.
TEST(CliEvidence, ARunWritesEachDrivesCertificateAndTheVerdictsNameIt) {
  TempFolder folder;
  const std::string state = folder.File("state");
  const std::map<std::string, std::string> env = {{"XDG_STATE_HOME", state}};
  const std::string certificates = folder.File("certificates");
  const CliResult result = RunCli({"--simulate=repair-bench", "run", "--all", "--certificates",
                                   certificates, "--shop", "Ostfront Repair", "--customer", "ACME"},
                                  env);
  EXPECT_EQ(result.exitCode, 1) << result.err;
  std::vector<std::string> pdfs;
  for (const auto& entry : std::filesystem::directory_iterator(certificates)) {
    if (entry.path().extension() == ".pdf") pdfs.push_back(entry.path().string());
  }
  ASSERT_EQ(pdfs.size(), 4u);
  const std::string table = result.out.substr(result.out.find("\nVerdicts:\n"));
  for (const std::string& pdf : pdfs) {
    EXPECT_THAT(result.out, HasSubstr(": Certificate written: " + pdf + "\n"));
    EXPECT_THAT(table, HasSubstr("\n    certificate " + pdf + "\n"));
  }
  EXPECT_THAT(table, HasSubstr("\n1-0-0-0 F:  KD4411R-30522  FAIL              6       1\n"
                               "    Memory: The drive reported that the test failed."));
  const std::string page = ReadFile(pdfs.front().substr(0, pdfs.front().size() - 4) + ".html");
  EXPECT_THAT(page, HasSubstr("Ostfront Repair"));
  EXPECT_THAT(page, HasSubstr("For: ACME"));

  // A certificate the disk cannot hold is evidence lost: said, and code 3 unless a drive is at
  // fault.
  CliResult full;
  {
    FileSizeLimit limit(16 * 1024ul);  // the pages fit, the PDFs do not
    full = RunCli({"--simulate", "run", "--certificates", folder.File("full")}, env);
  }
  EXPECT_EQ(full.exitCode, 3) << full.err;
  EXPECT_THAT(full.err, HasSubstr("Unable to write the certificate "));
  EXPECT_THAT(full.err, HasSubstr(".pdf: File too large"));

  WriteFile(folder.File("plain"), "a file where the folder should be");
  const CliResult refused =
      RunCli({"--simulate", "run", "--certificates", folder.File("plain"), "--json"}, env);
  EXPECT_EQ(refused.exitCode, 64);
  EXPECT_THAT(refused.err, HasSubstr("zelta-cli: cannot write certificates into "));
  EXPECT_EQ(json::parse(refused.out).at("error").at("kind"), "usage");
}

TEST(CliEvidence, AReportReplacesOnlyARegularFileAndAFailedOneLeavesThePreviousWhole) {
  TempFolder folder;
  const std::string state = folder.File("state");
  std::filesystem::create_directories(state + "/zelta");
  std::string lines;
  const json line = {{"formatVersion", 1},
                     {"startedAt", "2026-03-15T14:05:09Z"},
                     {"drive", {{"vendor", "KALDOR  "}, {"serial", "KB-7"}}},
                     {"ended", "completed"},
                     {"operator", std::string(200, 'o')}};
  for (int i = 0; i < 400; ++i) lines += line.dump() + "\n";
  WriteFile(state + "/zelta/history.jsonl", lines);
  const std::map<std::string, std::string> env = {{"XDG_STATE_HOME", state}};

  // Another user's link, a FIFO nobody reads, a folder: refused with why, nothing written.
  const std::string victim = folder.File("victim");
  WriteFile(victim, "root's own");
  std::filesystem::create_symlink(victim, folder.File("link.csv"));
  ASSERT_EQ(::mkfifo(folder.File("fifo.html").c_str(), 0600), 0);
  const struct {
    const char* option;
    const char* name;
    const char* why;
  } refused[] = {{"--csv", "link.csv", "it is a symbolic link, not a regular file"},
                 {"--html", "fifo.html", "it is a FIFO, not a regular file"},
                 {"--csv", "", "it names a folder"}};
  for (const auto& r : refused) {
    const CliResult result = RunCli({"report", r.option, folder.File(r.name)}, env);
    EXPECT_EQ(result.exitCode, 74) << r.name;
    EXPECT_THAT(result.err, HasSubstr("Unable to write " + folder.File(r.name) + ": " + r.why));
  }
  EXPECT_EQ(ReadFile(victim), "root's own");

  // A disk that fills up halfway: the report written before is there whole, and nothing beside.
  const std::string csv = folder.File("r.csv");
  WriteFile(csv, "the previous report\r\n");
  CliResult full;
  {
    FileSizeLimit limit(16 * 1024ul);  // the child inherits it; the report is about 120 KiB
    full = RunCli({"report", "--csv", csv}, env);
  }
  EXPECT_EQ(full.exitCode, 74);
  EXPECT_THAT(full.err, HasSubstr("Unable to write " + csv + ": File too large"));
  EXPECT_EQ(ReadFile(csv), "the previous report\r\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.File(""))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"fifo.html", "link.csv", "r.csv", "state", "victim"}));
  ASSERT_EQ(RunCli({"report", "--csv", csv}, env).exitCode, 0);
  EXPECT_GT(ReadFile(csv).size(), 100u * 1024);
}

TEST(CliEvidence, HistoryAndReportRefuseBadArguments) {
  // The date is given year first, as in 2999-01-01 above; this day-first form is a usage error,
  // 64.
  EXPECT_EQ(RunCli({"history", "--since", "15.03.2026"}).exitCode, 64);
  EXPECT_EQ(RunCli({"report"}).exitCode, 64);
  TempFolder folder;
  // The folders missing/dir do not exist, so the file cannot be created. The arguments themselves
  // are valid, and the exit code is therefore 74 and not 64.
  const CliResult unwritable = RunCli({"report", "--csv", folder.File("missing/dir/r.csv")});
  EXPECT_EQ(unwritable.exitCode, 74);
  EXPECT_THAT(unwritable.err, HasSubstr("Unable to write"));
}

}  // namespace
}  // namespace zelta::cli::testing

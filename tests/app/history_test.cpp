// The history of runs: whole lines from many writers at once, nothing partial on a full disk,
// damaged and newer lines read as far as they can be without ever rewriting them, and the filters.

#include "app/record/history.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "app/record/run_record.h"
#include "temp_dir.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zelta::testing {
namespace {

using Json = nlohmann::ordered_json;

// Builds a line with just the keys these tests need. An empty serial becomes JSON null, the same
// form HistoryLineJson gives a drive without one, and number tells lines apart where many writers
// share a file.
Json Line(const std::string& startedAt, const std::string& serial, int number = 0) {
  return {{"formatVersion", kRunFormatVersion},
          {"startedAt", startedAt},
          {"drive", {{"serial", serial.empty() ? Json() : Json(serial)}}},
          {"number", number},
          // Long enough to span several writes of a small buffer.
          {"padding", std::string(3000, 'x')}};
}

// The test takes no lock and makes no folders, so both keeping lines whole and creating the path
// are left to AppendHistoryLine while four threads call it at once.
TEST(History, ConcurrentWritersLeaveWholeLines) {
  TempDir dir;
  const std::string path = dir.File("state/zelta/history.jsonl");
  constexpr int kThreads = 4;
  constexpr int kLines = 50;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop goes on changing it; path can be a reference because the
    // threads are joined before it goes away. Numbers never collide: thread 2 at i = 7 writes 107,
    // and the range is 0 to 199.
    writers.emplace_back([&path, t] {
      for (int i = 0; i < kLines; ++i) {
        std::string error;
        EXPECT_TRUE(
            AppendHistoryLine(path, Line("2026-03-15T10:00:00Z", "S", t * kLines + i), &error))
            << error;
      }
    });
  }
  // Reading before all writers are done would find too few lines.
  for (std::thread& writer : writers) writer.join();

  const HistoryContents contents = ReadHistory(path, {});
  EXPECT_TRUE(contents.warnings.empty());
  // A lost or overwritten line leaves the set short of 200. A torn line would show up in the
  // warnings checked above.
  std::set<int> numbers;
  for (const auto& run : contents.runs) numbers.insert(run.at("number").get<int>());
  EXPECT_EQ(numbers.size(), static_cast<std::size_t>(kThreads * kLines));
}

TEST(History, DamagedAndNewerLinesAreReadAsFarAsTheyGoAndNeverRewritten) {
  TempDir dir;
  const std::string path = dir.File("history.jsonl");
  // Line 4 is longer than any run: its rest is passed over, not held.
  const std::string before =
      Line("2026-03-15T10:00:00Z", "A").dump() + "\n" + "{\"formatVersion\": 1, \"cut\n" +
      "[1, 2]\n" + "{\"formatVersion\": 1, \"x\": \"" + std::string(kMaxHistoryLine, 'x') +
      "\"}\n" + "\n" +
      R"({"formatVersion": 7, "startedAt": "2026-03-16T10:00:00Z", "somethingNew": {"x": 1}})";
  // The temporary stream closes at the end of this statement, so the text is on disk before it is
  // read.
  std::ofstream(path, std::ios::binary) << before;

  HistoryContents contents = ReadHistory(path, {});
  EXPECT_TRUE(contents.found);
  ASSERT_EQ(contents.runs.size(), 2u);
  EXPECT_EQ(contents.runs[1].at("formatVersion"), 7);
  ASSERT_EQ(contents.warnings.size(), 4u);
  EXPECT_NE(contents.warnings[0].find(":2: skipped"), std::string::npos);
  EXPECT_NE(contents.warnings[1].find(":3: skipped"), std::string::npos);
  EXPECT_NE(contents.warnings[2].find(":4: skipped, longer than any run"), std::string::npos);
  EXPECT_NE(contents.warnings[3].find("newer"), std::string::npos);
  EXPECT_EQ(ReadAll(path), before);

  // The last line lacked its end: the next line starts on a line of its own.
  std::string error;
  ASSERT_TRUE(AppendHistoryLine(path, Line("2026-03-17T10:00:00Z", "B"), &error)) << error;
  // Appending may only add bytes behind the old text, even when that text holds damaged lines.
  EXPECT_EQ(ReadAll(path).substr(0, before.size()), before);
  contents = ReadHistory(path, {});
  // Had the new line been joined to the version 7 line, the two would not parse as one value and
  // the count would fall below 3.
  EXPECT_EQ(contents.runs.size(), 3u);
}

TEST(History, FiltersBySerialAndStart) {
  TempDir dir;
  const std::string path = dir.File("history.jsonl");
  // The first two starts lie one second apart on either side of midnight, to show on which side of
  // a date each falls.
  for (const auto& [at, serial] :
       std::vector<std::pair<std::string, std::string>>{{"2026-03-14T23:59:59Z", "A"},
                                                        {"2026-03-15T00:00:00Z", "B"},
                                                        {"2026-03-15T14:05:09Z", "A"},
                                                        {"2026-03-16T08:00:00Z", ""}}) {
    ASSERT_TRUE(AppendHistoryLine(path, Line(at, serial), nullptr));
  }
  const auto count = [&](const HistoryFilter& filter) {
    return ReadHistory(path, filter).runs.size();
  };
  EXPECT_EQ(count({}), 4u);
  EXPECT_EQ(count({"A", ""}), 2u);
  // The start is inclusive: midnight of the 15th counts, 23:59:59 the day before does not. The run
  // without a serial counts too, as no serial is asked for.
  EXPECT_EQ(count({"", "2026-03-15"}), 3u);
  EXPECT_EQ(count({"", "2026-03-15T14:05"}), 2u);
  // Both conditions must hold, and a run that began exactly at the given second is kept.
  EXPECT_EQ(count({"A", "2026-03-15T14:05:09Z"}), 1u);
  EXPECT_EQ(count({"", "2026-03-17"}), 0u);

  for (const char* good : {"2026-03-15", "2026-03-15T14:05", "2026-03-15T14:05:09Z"}) {
    EXPECT_TRUE(IsHistoryDate(good)) << good;
  }
  // Each of these breaks one of the accepted forms, for example by a one-digit month, a space for
  // the T, a missing colon or an offset in place of Z.
  for (const char* bad : {"", "15.03.2026", "2026-3-15", "2026-03-15 14:05", "2026-03-15T1405",
                          "yesterday", "2026-03-15T14:05:09+01:00"}) {
    EXPECT_FALSE(IsHistoryDate(bad)) << bad;
  }
}

TEST(History, RunsOnTheSimulatedPcAreLeftOutUnlessAskedFor) {
  TempDir dir;
  const std::string path = dir.File("history.jsonl");
  for (const bool simulated : {true, false, true}) {
    Json line = Line("2026-03-15T10:00:00Z", simulated ? "SIM" : "REAL");
    line["simulated"] = simulated;
    ASSERT_TRUE(AppendHistoryLine(path, line, nullptr));
  }
  // A line without the key (an older writer's) counts as real.
  ASSERT_TRUE(AppendHistoryLine(path, Line("2026-03-15T11:00:00Z", "OLD"), nullptr));
  // Of the four lines, REAL and OLD remain and the two SIM lines are only counted.
  const HistoryContents real = ReadHistory(path, {});
  ASSERT_EQ(real.runs.size(), 2u);
  EXPECT_EQ(real.runs[0].at("drive").at("serial"), "REAL");
  EXPECT_EQ(real.simulatedLeftOut, 2u);
  // The other filters first: a simulated run they leave out is not counted as left out for it.
  EXPECT_EQ(ReadHistory(path, {"REAL", ""}).simulatedLeftOut, 0u);
  const HistoryContents all = ReadHistory(path, {"", "", true});
  EXPECT_EQ(all.runs.size(), 4u);
  EXPECT_EQ(all.simulatedLeftOut, 0u);
}

TEST(History, UnwritablePlaceIsReportedAndMissingFileIsNotFound) {
  TempDir dir;
  // A plain file where a folder is needed makes creating the path fail, whatever rights the user
  // has.
  std::ofstream(dir.File("plain")) << "a file, not a folder";
  std::string error;
  EXPECT_FALSE(AppendHistoryLine(dir.File("plain/zelta/history.jsonl"), Line("x", "A"), &error));
  EXPECT_NE(error.find("plain/zelta/history.jsonl"), std::string::npos);
  EXPECT_FALSE(AppendHistoryLine("", Line("x", "A"), &error));
  EXPECT_FALSE(ReadHistory(dir.File("none.jsonl"), {}).found);
}

#ifndef _WIN32
TEST(History, IsKeptForTheUserAloneInFoldersOfTheirOwn) {
  TempDir dir;
  const std::string path = dir.File("state/zelta/history.jsonl");
  // With this mask, default modes would come out as 0644 and 0755, so the stricter ones below must
  // come from AppendHistoryLine. The mask belongs to the whole process, so it is put back before
  // any assertion can leave the test.
  const mode_t saved = ::umask(022);
  const bool kept = AppendHistoryLine(path, Line("2026-03-15T10:00:00Z", "A"), nullptr);
  ::umask(saved);
  ASSERT_TRUE(kept);
  const auto mode = [](const std::string& name) {
    struct stat info {};
    // A name that cannot be examined gives 0, which matches none of the expected modes.
    return ::stat(name.c_str(), &info) == 0 ? info.st_mode & 0777 : 0u;
  };
  // Serials, operators and asset tags are nobody else's business.
  EXPECT_EQ(mode(path), 0600u);
  EXPECT_EQ(mode(dir.File("state/zelta")), 0700u);
  EXPECT_EQ(mode(dir.File("state")), 0700u);
}

// A disk that fills up in the middle of a line: the file size limit stands in for it, in a child
// process so that the limit holds nowhere else.
TEST(History, FullDiskLeavesNoPartialLine) {
  TempDir dir;
  const std::string path = dir.File("history.jsonl");
  ASSERT_TRUE(AppendHistoryLine(path, Line("2026-03-15T10:00:00Z", "A"), nullptr));
  const std::string before = ReadAll(path);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal ends the process when a write passes the limit. Ignored, the write
    // fails with an error that AppendHistoryLine can handle.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    // Leaves room for 100 more bytes while the padding alone takes 3000, so the line cannot fit.
    limit.rlim_cur = limit.rlim_max = before.size() + 100;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    const bool written = AppendHistoryLine(path, Line("2026-03-15T11:00:00Z", "B"), &error);
    // Exit code 0 means the append reported failure, as it should here. _exit runs no destructors,
    // so the child leaves the shared folder to the parent.
    _exit(written ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the line was reported written";
  // Whatever part of the line did reach the file has to be gone again.
  EXPECT_EQ(ReadAll(path), before);
}
#endif

TEST(RunRecord, HistoryLineNamesTheDriveOrSaysItHasNoSerial) {
  RunRecord run;
  run.startedAt = RunRecord::Clock::from_time_t(1773583509);  // 2026-03-15T14:05:09Z
  run.endedAt = run.startedAt + std::chrono::seconds(41);
  run.driveIndex = 2;
  std::snprintf(run.drive.identification, sizeof run.drive.identification, "%s",
                "KALDOR  CD-RW  KD4411R  ");
  std::snprintf(run.drive.rootPath, sizeof run.drive.rootPath, "%s", "F:\\");
  // An identity is present but holds no serial, which must come out as null rather than as an
  // empty text.
  run.identity = DriveIdentity{};
  run.items[1].result = ItemOutcome::Result::Failed;
  run.items[1].seconds = 5.2;
  run.items[1].reason = VerdictReason(0);
  run.ended = "completed";
  run.operatorName = "T";

  Json line = HistoryLineJson(run, "bench-3");
  EXPECT_EQ(line.at("formatVersion"), kRunFormatVersion);
  EXPECT_EQ(line.at("host"), "bench-3");
  EXPECT_EQ(line.at("startedAt"), "2026-03-15T14:05:09Z");
  EXPECT_EQ(line.at("endedAt"), "2026-03-15T14:05:50Z");
  EXPECT_TRUE(line.at("drive").at("serial").is_null());
  EXPECT_EQ(line.at("drive").at("root"), "F:\\");
  EXPECT_EQ(line.at("items").at(1).at("reason").at("text"),
            "The drive reported that the test failed.");
  EXPECT_TRUE(line.at("items").at(0).at("reason").is_null());
  EXPECT_EQ(line.at("operator"), "T");
  // An asset that was not set leaves its key out altogether, unlike the serial, whose key stays
  // with null.
  EXPECT_FALSE(line.contains("asset"));

  run.identity->serialSource = SerialSource::SerialFeature;
  run.identity->serial = "K44R";
  line = HistoryLineJson(run, "bench-3");
  EXPECT_EQ(line.at("drive").at("serial"), "K44R");
  EXPECT_EQ(line.at("drive").at("serialSource"), "serial-feature");
}

}  // namespace
}  // namespace zelta::testing

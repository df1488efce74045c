// What a bench says at its end, and the burn-in's time as the operator writes it.

#include "app/bench/verdict_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/bench/duration.h"
#include "app/failure_reason.h"

namespace zelta {
namespace {

using ::testing::ElementsAre;

// Compares the lines VerdictTable makes of hand-built run records with the exact text expected,
// then checks the reading and telling of durations against fixed examples. Drive makes a completed
// one-cycle record, Ran enters one item's outcome in it, and a test then overwrites the fields its
// case is about. Ran both sets the latest result and adds to the tally, so a test that wants other
// counts assigns them after calling it.
RunRecord Drive(int index, const char* root, const char* serial) {
  RunRecord record;
  record.driveIndex = index;
  record.drive.adapter = static_cast<std::int16_t>(index);
  // At most one character less than the array holds is copied, so the last byte keeps the value
  // the record was made with.
  std::strncpy(record.drive.rootPath, root, sizeof record.drive.rootPath - 1);
  record.ended = "completed";
  record.cycles = 1;
  if (serial != nullptr) {
    DriveIdentity identity;
    // An empty serial is an identity that was read but holds no number, told as "none"; a null one
    // leaves the identity unset, told as "not read".
    identity.serialSource = *serial != '\0' ? SerialSource::UnitSerialPage : SerialSource::None;
    identity.serial = serial;
    record.identity = identity;
  }
  return record;
}

void Ran(RunRecord& record, int itemIndex, bool passed) {
  const auto row = static_cast<std::size_t>(itemIndex);
  record.items[row].result = passed ? ItemOutcome::Result::Passed : ItemOutcome::Result::Failed;
  // The parentheses let the condition choose the array before the index applies; without them the
  // index would belong to the failed counts alone.
  ++(passed ? record.counts.passed : record.counts.failed)[row];
}

TEST(VerdictTable, ARowPerRunThenEachFailureWhyAndTheFilesWritten) {
  RunRecord passed = Drive(0, "D:\\", "KD4411R-30517");
  for (int item = 0; item < kItemCount; ++item) Ran(passed, item, true);
  passed.log = WrittenFile{"/logs/bench-0.log", "written", {}, 1};

  RunRecord failed = Drive(2, "F:\\", "");
  Ran(failed, 0, true);
  Ran(failed, 1, false);
  failed.items[1].reason = VerdictReason(2);
  failed.log = WrittenFile{"/logs/bench-2.log", "cannot-open", "Permission denied", 0};

  // Three cycles: Laser failed in the first, the last passed.
  RunRecord repeated = Drive(3, "G:\\", "S-3");
  // The latest result is a pass, yet the row must say FAIL, because one failure in the tally
  // outweighs it. The counts are set after Ran, which had already made the passed count 1; 2
  // passed and 1 failed add up to the 3 cycles.
  repeated.cycles = 3;
  Ran(repeated, 0, true);
  repeated.counts.passed[0] = 2;
  repeated.counts.failed[0] = 1;

  RunRecord refused = Drive(4, "H:\\", nullptr);
  refused.ended = "no-feature";
  refused.cycles = 0;

  // The second member of a pair is the certificate's path; an empty one gives no certificate line.
  const std::vector<std::string> lines =
      VerdictTable({{passed, "/certs/KALDOR_KD4411R-30517_PASS.pdf"},
                    {failed, {}},
                    {repeated, {}},
                    {refused, {}}});
  EXPECT_THAT(lines,
              ElementsAre("Verdicts:",                                               //
                          "Drive       Serial         Verdict      Passed  Failed",  //
                          "0-0-0-0 D:  KD4411R-30517  PASS              7       0",  //
                          "    log /logs/bench-0.log",                               //
                          "    certificate /certs/KALDOR_KD4411R-30517_PASS.pdf",    //
                          "2-0-0-0 F:  none           FAIL              1       1",  //
                          "    Memory: The drive reported that the test failed (result 02).",
                          "    log /logs/bench-2.log not written: Permission denied",  //
                          "3-0-0-0 G:  S-3            FAIL              2       1",    //
                          "    Laser: failed in 1 of 3 cycles",                        //
                          "4-0-0-0 H:  not read       NOT TESTED        0       0"));
}

// On an 80-column terminal a long reason is broken between words, under its text, rather than
// by the terminal inside one; a path too wide for any line is left to the terminal.
TEST(VerdictTable, LongDetailsBreakBetweenWordsToTheTerminalsWidth) {
  RunRecord jammed = Drive(1, "G:\\", "KD4411R-31008");
  FailureReason tray;
  tray.step = FailedStep::TrayOut;
  tray.kind = ReasonKind::DriveAnswer;
  tray.senseKey = 4;
  tray.asc = 0x53;
  jammed.items[0].reason = tray;
  jammed.ended = "tray-out-failed";
  const std::string path =
      "/srv/certificates/bench-7/KALDOR-CD-RW-KD4411R_KD4411R-31008_20270103T072546Z_FAIL.pdf";
  const std::string reason = "Laser: " + ReasonText(tray);
  // With the indent of 4 the reason must exceed 80 columns, or there would be nothing to break.
  ASSERT_GT(reason.size() + 4, 80u);

  // Without a width nothing is broken, so this call gives the whole lines to compare with.
  const std::vector<std::string> wide = VerdictTable({{jammed, path}});
  EXPECT_THAT(wide, ::testing::Contains("    " + reason));
  EXPECT_THAT(wide, ::testing::Contains("    certificate " + path));

  const std::vector<std::string> lines = VerdictTable({{jammed, path}}, 80);
  // Three lines up to the row, at least two of the reason and one of the certificate make six.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
            std::vector<std::string>(wide.begin(), wide.begin() + 3));
  // The reason's lines: within 80 columns, the first under the row, the others under its text,
  // together its words in order.
  std::string joined;
  const std::size_t last = lines.size() - 1;  // the certificate's line follows
  for (std::size_t i = 3; i < last; ++i) {
    const std::size_t indent = i == 3 ? 4 : 6;
    EXPECT_LE(lines[i].size(), 80u) << lines[i];
    EXPECT_EQ(lines[i].find_first_not_of(' '), indent) << lines[i];
    // One space is put back for each break, so the comparison below fails if a word was split,
    // lost or moved.
    joined += (i == 3 ? "" : " ") + lines[i].substr(indent);
  }
  EXPECT_GE(last - 3, 2u) << "the reason was not broken";
  EXPECT_EQ(joined, reason);
  // Broken or not, the path would not fit: the line stays as it is.
  EXPECT_EQ(lines[last], "    certificate " + path);
}

TEST(Duration, ReadAsWrittenAndToldTheSameWay) {
  const struct {
    const char* text;
    double seconds;  // 0: refused
  } cases[] = {
      {"90", 90},
      {"90s", 90},
      {"45m", 2700},
      {"8h", 28800},
      {"1h30m", 5400},
      {"2d", 172800},
      {"30d", 30.0 * 86400},
      {"1d2h3m4s", 93784},
      {"0", 0},
      {"0s", 0},
      {"", 0},
      {"31d", 0},
      {"1h30", 0},
      {"30m1h", 0},
      {"1.5h", 0},
      {"-5m", 0},
      {"5 m", 0},
      {"5x", 0},
      {"h", 0},
      {"99999999999999999999s", 0},
  };
  // The expected seconds also give the expected answer: above 0 means accepted. So "0" is refused
  // like bad text, 30 days is the longest accepted here, and units must run from large to small.
  // For "1d2h3m4s" the sum is 86400 + 7200 + 180 + 4 = 93784.
  for (const auto& c : cases) {
    double seconds = -1;
    EXPECT_EQ(ParseDuration(c.text, &seconds), c.seconds > 0) << c.text;
    if (c.seconds > 0) {
      EXPECT_EQ(seconds, c.seconds) << c.text;
    }
  }
  // Units that come to zero are left out, as in "1 h" for 3600, but a time under a second still
  // says "0 s".
  EXPECT_EQ(DurationText(5400), "1 h 30 min");
  EXPECT_EQ(DurationText(90), "1 min 30 s");
  EXPECT_EQ(DurationText(3600), "1 h");
  EXPECT_EQ(DurationText(93784), "1 d 2 h 3 min 4 s");
  EXPECT_EQ(DurationText(0.4), "0 s");
}

}  // namespace
}  // namespace zelta

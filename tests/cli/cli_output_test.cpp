// The terminal front end's own output, in-process: drive texts made safe for JSON and for a
// terminal, and the live line a person watching a run sees.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "app/record/run_record.h"
#include "support/sim_fixture.h"
#include "util/printable.h"
#include "views/cli/console.h"
#include "views/cli/drive_json.h"
#include "views/cli/terminal_view.h"

namespace zelta::cli {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// The stream was last written to, so C requires the flush and reposition before it may be read.
// Reads until fread returns 0 and appends by length, so zero bytes would be kept.
std::string Contents(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[512];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    text.append(buffer, got);
  }
  return text;
}

// The bytes go through the record, its JSON text and a parse back, so malformed output would fail
// at the parse.
TEST(CliDriveJson, AnyBytesFromTheDriveGiveValidJsonAndNothingPastAField) {
  DriveInfo info;
  // Fields filled to the last byte, without a terminating zero, and bytes that are not UTF-8.
  std::memset(info.identification, 'A', sizeof info.identification);
  std::memcpy(info.vendorId, "K\xFF\xC3(\x1b[2J", sizeof info.vendorId);
  std::memset(info.productRevision, '\x80', sizeof info.productRevision);
  std::memset(info.rootPath, 'E', sizeof info.rootPath);
  info.driveClass = 200;  // no such class

  std::string text;
  ASSERT_NO_THROW(text = JsonText(DriveRecordJson(3, info)));
  const nlohmann::json parsed = nlohmann::json::parse(text);
  // Exactly 32 characters, with no terminator in the field to stop at: a reader running on into
  // the next member would return more.
  EXPECT_EQ(parsed.at("identification"), std::string(32, 'A'));
  EXPECT_EQ(parsed.at("root"), std::string(8, 'E'));
  // 0xFF is invalid in UTF-8 and 0xC3 needs a continuation byte that "(" is not, so both become
  // U+FFFD (EF BF BD) while "(" survives.
  EXPECT_EQ(parsed.at("vendor"), "K\xEF\xBF\xBD\xEF\xBF\xBD(\x1b[2J");
  // Five lone 0x80 bytes, each replaced by the three-byte U+FFFD, give 15.
  EXPECT_EQ(parsed.at("revision").get<std::string>().size(), 5u * 3u);
  EXPECT_EQ(parsed.at("supported"), false);
  EXPECT_TRUE(parsed.at("class").is_string());
  // The escape byte travels as \u001b, never raw.
  EXPECT_THAT(text, HasSubstr("\\u001b[2J"));
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

TEST(CliConsole, ControlBytesFromTheDriveAreShownAsQuestionMarks) {
  // Replacement is byte by byte: 7F, tab, CR, E9 and 9B give the five trailing marks.
  EXPECT_EQ(Printable("\x1b[2JKALDOR\x7f\t\r\xE9\x9B"), "?[2JKALDOR?????");
  EXPECT_EQ(Printable(" 1-0-1-0 E:KALDOR  CD-RW  KD4411R   1.0A"),
            " 1-0-1-0 E:KALDOR  CD-RW  KD4411R   1.0A");
}

// Temporary files stand in for the two streams, so a test can read back the exact bytes, carriage
// returns included.
class CliLiveView : public testing::SimTest {
 protected:
  CliLiveView() : progress_(std::tmpfile()), errors_(std::tmpfile()) {}
  ~CliLiveView() override {
    std::fclose(progress_);
    std::fclose(errors_);
  }

  TerminalView MakeView() {
    TerminalSettings settings;
    settings.progress = progress_;
    settings.errors = errors_;
    settings.live = true;
    // Just the first of the seven items is ticked; the others should stay NotRun.
    settings.ticked = {true, false, false, false, false, false, false};
    return TerminalView(settings);
  }

  std::FILE* progress_;
  std::FILE* errors_;
};

TEST_F(CliLiveView, RewritesOneLinePerItemAndLeavesTheVerdict) {
  TerminalView view = MakeView();
  view.SetMessage("Clear Unit Attention ...");
  view.SetMessage("Start testing ...");
  view.ItemStarted(0);
  view.SetMarkerShown(true);
  view.SetMessage("Tray out ...");
  view.SetMarkerShown(false);
  view.ShowError("Something to acknowledge");
  // 5.26 seconds is expected as "5.3 s", rounded to one decimal.
  view.ItemFinished(0, {true, 5.26, std::nullopt});
  view.Close("");

  const std::string out = Contents(progress_);
  EXPECT_THAT(out, HasSubstr("\r  |     Clear Unit Attention ..."));
  EXPECT_THAT(out, HasSubstr("\r  /     Laser         "));
  EXPECT_THAT(out, HasSubstr("\r  -     Laser         Tray out ..."));
  EXPECT_THAT(out, Not(HasSubstr("Start testing")));
  // Only the verdict stays on the screen: every live line was rubbed out with spaces first.
  EXPECT_THAT(out, EndsWith("\r  PASS  Laser         5.3 s\n"));
  // Live lines return with \r alone, so the one line feed belongs to the verdict; Close("") after
  // a finished item adds nothing.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  EXPECT_EQ(Contents(errors_), "Something to acknowledge\n");
  EXPECT_EQ(view.Records()[0].result, ItemResult::Passed);
  EXPECT_EQ(view.Records()[1].result, ItemResult::NotRun);
}

// ItemStarted without ItemFinished leaves the item open, so Close must write its line; the record
// stays NotRun rather than failed.
TEST_F(CliLiveView, AnInterruptedItemIsClosedWithTheReason) {
  TerminalView view = MakeView();
  view.ItemStarted(0);
  view.SetMessage("Tray out ...");
  view.Close("interrupted");
  EXPECT_THAT(Contents(progress_), EndsWith("\r  ----  Laser         interrupted\n"));
  EXPECT_EQ(view.Records()[0].result, ItemResult::NotRun);
}

}  // namespace
}  // namespace zelta::cli

/*
 * Runs SelfTestRun against a simulated drive and a recording view, and checks what the operator
 * would see together with what the drive was sent. The fixture attaches the drive to a simulated
 * PC and puts a real AtapiDevice on top. A test sets ticks, tray, disc or verdicts first, then
 * calls Run, then reads back the view's calls and lamps, Results() and the commands in model.sent.
 * View calls and commands are stamped on one clock, so waits can be measured between them. The
 * exchange and wait tests call RunDriveSelfTest or WaitAndBlink directly instead of a whole run.
 */
#include "app/self_test_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/self_test_items.h"
#include "drive/atapi_device.h"
#include "fake_run_view.h"
#include "model_drive.h"
#include "support/sim_fixture.h"
#include "temp_dir.h"

namespace zelta::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Outcome = SelfTestRun::Outcome;
using Cdb = std::array<std::uint8_t, 12>;
using Results = std::array<std::uint8_t, 7>;

// Compared as whole arrays, so a change to any of the 12 bytes fails the tests. Byte 4 tells the
// two moves apart: bit 1 asks for a tray move and bit 0 makes it a load, so 0x03 loads and 0x02
// ejects.
constexpr Cdb kLoadTray{0x1B, 0, 0, 0, 0x03, 0, 0, 0, 0, 0, 0, 0};
constexpr Cdb kEjectTray{0x1B, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0};
// The view records a box as its kind followed by its text. The text is padded to 60 characters: 15
// spaces, the 15 of the sentence, and 30 more spaces.
const std::string kCompleteBox =
    "info " + std::string(15, ' ') + "Test Complete !" + std::string(30, ' ');

class SelfTestRunTest : public SimTest {
 protected:
  // The drive has to be on the PC before the AtapiDevice is built, or SelectDrive(0) would have
  // nothing to select.
  SelfTestRunTest() {
    sim::SimDevice e;
    e.letter = 'E';
    e.drive = model.drive;
    pc().AddDevice(e);
    device = std::make_unique<AtapiDevice>([](const char*) {});
    device->SelectDrive(0);
    // Drops what setting up the device sent, so that the tests count only the commands of the run.
    model.Forget();
    // Puts the view on the simulated clock, which lets a test subtract a call's time from the time
    // of a command.
    view.clock = [this] { return pc().Now(); };
  }

  // Takes the row in the window, which for rows 4 and 5 is not the number of the drive's test.
  void TickOnly(int itemIndex) {
    view.ticked.fill(false);
    view.ticked[static_cast<size_t>(itemIndex)] = true;
  }
  // The self-test commands the run sent, in order.
  std::vector<const SentCommand*> SelfTestRequests() const {
    // The pointers refer into model.sent and hold only until that list changes, so call this after
    // the run. TrayPreparationTest depends on them being addresses of the real elements.
    std::vector<const SentCommand*> found;
    for (const SentCommand& command : model.sent) {
      // The second byte splits the exchange: 0x02 sends the request, 0x03 reads the result.
      // Counting opcode 0xE6 alone would count both.
      if (command.cdb[0] == 0xE6 && command.cdb[1] == 0x02) found.push_back(&command);
    }
    return found;
  }
  // The data-out packets of every self-test request the drive received.
  std::vector<std::vector<std::uint8_t>> RequestPackets() const {
    // The two lists run in parallel: data[i] belongs to cdbs[i], so they must be indexed together
    // and not filtered separately.
    const auto cdbs = model.drive->Received();
    const auto data = model.drive->ReceivedData();
    std::vector<std::vector<std::uint8_t>> packets;
    for (size_t i = 0; i < cdbs.size(); ++i) {
      if (cdbs[i][0] == 0xE6 && cdbs[i][1] == 0x02) packets.push_back(data[i]);
    }
    return packets;
  }

  // Members are destroyed in reverse order, so the device goes first, while the model and the view
  // still exist.
  ModelDrive model;
  FakeRunView view;
  std::unique_ptr<AtapiDevice> device;
};

TEST_F(SelfTestRunTest, NothingTickedShowsTheErrorAndLeavesTheTrayAlone) {
  view.ticked.fill(false);
  SelfTestRun run(*device, view);

  EXPECT_EQ(run.Run(view.RecordWriter()), Outcome::NothingTicked);

  // Keeps the slices of three from the front and three from the back inside the list and apart
  // from each other.
  ASSERT_GE(view.calls.size(), 6u);
  EXPECT_THAT(std::vector<std::string>(view.calls.begin(), view.calls.begin() + 3),
              ElementsAre("start off", "reset lamps", "message Clear Unit Attention ..."));
  EXPECT_THAT(std::vector<std::string>(view.calls.end() - 3, view.calls.end()),
              ElementsAre("error No test item selected !", "message Ready !", "start on"));
  // The refresh belongs to the ending of a run that got past the item check. With nothing ticked
  // the ending is only the error, the status and the start button.
  EXPECT_EQ(view.Count("refresh"), 0);
  EXPECT_GE(model.CountOpcode(0x00), 1);  // the readiness wait still ran
  EXPECT_EQ(model.CountOpcode(0x1B), 0);
  EXPECT_EQ(model.CountOpcode(0xE6), 0);
}

TEST_F(SelfTestRunTest, AllSevenPassingLightsGreenLogsAndLoadsTheTray) {
  TempDir dir;
  view.saveLog = true;
  view.logPath = dir.File("zelta.log");
  SelfTestRun run(*device, view);

  EXPECT_EQ(run.Run(view.RecordWriter()), Outcome::Completed);

  EXPECT_THAT(view.lamps, ElementsAre(1, 1, 1, 1, 1, 1, 1));
  EXPECT_THAT(run.Results(), ElementsAre(1, 1, 1, 1, 1, 1, 1));
  // Rows are 26 apart, starting at 25: row 3 is at 25 + 3 * 26 = 103.
  EXPECT_THAT(view.Matching("marker top "),
              ElementsAre("marker top 25", "marker top 51", "marker top 77", "marker top 103",
                          "marker top 129", "marker top 155", "marker top 181"));
  // The labels are shown again before each row's texts and are hidden once, after the last row. A
  // run that ends early leaves them visible.
  EXPECT_THAT(view.Matching("labels "),
              ElementsAre("labels shown", "labels Laser / Check laser function", "labels shown",
                          "labels Memory / Check drect random access memory of optical drive "
                          "device",
                          "labels shown",
                          "labels Controller / Check main controller of optical drive device",
                          "labels shown", "labels Flash / Check flash ROM", "labels shown",
                          "labels Tray Out / Check tray out mechanism", "labels shown",
                          "labels Tray In / Check tray in mechanism", "labels shown",
                          "labels Spindle Motor / Check spindle motor function", "labels hidden"));

  // One request per item, in window order, each naming its drive test (4 and 5 exchanged).
  std::vector<std::vector<std::uint8_t>> expected;
  // Row 4 asks for drive test 5 and row 5 for drive test 4. The flag stands at byte 4 + test, so
  // the fifth packet has its 1 at byte 9 and the sixth at byte 8.
  for (int testIndex : {0, 1, 2, 3, 5, 4, 6}) {
    std::vector<std::uint8_t> packet{0x00, 0x0A, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
    packet[static_cast<size_t>(4 + testIndex)] = 1;
    expected.push_back(packet);
  }
  EXPECT_THAT(RequestPackets(), ElementsAreArray(expected));

  // The record is written before the completion box, which is followed by the ending.
  const int info = view.IndexOf(kCompleteBox);
  // Without the box the index is -1, and the slice below would start before the list.
  ASSERT_GE(info, 0);
  EXPECT_EQ(kCompleteBox.size(), 5u + 60u);
  // Compares everything from the box to the end of the run, so an extra message or a second box in
  // the ending fails here.
  EXPECT_THAT(
      std::vector<std::string>(view.calls.begin() + info, view.calls.end()),
      ElementsAre(kCompleteBox, "message Ready !", "refresh", "marker cleared", "start on"));
  const std::string log = ReadAll(view.logPath);
  // Searches for the part after the date line, because that line holds the time of the run.
  EXPECT_NE(log.find("\r\n------------------------------------\r\n"
                     "PASS PASS PASS PASS PASS PASS PASS \r\n\r\n"),
            std::string::npos)
      << log;
  ASSERT_FALSE(model.sent.empty());
  // The tray is loaded as the very last command, even though the Tray In item has just been
  // tested.
  EXPECT_EQ(model.sent.back().cdb, kLoadTray);
  // One result read for each of the seven requests.
  EXPECT_EQ(model.CountOpcode(0xE6, 0x03), 7);
}

// A failed test lights only its own red lamp, and the run carries on.
class FailingVerdictTest : public SelfTestRunTest,
                           public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(FailingVerdictTest, LightsTheRedLampAndGoesOn) {
  // Set by drive test number. Test 2 is also row 2, so the lamp and the result fail at the same
  // index.
  model.verdict[2] = GetParam();
  SelfTestRun run(*device, view);

  EXPECT_EQ(run.Run(view.RecordWriter()), Outcome::Completed);

  EXPECT_THAT(view.lamps, ElementsAre(1, 1, -1, 1, 1, 1, 1));
  // The result is stored as 0 whatever byte the drive gave: 2 and 0xFF do not show up here as
  // themselves.
  EXPECT_THAT(run.Results(), ElementsAre(1, 1, 0, 1, 1, 1, 1));
  EXPECT_EQ(view.Count("item 2 failed"), 1);
  EXPECT_GE(view.IndexOf(kCompleteBox), 0);
}

// Only a 1 is a pass. The values cover zero, the neighbour above 1 and the highest byte, so a
// check for "not zero" would fail two of them.
INSTANTIATE_TEST_SUITE_P(ResultBytes, FailingVerdictTest, ::testing::Values(0, 2, 0xFF));

// Pushed answers are used up in order, the first for the request and the second for the result
// read. Each step below must push just what its call consumes, or the leftover would answer the
// next call.
TEST_F(SelfTestRunTest, SelfTestExchangeFailuresAndShortAnswersFail) {
  SelfTestRun run(*device, view);
  ASSERT_TRUE(run.RunDriveSelfTest(3));  // leaves a 1 at byte 7 of the data-in buffer

  // The request refused: the result is not even asked for.
  model.drive->Push(sim::DriveAnswer::Check(5, 0x24));
  EXPECT_FALSE(run.RunDriveSelfTest(3));
  EXPECT_EQ(model.drive->CountOpcode(0xE6), 3u);
  // The last command the drive saw is still the request, so no read with 0x03 followed the
  // refusal.
  EXPECT_EQ(model.drive->Received().back()[1], 0x02);

  // The result read fails.
  model.drive->Push(sim::DriveAnswer::Good(12));
  model.drive->Push(sim::DriveAnswer::Check(4, 0x44));
  EXPECT_FALSE(run.RunDriveSelfTest(3));

  // A result of 5 bytes does not reach byte 7: the earlier 1 there must not count.
  model.drive->Push(sim::DriveAnswer::Good(12));
  model.drive->Push(sim::DriveAnswer::Good(5), {0x00, 0x0A, 0x00, 0x00, 0x00});
  EXPECT_FALSE(run.RunDriveSelfTest(3));

  // The whole result arrived but the transport counted 5 bytes: byte 7 is read all the same.
  model.drive->Push(sim::DriveAnswer::Good(12));
  // The count is 5 here and in the step before, yet the verdicts differ: what decides is the data
  // that arrived, not the number the transport reports.
  model.drive->Push(sim::DriveAnswer::Good(5), {0x00, 0x0A, 0x00, 0x00, 0, 0, 0, 0x01, 0, 0, 0, 0});
  EXPECT_TRUE(run.RunDriveSelfTest(3));

  // The tests are numbered 0 to 6, so 7 is the first one out of range.
  EXPECT_FALSE(run.RunDriveSelfTest(7));  // no such test: nothing is sent
  // Two commands for the first call, one for the refused request, two for each of the three calls
  // after it and none for test 7: 2 + 1 + 6 + 0 = 9.
  EXPECT_EQ(model.drive->CountOpcode(0xE6), 9u);
}

// Tray preparation and settle time go by the drive's test, not by the row.
struct TrayCase {
  const char* name;
  // The row in the window, used for the tick and for the "item N" calls of the view.
  int itemIndex;
  // The index into Results(). It differs from the row only for Tray Out (row 4, test 5) and Tray
  // In (row 5, test 4).
  int testIndex;
  bool trayOpen;
  bool disc;
  std::vector<std::string> trayMessages;  // shown between the item's labels and its verdict
  std::vector<Cdb> trayCommands;          // START STOP UNIT sent before the test
  // The least time between the start of the settle wait and the request. The test allows less than
  // 0.2 s on top.
  double settleSeconds;
  // Consistent with a step of 0.2 s, rounded up for each wait on its own: 0.5 s takes 3 steps and
  // 1.1 s takes 6, hence 9 for Tray Out; 4.0 s takes 20, hence 23.
  int blinkSteps;  // of the 0.5 s wait and the settle wait together
  // GoogleTest finds this by argument type and prints the case's name instead of the bytes of the
  // struct.
  friend void PrintTo(const TrayCase& c, std::ostream* os) { *os << c.name; }
};

class TrayPreparationTest : public SelfTestRunTest,
                            public ::testing::WithParamInterface<TrayCase> {};

TEST_P(TrayPreparationTest, MovesTheTrayOnlyWhenNeededAndSettles) {
  const TrayCase& c = GetParam();
  model.trayOpen = c.trayOpen;
  model.disc = c.disc;
  TickOnly(c.itemIndex);
  SelfTestRun run(*device, view);

  EXPECT_EQ(run.Run(view.RecordWriter()), Outcome::Completed);

  // 255 marks a test that did not run. The single 1 is placed by drive test: ticking row 5 must
  // set entry 4, which a result stored by row would miss.
  Results expected;
  expected.fill(255);
  expected[static_cast<size_t>(c.testIndex)] = 1;
  EXPECT_EQ(run.Results(), expected);

  // Limits the checks to the calls between the start of the item and its verdict, so the messages
  // and blinks of the run's opening and ending do not count.
  const int start = view.IndexOf("item " + std::to_string(c.itemIndex));
  const int end = view.IndexOf("item " + std::to_string(c.itemIndex) + " passed");
  ASSERT_GE(start, 0);
  ASSERT_GT(end, start);
  std::vector<std::string> messages;
  int blinks = 0;
  for (int i = start; i < end; ++i) {
    const std::string& call = view.calls[static_cast<size_t>(i)];
    if (call.rfind("message ", 0) == 0) messages.push_back(call.substr(8));
    if (call == "marker shown" || call == "marker cleared") ++blinks;
  }
  EXPECT_EQ(messages, c.trayMessages);
  EXPECT_EQ(blinks, c.blinkSteps);

  const auto requests = SelfTestRequests();
  ASSERT_EQ(requests.size(), 1u);
  std::vector<Cdb> trayCommands;
  for (const SentCommand& command : model.sent) {
    // Compares addresses, so the loop has to go by reference; a copy would never match. Stopping
    // here keeps the ending's tray load out of the list.
    if (&command == requests[0]) break;
    if (command.cdb[0] == 0x1B) trayCommands.push_back(command.cdb);
  }
  EXPECT_EQ(trayCommands, c.trayCommands);

  // The settle wait starts with the fourth blink of the item (the first three are its 0.5 s).
  int blink = 0;
  double settleStart = -1;
  for (int i = start; i < end && settleStart < 0; ++i) {
    const std::string& call = view.calls[static_cast<size_t>(i)];
    // The count goes up only for marker calls, since && skips ++blink for the others. The outer
    // loop ends as soon as a time has been taken.
    if ((call == "marker shown" || call == "marker cleared") && ++blink == 4) {
      settleStart = view.times[static_cast<size_t>(i)];
    }
  }
  ASSERT_GE(settleStart, 0);
  const double settled = requests[0]->at - settleStart;
  EXPECT_GE(settled, c.settleSeconds);
  EXPECT_LT(settled, c.settleSeconds + 0.2);
}

const std::vector<std::string> kWaitForReady{"Tray in ...", "Waiting drive ready ..."};

// The Laser test ejects only when a disc is in. Test 4 needs the tray open and test 5 needs it
// closed, and each moves it only if it is not so already. Flash stands for a test that ignores the
// tray. The last argument names each case in the test output, so the names must be unique and free
// of spaces.
INSTANTIATE_TEST_SUITE_P(
    Items, TrayPreparationTest,
    ::testing::Values(
        TrayCase{"LaserWithDisc", 0, 0, false, true, {"Tray out ..."}, {kEjectTray}, 4.0, 23},
        TrayCase{"LaserWithoutDisc", 0, 0, false, false, {}, {}, 4.0, 23},
        TrayCase{"TrayInClosed", 5, 4, false, true, {"Tray out ..."}, {kEjectTray}, 2.0, 13},
        TrayCase{"TrayInOpen", 5, 4, true, true, {}, {}, 2.0, 13},
        TrayCase{"TrayOutOpen", 4, 5, true, true, kWaitForReady, {kLoadTray}, 1.1, 9},
        TrayCase{"TrayOutClosed", 4, 5, false, true, {}, {}, 1.1, 9},
        TrayCase{"FlashLeavesTheTray", 3, 3, true, true, {}, {}, 4.0, 23}),
    [](const ::testing::TestParamInfo<TrayCase>& info) { return info.param.name; });

TEST_F(SelfTestRunTest, TrayOutPreparationWaitsForTheDriveAfterLoading) {
  model.trayOpen = true;
  TickOnly(4);
  SelfTestRun run(*device, view);
  ASSERT_EQ(run.Run(view.RecordWriter()), Outcome::Completed);

  // Load, then the readiness wait's TEST UNIT READY, then the test.
  int load = -1;
  // Stops at the first load, the one that prepares the item. The ending sends the same command
  // again as the last of the run.
  for (size_t i = 0; i < model.sent.size() && load < 0; ++i) {
    if (model.sent[i].cdb == kLoadTray) load = static_cast<int>(i);
  }
  ASSERT_GE(load, 0);
  ASSERT_LT(static_cast<size_t>(load) + 1, model.sent.size());
  // If the test were sent straight after the load, this byte would be 0xE6.
  EXPECT_EQ(model.sent[static_cast<size_t>(load) + 1].cdb[0], 0x00);
}

struct TrayFailure {
  const char* name;
  // Rows before this one must end up green, this one and those after it grey.
  int failingItem;
  bool trayOpen;
  bool ejectFails;
  bool loadFails;
  const char* error;
  const char* status;
  Outcome outcome;
  // The label left standing when the run ends, which tells the operator at which item it stopped.
  const char* caption;
  friend void PrintTo(const TrayFailure& c, std::ostream* os) { *os << c.name; }
};

class TrayFailureTest : public SelfTestRunTest,
                        public ::testing::WithParamInterface<TrayFailure> {};

TEST_P(TrayFailureTest, EndsTheRunWithoutARecordAndLoadsTheTray) {
  const TrayFailure& c = GetParam();
  TempDir dir;
  view.saveLog = true;
  view.logPath = dir.File("zelta.log");
  // With a disc in, the Laser item would eject the tray as well, and the eject failure would
  // strike at row 0 instead of row 5.
  model.disc = false;  // the Laser item leaves the tray alone
  model.trayOpen = c.trayOpen;
  model.ejectFails = c.ejectFails;
  model.loadFails = c.loadFails;
  SelfTestRun run(*device, view);

  EXPECT_EQ(run.Run(view.RecordWriter()), c.outcome);

  const int error = view.IndexOf(std::string("error ") + c.error);
  ASSERT_GE(error, 0);
  // One error box, then the status and the usual ending: the completion box does not follow.
  EXPECT_THAT(std::vector<std::string>(view.calls.begin() + error, view.calls.end()),
              ElementsAre(std::string("error ") + c.error, std::string("message ") + c.status,
                          "refresh", "marker cleared", "start on"));
  // Saving is ticked and the path is usable, so a missing file means that no record was attempted.
  EXPECT_FALSE(std::filesystem::exists(view.logPath));
  EXPECT_EQ(view.IndexOf(kCompleteBox), -1);
  EXPECT_TRUE(view.labelsVisible);
  EXPECT_EQ(view.caption, c.caption);
  // Items before the failing one ran; it and every later one stay grey.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(view.lamps[static_cast<size_t>(i)], i < c.failingItem ? 1 : 0) << i;
  }
  ASSERT_FALSE(model.sent.empty());
  // The load is sent even in the case where loading has just failed.
  EXPECT_EQ(model.sent.back().cdb, kLoadTray);
}

// Both start positions force the move that fails: Tray In needs an open tray and finds it closed,
// Tray Out needs a closed one and finds it open.
INSTANTIATE_TEST_SUITE_P(
    Failures, TrayFailureTest,
    ::testing::Values(TrayFailure{"EjectBeforeTrayIn", 5, false, true, false,
                                  "Error : Tray out failed ! Please check the drive again !",
                                  "Tray out failed !", Outcome::TrayOutFailed, "Tray In"},
                      TrayFailure{"LoadBeforeTrayOut", 4, true, false, true,
                                  "Error : Tray in failed ! Please check the drive again !",
                                  "Tray in failed !", Outcome::TrayInFailed, "Tray Out"}),
    [](const ::testing::TestParamInfo<TrayFailure>& info) { return info.param.name; });

TEST_F(SelfTestRunTest, UntickedItemBetweenTickedOnesIsVisitedButNotRun) {
  view.ticked = {true, false, true, false, false, false, false};
  SelfTestRun run(*device, view);

  EXPECT_EQ(run.Run(view.RecordWriter()), Outcome::Completed);

  // An item that was not run keeps 255, which differs from the 0 of a failed one. Its lamp stays
  // 0, where a failed one has -1.
  EXPECT_THAT(run.Results(), ElementsAre(1, 255, 1, 255, 255, 255, 255));
  EXPECT_THAT(view.lamps, ElementsAre(1, 0, 1, 0, 0, 0, 0));
  // The status is set for each of the seven rows, ticked or not.
  EXPECT_EQ(view.Count("message Start testing ..."), 7);
  // Beside item 1 the marker is moved and cleared, never shown, and the labels keep "Laser".
  const int at = view.IndexOf("marker top 51");
  ASSERT_GE(at, 0);
  EXPECT_THAT(
      std::vector<std::string>(view.calls.begin() + at, view.calls.begin() + at + 4),
      ElementsAre("marker top 51", "marker cleared", "message Start testing ...", "marker top 77"));
  EXPECT_EQ(SelfTestRequests().size(), 2u);
}

TEST_F(SelfTestRunTest, LogWriteFailureIsReportedBeforeTheCompletionBox) {
  // This Linux device opens normally and fails each write as if the disk were full.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  view.saveLog = true;
  view.logPath = "/dev/full";
  TickOnly(1);
  SelfTestRun run(*device, view);

  // A record that cannot be written does not change the outcome of the run.
  EXPECT_EQ(run.Run(view.RecordWriter()), Outcome::Completed);

  const int error = view.IndexOf("error Unable to write file !");
  ASSERT_GE(error, 0);
  EXPECT_EQ(view.IndexOf(kCompleteBox), error + 1);
}

// The caller hears of the outcome once, before the ending shows a box or loads the tray: what it
// keeps then survives a box that waits for the operator.
TEST_F(SelfTestRunTest, TheEndingIsToldOnceBeforeItsBoxesAndTrayLoad) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    Outcome outcome;
    const char* firstBox;  // the ending's first box, if any
  };
  const Case cases[] = {
      {"Completed", [] {}, Outcome::Completed, "info "},
      {"TrayOut", [this] { model.ejectFails = true; }, Outcome::TrayOutFailed, "error Error"},
      {"Stopped", [this] { view.stopWhen = [](const FakeRunView&) { return true; }; },
       Outcome::Stopped, nullptr},
      {"NothingTicked", [this] { view.ticked.fill(false); }, Outcome::NothingTicked,
       "error No test item selected !"},
  };
  for (const Case& c : cases) {
    // The new view no longer has the clock the fixture set, which is fine here because no times
    // are compared.
    view = FakeRunView{};
    model.ejectFails = false;
    // Comes before arrange(), so that the NothingTicked case can take the tick away again. Row 0
    // also lets the eject failure strike, as the Laser item ejects when a disc is in.
    TickOnly(0);
    c.arrange();
    SelfTestRun run(*device, view);
    std::vector<Outcome> told;
    std::size_t sentWhenTold = 0;
    std::size_t callsWhenTold = 0;
    // No record writer is passed; only the callback that hears the outcome is of interest.
    EXPECT_EQ(run.Run(nullptr,
                      [&](Outcome outcome) {
                        // Keeps the sizes of both lists at the moment of the call, to be compared
                        // later with where the box and the tray load ended up.
                        told.push_back(outcome);
                        sentWhenTold = model.sent.size();
                        callsWhenTold = view.calls.size();
                      }),
              c.outcome)
        << c.name;
    EXPECT_THAT(told, ElementsAre(c.outcome)) << c.name;
    if (c.firstBox != nullptr) {
      const auto box = std::find_if(view.calls.begin(), view.calls.end(), [&](const auto& call) {
        return call.rfind(c.firstBox, 0) == 0;
      });
      ASSERT_NE(box, view.calls.end()) << c.name;
      // With callsWhenTold calls already recorded, the next one gets that index: told after 10
      // calls, the box can be at index 10 at the earliest.
      EXPECT_LE(callsWhenTold, static_cast<std::size_t>(box - view.calls.begin())) << c.name;
    }
    // Past the item check the tray load is the ending's last command, sent after the caller's turn.
    if (c.outcome != Outcome::NothingTicked) {
      ASSERT_EQ(model.sent.back().cdb, kLoadTray) << c.name;
      EXPECT_EQ(sentWhenTold, model.sent.size() - 1) << c.name;
    }
    // Lets the next case start with an empty command list, so that back() and the size speak of
    // that case alone.
    model.Forget();
  }
}

// A stop request ends the run at the next check: no record, no completion box, tray loaded.
struct StopCase {
  const char* name;
  // Serves as the view's stop request. It looks at what the view has recorded so far, which pins
  // the stop to a point in the run instead of a time.
  std::function<bool(const FakeRunView&)> when;
  int selfTests;  // requests sent before the run ended
  std::vector<int> lamps;
  friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
};

class StopTest : public SelfTestRunTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopTest, EndsTheRunWithoutARecord) {
  const StopCase& c = GetParam();
  TempDir dir;
  view.saveLog = true;
  view.logPath = dir.File("zelta.log");
  view.stopWhen = c.when;
  SelfTestRun run(*device, view);

  EXPECT_EQ(run.Run(view.RecordWriter()), Outcome::Stopped);

  EXPECT_EQ(static_cast<int>(SelfTestRequests().size()), c.selfTests);
  EXPECT_THAT(view.lamps, ElementsAreArray(c.lamps));
  EXPECT_FALSE(std::filesystem::exists(view.logPath));
  EXPECT_EQ(view.IndexOf(kCompleteBox), -1);
  // A stopped run shows no box of its own and goes straight to the common ending.
  EXPECT_THAT(std::vector<std::string>(view.calls.end() - 3, view.calls.end()),
              ElementsAre("refresh", "marker cleared", "start on"));
  ASSERT_FALSE(model.sent.empty());
  EXPECT_EQ(model.sent.back().cdb, kLoadTray);
}

// The first wait of an item records shown, cleared, shown, so it accounts for two "marker shown"
// calls. The fourth therefore falls into the settle wait, before the first request, and the count
// of self-tests is still 0. In the last case two verdicts are in, so two requests went out and two
// lamps are green.
INSTANTIATE_TEST_SUITE_P(
    Points, StopTest,
    ::testing::Values(StopCase{"AfterTheFirstReadinessWait",
                               [](const FakeRunView&) { return true; },
                               0,
                               {0, 0, 0, 0, 0, 0, 0}},
                      StopCase{"DuringTheFirstSettleWait",
                               [](const FakeRunView& v) { return v.Count("marker shown") >= 4; },
                               0,
                               {0, 0, 0, 0, 0, 0, 0}},
                      StopCase{"AfterTheSecondVerdict",
                               [](const FakeRunView& v) { return v.Count("item 1 passed") > 0; },
                               2,
                               {1, 1, 0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// A drive taken out fails the exchange under way: the stop that follows gives it no verdict.
TEST_F(SelfTestRunTest, StopDuringAnExchangeGivesThatItemNoVerdict) {
  // Turns true as soon as the request for row 1 has gone out, while its exchange is still under
  // way. Row 0 has its verdict by then.
  view.stopWhen = [this](const FakeRunView&) { return SelfTestRequests().size() >= 2; };
  SelfTestRun run(*device, view);

  EXPECT_EQ(run.Run(), Outcome::Stopped);

  EXPECT_THAT(view.lamps, ElementsAre(1, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(run.Results()[1], 255);
  EXPECT_EQ(view.Count("item 1 passed") + view.Count("item 1 failed"), 0);
}

TEST_F(SelfTestRunTest, StopDuringAWaitEndsItWithinOneStep) {
  view.stopWhen = [](const FakeRunView& v) { return v.Count("marker shown") >= 2; };
  SelfTestRun run(*device, view);
  const double before = pc().Now();

  run.WaitAndBlink(4.0f);

  // The second "marker shown" is the third step (shown, cleared, shown), and no fourth step
  // follows it.
  EXPECT_EQ(run.BlinkCount(), 3);
  EXPECT_LT(pc().Now() - before, 0.7);
}

TEST_F(SelfTestRunTest, WaitAndBlinkShowsClearsShowsAndZeroTouchesNothing) {
  SelfTestRun run(*device, view);
  const double before = pc().Now();

  run.WaitAndBlink(0.5f);

  EXPECT_THAT(view.calls, ElementsAre("marker shown", "marker cleared", "marker shown"));
  EXPECT_EQ(run.BlinkCount(), 3);
  EXPECT_GE(pc().Now() - before, 0.5);
  EXPECT_LT(pc().Now() - before, 0.7);

  view.calls.clear();
  run.WaitAndBlink(0.0f);
  // A negative time counts like zero: no marker call, and the blink count of the wait before it is
  // reset from 3 to 0.
  run.WaitAndBlink(-1.0f);
  EXPECT_TRUE(view.calls.empty());
  EXPECT_EQ(run.BlinkCount(), 0);
}

TEST_F(SelfTestRunTest, WaitAndBlinkEndsWithoutAPerformanceCounter) {
  // The wait has to measure its time by other means here; one that relied on the counter alone
  // might not end.
  pc().SetNoCounter(true);
  SelfTestRun run(*device, view);
  const double before = pc().Now();

  run.WaitAndBlink(1.1f);

  // Odd steps show the marker and even ones clear it, so the six steps of 1.1 s leave it cleared.
  EXPECT_EQ(run.BlinkCount(), 6);
  EXPECT_GE(pc().Now() - before, 1.1);
  EXPECT_FALSE(view.markerShown);
}

}  // namespace
}  // namespace zelta::testing

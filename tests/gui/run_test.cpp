// The run behind Start, through the window.

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "drive/atapi_device.h"
#include "gui_fixture.h"
#include "views/qt/image_list.h"
#include "views/qt/se_skin_form.h"

namespace zelta::testing {
namespace {

// Runs the drive tests behind Start through the main window on a simulated PC and checks what the
// operator gets: lamps, boxes, message line, history, report and log file. cmdStartTestClick()
// returns only when the run and its boxes are over, so checks can follow it directly. Whatever has
// to happen during a run is queued beforehand with a zero-delay timer, which fires from the event
// processing inside the run. The fixture's dialogs object records the boxes, and a scenario is
// chosen before Start() builds the window.
constexpr char kComplete[] = "               Test Complete !                              ";

using RunTest = GuiTest;

TEST_F(RunTest, AllSevenPassing) {
  TfrmMain& frm = Start();
  frm.Logic().cmdStartTestClick();
  for (int n = 0; n < kItemCount; ++n) {
    EXPECT_EQ(Lamp(n, "Pass"), ImageList::kGreenLamp) << n;
    EXPECT_EQ(Lamp(n, "Fail"), ImageList::kGreyLamp) << n;
  }
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].kind, Dialogs::Kind::Information);
  EXPECT_EQ(dialogs.boxes[0].text, QLatin1String(kComplete));
  EXPECT_EQ(Message(), QStringLiteral("Ready !"));
  EXPECT_TRUE(Control<QPushButton>(QStringLiteral("cmdStartTest"))->isEnabled());
  EXPECT_TRUE(Control<QLabel>(QStringLiteral("lblItem"))->isHidden());
  EXPECT_EQ(GlyphShown(Control<QLabel>(QStringLiteral("imgRunFlag"))), -1);
  // The marker was left beside the last item.
  EXPECT_EQ(Control<QLabel>(QStringLiteral("imgRunFlag"))->y(), 181);
}

TEST_F(RunTest, FailedItemsLightTheirFailLampAndTheRunGoesOn) {
  UseScenario(R"({ "drives": [ { "letter": "E", "port": 1, "target": 1, "model": "kd4411r",
                                 "medium": true, "failing": [1, 6] } ] })");
  TfrmMain& frm = Start();
  frm.Logic().cmdStartTestClick();
  for (int n = 0; n < kItemCount; ++n) {
    // The scenario's "failing" numbers are the same zero-based item numbers the lamps use. For n =
    // 1 the Pass lamp stays grey and the Fail lamp turns red; for n = 2, which comes after a
    // failure, Pass is green, so a failed item does not stop the run.
    const bool fails = n == 1 || n == 6;
    EXPECT_EQ(Lamp(n, "Pass"), fails ? ImageList::kGreyLamp : ImageList::kGreenLamp) << n;
    EXPECT_EQ(Lamp(n, "Fail"), fails ? ImageList::kRedLamp : ImageList::kGreyLamp) << n;
  }
}

TEST_F(RunTest, RedLampSaysWhyAndEachRunIsKeptInTheHistory) {
  const ScopedGuiState state("zelta-gui-history");
  // Memory reports a failed test; Spindle Motor (the seventh request) is refused with 4/40/81.
  UseScenario(R"({ "drives": [ { "letter": "E", "port": 1, "target": 1, "model": "kd4411r",
                                 "medium": true, "failing": [1], "serial": "KB-7",
                                 "faults": [ { "opcode": "0xE6", "sub": 2, "occurrence": 7,
                                               "action": "sense", "sense": [4, "0x40", "0x81"] } ] } ] })");
  TfrmMain& frm = Start();
  frm.Logic().cmdStartTestClick();
  const auto fail = [this](int n) {
    return Control<QLabel>(QStringLiteral("imgItem%1Fail").arg(n));
  };
  EXPECT_EQ(fail(1)->toolTip(), QStringLiteral("The drive reported that the test failed."));
  // The scenario's sense values 4, 0x40, 0x81 turn up in hexadecimal without their prefix as
  // 4/40/81, and the third is also the component number in the sentence. Item 1 above was given no
  // sense values, so it gets the general wording.
  EXPECT_EQ(
      fail(6)->toolTip(),
      QStringLiteral("The drive reported diagnostic failure on component 81 (sense 4/40/81)."));
  EXPECT_EQ(fail(6)->accessibleDescription(),
            QStringLiteral("Spindle Motor failed. The drive reported diagnostic failure on "
                           "component 81 (sense 4/40/81)."));
  EXPECT_TRUE(fail(0)->toolTip().isEmpty());
  EXPECT_EQ(fail(0)->accessibleDescription(), QStringLiteral("Laser passed"));

  // The next run starts with grey lamps and no reasons, and adds a line of its own.
  frm.Logic().ResetResultImages();
  // Checked before the second run starts, since that run sets reasons again and would hide a tip
  // left over from the first.
  EXPECT_TRUE(fail(1)->toolTip().isEmpty());
  frm.Logic().cmdStartTestClick();
  const QList<QByteArray> lines = state.HistoryLines();
  ASSERT_EQ(lines.size(), 2);
  // parse() and at() throw on malformed text or a missing key, and GoogleTest reports the
  // exception as a failure of this test, so the lookups need no checks of their own.
  const nlohmann::json line = nlohmann::json::parse(lines[0].toStdString());
  EXPECT_EQ(line.at("drive").at("serial"), "KB-7");
  EXPECT_EQ(line.at("ended"), "completed");
  EXPECT_EQ(line.at("simulated"), true);
  EXPECT_EQ(line.at("items").at(6).at("reason").at("sense"), "4/40/81");

  // The window menu's "Save report..." beside "Re-read drives": both runs of this session.
  QAction* save = frm.Skin().SystemMenu()->findChild<QAction*>(QStringLiteral("mnuSaveReport"));
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->text(), QStringLiteral("Save report..."));
  const QString report = QDir::temp().filePath(QStringLiteral("zelta-gui-session-report.html"));
  dialogs.saveAnswers = {report};
  save->trigger();
  ASSERT_EQ(dialogs.saveRequests.size(), 1u);
  EXPECT_EQ(dialogs.saveRequests[0].filter,
            QStringLiteral("HTML report|*.html|PDF certificates|*.pdf"));
  QFile written(report);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray page = written.readAll();
  EXPECT_TRUE(page.contains("<dt>Drive runs</dt><dd>2</dd>"));
  EXPECT_TRUE(page.contains("diagnostic failure on component 81"));
  written.remove();
}

// A tray that will not open ends the run at its first item. Unlike after a completed run, the item
// label and its hint stay visible to show where it stopped, and Start is enabled again for another
// try.
TEST_F(RunTest, TrayFailureLeavesTheItemNamedAndShowsTheError) {
  UseScenario(R"({ "drives": [ { "letter": "E", "port": 1, "target": 1, "model": "kd4411r",
                                 "medium": true, "jammed": "eject" } ] })");
  TfrmMain& frm = Start();
  frm.Logic().cmdStartTestClick();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].text,
            QStringLiteral("Error : Tray out failed ! Please check the drive again !"));
  EXPECT_EQ(Message(), QStringLiteral("Tray out failed !"));
  EXPECT_FALSE(Control<QLabel>(QStringLiteral("lblItem"))->isHidden());
  EXPECT_EQ(Control<QLabel>(QStringLiteral("lblItem"))->text(), QStringLiteral("Laser"));
  EXPECT_EQ(Control<QLabel>(QStringLiteral("lblItemHint"))->text(),
            QStringLiteral("Check laser function"));
  EXPECT_TRUE(Control<QPushButton>(QStringLiteral("cmdStartTest"))->isEnabled());
}

TEST_F(RunTest, ExitAndCloseDuringTheRunWaitForItsEnd) {
  TfrmMain& frm = Start();
  frm.show();
  // Starts as true so that the test also fails if the timer below never fires.
  bool closedDuringRun = true;
  int sessionsSeen = 0;
  // Exit is pressed while the first item settles; the window's close button a moment later.
  auto* exit = Control<QPushButton>(QStringLiteral("cmdExit"));
  QTimer::singleShot(0, &frm, [&] {
    QTest::mouseClick(exit, Qt::LeftButton);
    // close() returns false when the window ignores the close event; the wish to leave is carried
    // out once the run is over.
    EXPECT_FALSE(frm.close());
    closedDuringRun = !frm.isVisible();
    // Exit says that the program ends with the run.
    EXPECT_FALSE(exit->isEnabled());
    EXPECT_EQ(exit->toolTip(), QLatin1String(kExitAfterRunHint));
  });
  // Called for each box. Device() is still set when the completion box appears, so the session
  // outlives the request to exit; with one box the sum is 1, and the window is hidden only
  // afterwards.
  dialogs.onMessage = [&](const FakeDialogs::Box&) {
    sessionsSeen += frm.Logic().Device() != nullptr ? 1 : 0;
    EXPECT_TRUE(frm.isVisible());
  };
  frm.Logic().cmdStartTestClick();
  EXPECT_FALSE(closedDuringRun);
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].text, QLatin1String(kComplete));
  EXPECT_EQ(sessionsSeen, 1);
  EXPECT_FALSE(frm.isVisible());
}

TEST_F(RunTest, DriveListDoesNotActDuringTheRun) {
  TfrmMain& frm = Start();
  auto* list = Control<QComboBox>(QStringLiteral("cboDrives"));
  QTimer::singleShot(0, &frm, [&] {
    list->setCurrentIndex(0);
    // setCurrentIndex() from code does not emit activated(), the signal of a choice made by the
    // user, so it is sent by hand.
    emit list->activated(0);
  });
  frm.Logic().cmdStartTestClick();
  // Both the session and the list must be at entry 1, the drive the run began with; the list was
  // moved to 0 in the meantime and has to be put back.
  EXPECT_EQ(frm.Logic().Device()->CurrentDriveIndex(), 1);
  EXPECT_EQ(list->currentIndex(), 1);
  for (int n = 0; n < kItemCount; ++n) EXPECT_EQ(Lamp(n, "Pass"), ImageList::kGreenLamp) << n;
}

// A simulated PC with one piece of advice to give. TakeCommandRefusalAdvice() hands the text out
// and leaves an empty string behind, so the second run has nothing to report and adds only its
// completion box.
class RefusingPc : public sim::SimPc {
 public:
  std::string TakeCommandRefusalAdvice() override { return std::exchange(advice_, std::string()); }

 private:
  std::string advice_ = "Allow the vendor commands.";
};

TEST_F(RunTest, AdviceAboutRefusedCommandsIsShownOnceAfterTheRun) {
  auto pc = std::make_unique<RefusingPc>();
  pc->AddDevice(Device('E', 1, std::make_shared<sim::FirmwareDrive>(Firmware("kd4411r"))));
  UsePc(std::move(pc));
  TfrmMain& frm = Start();
  frm.Logic().cmdStartTestClick();
  ASSERT_EQ(dialogs.boxes.size(), 2u);
  EXPECT_EQ(dialogs.boxes[1].kind, Dialogs::Kind::Warning);
  EXPECT_EQ(dialogs.boxes[1].text, QStringLiteral("Allow the vendor commands."));
  frm.Logic().cmdStartTestClick();
  EXPECT_EQ(dialogs.boxes.size(), 3u);
}

TEST_F(RunTest, LogFileChosenDuringTheRunIsUsedByIt) {
  const QString path = QDir::temp().filePath(QStringLiteral("zelta-gui-during-run.log"));
  // A file left by an earlier run could already hold the expected line and let the test pass
  // without any writing.
  QFile::remove(path);
  TfrmMain& frm = Start();
  dialogs.fileAnswers = {path};
  QTimer::singleShot(0, &frm, [&] { frm.Logic().cmdSelectLogDirClick(); });
  frm.Logic().cmdStartTestClick();
  // Opened in binary mode so that the \r\n pairs reach the search unchanged on every platform.
  std::ifstream file(path.toStdString(), std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  EXPECT_NE(bytes.str().find("PASS PASS PASS PASS PASS PASS PASS \r\n\r\n"), std::string::npos);
  QFile::remove(path);
}

}  // namespace
}  // namespace zelta::testing

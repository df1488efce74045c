// Start-up: the splash, the drive search, the refusals, the drive list, the stored log path.

#include "app/startup.h"

#include <QFontInfo>
#include <stdexcept>

#include "drive/atapi_device.h"
#include "drive/command_trace.h"
#include "gui_fixture.h"
#include "util/os_info.h"
#include "views/qt/image_list.h"
#include "views/qt/se_skin_form.h"
#include "views/qt/tfrm_splash.h"

namespace zelta::testing {
namespace {

// Checks what happens between building the window and its being ready: drives are searched for
// while the splash names them, a supported one is selected, the item boxes and the log path are
// filled in, or an error box refuses the start. A test that needs other drives sets a scenario or
// a SimPc subclass before Start(), which goes through the whole start-up before it returns. A
// refused start still returns a window, and StartupFailed() tells the two outcomes apart. Splash
// pauses are measured on the simulated PC's clock.
constexpr char kTwoOthers[] = R"({
  "drives": [ { "letter": "D", "port": 1, "target": 0, "model": "cdrom" },
              { "letter": "F", "port": 1, "target": 2, "model": "dvd-writer" } ] })";

using StartupTest = GuiTest;

TEST_F(StartupTest, SupportedDriveAmongOthersIsListedInTableOrderAndSelected) {
  TfrmMain& frm = Start();
  ASSERT_FALSE(frm.Logic().StartupFailed());
  EXPECT_EQ(frm.windowTitle(), QStringLiteral("ZELTA v1.0.8 "));
  EXPECT_TRUE(dialogs.boxes.empty());

  auto* list = Control<QComboBox>(QStringLiteral("cboDrives"));
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->itemText(0),
            QStringLiteral(" 1-0-0-0 D:MERIDAQ DVD-ROM MD-1648  ") +
                QString::fromLatin1(frm.Logic().Device()->GetDriveInfo(0)->productRevision));
  EXPECT_TRUE(list->itemText(1).startsWith(QStringLiteral(" 1-0-1-0 E:KALDOR  CD-RW  KD4411R   ")));
  EXPECT_EQ(list->currentIndex(), 1);
  EXPECT_EQ(frm.Logic().Device()->CurrentDriveIndex(), 1);
  // The entries are lined up by padding with blanks, which only works in a fixed-pitch font.
  EXPECT_TRUE(QFontInfo(list->font()).fixedPitch());

  // The end of start-up: all seven offered, the folder icon, the item labels hidden, no splash.
  for (int n = 0; n < kItemCount; ++n) EXPECT_TRUE(ItemBox(n)->isChecked()) << n;
  EXPECT_TRUE(Control<QPushButton>(QStringLiteral("cmdStartTest"))->isEnabled());
  EXPECT_EQ(Message(), QStringLiteral("Ready !"));
  EXPECT_EQ(GlyphShown(Control<QLabel>(QStringLiteral("Image1"))), ImageList::kOpenFolder);
  EXPECT_TRUE(Control<QLabel>(QStringLiteral("lblItem"))->isHidden());
  EXPECT_TRUE(Control<QLabel>(QStringLiteral("lblItemHint"))->isHidden());
  EXPECT_EQ(frm.Splash(), nullptr);
  EXPECT_EQ(frm.findChild<TfrmSplash*>(), nullptr);
}

TEST_F(StartupTest, SupportedDriveStaysOnTheSplashLongerThanOthers) {
  // Default scenario: a DVD-ROM (300 ms) and the KALDOR (3000 + 300 ms), on the virtual clock.
  const double before = pc().Now();
  Start();
  // 0.3 s for the first drive and 3.0 + 0.3 s for the supported one make 3.6 s. Only a lower bound
  // is checked, so other work may also move the clock.
  EXPECT_GE(pc().Now() - before, 3.6);
  EXPECT_FALSE(window().Logic().StartupFailed());
}

// Counts the configuration queries sent to drives, told by the opcode in the first byte of the
// command block; other commands pass without effect.
class CountingObserver : public CommandObserver {
 public:
  void CommandSent(const AtapiDevice&, const std::uint8_t cdb[12], TransferDirection, std::uint32_t,
                   bool, const CommandResult&, const std::uint8_t*) override {
    if (cdb[0] == sim::kOpGetConfiguration) ++configurationQueries;
  }
  int configurationQueries = 0;
};

// The capability query runs twice during start-up, and a trace sees both.
TEST_F(StartupTest, TraceWatchesTheSessionFromItsCreation) {
  CountingObserver trace;
  {
    // Built here instead of through Start() so that the observer can be handed to the constructor,
    // before any command is sent. The inner scope makes the window go before trace, whose address
    // it was given.
    TfrmMain frm(&dialogs, &trace);
    EXPECT_EQ(frm.Logic().Device()->CurrentDriveIndex(), 1);
  }
  EXPECT_EQ(trace.configurationQueries, 2);
}

TEST_F(StartupTest, NoDriveIsRefusedInMaroon) {
  // Only a letter for a fixed disk, so the search itself works but finds no drive to list.
  UseScenario(R"({ "letters": { "C": "fixed" } })");
  TfrmMain& frm = Start();
  EXPECT_TRUE(frm.Logic().StartupFailed());
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].kind, Dialogs::Kind::Error);
  EXPECT_EQ(dialogs.boxes[0].text, QString::fromLatin1(kNoDriveMessage));
  EXPECT_EQ(dialogs.boxes[0].colour, QColor(128, 0, 0));
  // The splash stays until the program ends; the window never became usable.
  EXPECT_NE(frm.Splash(), nullptr);
  EXPECT_FALSE(frm.isVisible());
  EXPECT_EQ(Control<QComboBox>(QStringLiteral("cboDrives"))->count(), 0);
  // Its skin is off: no frame, no caption, no effects.
  EXPECT_FALSE(frm.Skin().SkinActive());
  EXPECT_FALSE(frm.Skin().Effects());
  EXPECT_TRUE(frm.Skin().FrameMargins().isNull());
}

// A simulated PC with no devices that offers advice on drive access; the refusal then gets a line
// break and this text after its usual wording.
class AdvisingPc : public sim::SimPc {
 public:
  std::string DriveAccessAdvice() const override { return "Add yourself to the cdrom group."; }
};

TEST_F(StartupTest, NoDriveMessageCarriesTheBackendsAdvice) {
  UsePc(std::make_unique<AdvisingPc>());
  Start();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].text, QString::fromLatin1(kNoDriveMessage) +
                                       QStringLiteral("\nAdd yourself to the cdrom group."));
}

// Fails with an exception while the drive letters are being listed, which happens as the session
// is created.
class ThrowingPc : public sim::SimPc {
 public:
  std::uint32_t GetLogicalDriveStringsA(std::uint32_t, char*) override {
    throw std::runtime_error("drive letters unavailable");
  }
};

TEST_F(StartupTest, SessionThatThrowsCountsAsNoDrive) {
  auto pc = std::make_unique<ThrowingPc>();
  // A supported drive is attached, so the refusal can only come from the exception and not from an
  // empty PC. The throw leaves no session behind, hence the null Device().
  pc->AddDevice(Device('E', 1, std::make_shared<sim::FirmwareDrive>(Firmware("kd4411r"))));
  UsePc(std::move(pc));
  TfrmMain& frm = Start();
  EXPECT_TRUE(frm.Logic().StartupFailed());
  EXPECT_EQ(frm.Logic().Device(), nullptr);
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].text, QString::fromLatin1(kNoDriveMessage));
}

TEST_F(StartupTest, OnlyUnsupportedDrivesAreShownInGrayThenRefused) {
  UseScenario(kTwoOthers);
  const double before = pc().Now();
  TfrmMain& frm = Start();
  EXPECT_TRUE(frm.Logic().StartupFailed());
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].text, QString::fromLatin1(kUnsupportedDriveMessage));
  EXPECT_EQ(dialogs.boxes[0].colour, QColor(128, 0, 0));
  // Each drive 300 ms, none 3000 ms.
  EXPECT_GE(pc().Now() - before, 0.6);
  // A drive wrongly taken as supported would add 3.0 s and break this upper bound.
  EXPECT_LT(pc().Now() - before, 3.0);
  ASSERT_NE(frm.Splash(), nullptr);
  const QLabel* status = frm.Splash()->lblCurStatus();
  // The splash still names the last drive looked at, F, without the "Found : " prefix that a
  // supported one gets.
  EXPECT_EQ(status->text(), QStringLiteral("VELMONT DVD-RW VDR-1620 "));
  EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(Qt::gray));
}

TEST_F(StartupTest, SplashShowsTheSupportedDriveInBlue) {
  UseScenario(kTwoOthers);
  TfrmMain& frm = Start();
  // The start-up is made to fail on purpose: the splash is gone after a successful one, but here
  // it stays, so OnDriveFound() can be called by hand and its label read.
  ASSERT_NE(frm.Splash(), nullptr);
  const double before = pc().Now();
  frm.Logic().OnDriveFound("KALDOR  CD-RW  KD4411R  ");
  const QLabel* status = frm.Splash()->lblCurStatus();
  EXPECT_EQ(status->text(), QStringLiteral("Found : KALDOR  CD-RW  KD4411R  "));
  EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(Qt::blue));
  EXPECT_GE(pc().Now() - before, 3.3);

  // Letter case counts; a short identification is right-aligned in 24 columns.
  frm.Logic().OnDriveFound("kaldor  CD-RW  KD4411R  ");
  EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(Qt::gray));
  frm.Logic().OnDriveFound("SHORT");
  // 24 columns less the 5 letters of SHORT leave 19 blanks in front.
  EXPECT_EQ(status->text(), QString(19, QLatin1Char(' ')) + QStringLiteral("SHORT"));
}

TEST_F(StartupTest, SplashDesign) {
  QWidget owner;
  TfrmSplash splash(&owner);
  EXPECT_EQ(splash.size(), QSize(319, 129));
  EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
  const QLabel* status = splash.lblCurStatus();
  EXPECT_EQ(status->text(), QStringLiteral("Launching ..."));
  EXPECT_EQ(status->pos(), QPoint(16, 88));
  EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(Qt::blue));
  EXPECT_TRUE(status->font().bold());
  const auto* version = splash.findChild<QLabel*>(QStringLiteral("lblVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->text(), QStringLiteral("v1.0.8"));
  EXPECT_EQ(version->pos(), QPoint(232, 60));
  EXPECT_EQ(version->palette().color(QPalette::WindowText), QColor(0, 128, 0));
  const auto* picture = splash.findChild<QLabel*>(QStringLiteral("imgSplash"));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->pixmap().deviceIndependentSize().toSize(), QSize(320, 129));
}

TEST_F(StartupTest, TwoSupportedDrivesSelectTheLaterOne) {
  UseScenario(R"({ "drives": [
      { "letter": "D", "port": 1, "target": 0, "model": "kd4411r", "offered": [0] },
      { "letter": "E", "port": 1, "target": 1, "model": "cdrom" },
      { "letter": "F", "port": 1, "target": 2, "model": "kd4411r", "offered": [1, 2] } ] })");
  TfrmMain& frm = Start();
  ASSERT_FALSE(frm.Logic().StartupFailed());
  EXPECT_EQ(Control<QComboBox>(QStringLiteral("cboDrives"))->currentIndex(), 2);
  EXPECT_EQ(frm.Logic().Device()->CurrentDriveIndex(), 2);
  // The two supported drives offer different items, 0 for D and 1 and 2 for F, so the ticks show
  // that the boxes were filled from the selected drive and not from the first one found.
  EXPECT_FALSE(ItemBox(0)->isChecked());
  EXPECT_TRUE(ItemBox(1)->isChecked());
  EXPECT_TRUE(ItemBox(2)->isChecked());
}

TEST_F(StartupTest, DriveThatNeverAnsweredIsListedBlank) {
  UseScenario(R"({ "drives": [
      { "letter": "D", "port": 1, "target": 0, "model": "mute" },
      { "letter": "E", "port": 1, "target": 1, "model": "kd4411r" } ] })");
  Start();
  auto* list = Control<QComboBox>(QStringLiteral("cboDrives"));
  ASSERT_EQ(list->count(), 2);
  // Port 1 and target 0 give the 1-0-0-0 in front. The 24-column identification and 4-column
  // revision are blank but keep their width, so 24 + 1 + 4 = 29 spaces follow the colon.
  EXPECT_EQ(list->itemText(0), QStringLiteral(" 1-0-0-0 D:") + QString(24, QLatin1Char(' ')) +
                                   QStringLiteral(" ") + QString(4, QLatin1Char(' ')));
  EXPECT_EQ(list->currentIndex(), 1);
}

struct LogPathCase {
  const char* name;
  const char* registry;  // the scenario's registry object, or null for none
  bool ticked;
  std::string logPath;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of LogPathCase; without it, failures would print the struct's raw bytes.
void PrintTo(const LogPathCase& c, std::ostream* os) {
  *os << c.name;
}

class StoredLogPathTest : public GuiTest, public ::testing::WithParamInterface<LogPathCase> {};

TEST_P(StoredLogPathTest, IsReadAndTrimmed) {
  const LogPathCase& c = GetParam();
  std::string json =
      R"({ "drives": [ { "letter": "E", "port": 1, "target": 1, "model": "kd4411r" } ])";
  // The JSON object is left open above and closed only in the UseScenario() call, so the registry
  // part can be put in between. A null pointer leaves the key out altogether.
  if (c.registry != nullptr) json += std::string(R"(, "registry": )") + c.registry;
  UseScenario(json + "}");
  TfrmMain& frm = Start();
  EXPECT_EQ(Control<QCheckBox>(QStringLiteral("chkSaveLog"))->isChecked(), c.ticked);
  EXPECT_EQ(frm.Logic().LogPath(), c.logPath);
}

// The raw strings keep their backslashes, so \t, \r and \n reach the JSON parser as escapes and
// become the real white space to be trimmed. The last argument turns the name field into the
// test's name, so names have to be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredLogPathTest,
    // A scenario's path names a real file all the same: taken, but Save Log is the operator's.
    ::testing::Values(LogPathCase{"Absent", nullptr, false, ""},
                      LogPathCase{"Trimmed", R"({ "LOG_PATH": " \t/var/log/zelta.log \r\n" })",
                                  false, "/var/log/zelta.log"},
                      LogPathCase{"Blank", R"({ "LOG_PATH": "   " })", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelta::testing

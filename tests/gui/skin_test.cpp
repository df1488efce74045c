// The window's own frame, its themed box, and how it is reached by keyboard and screen reader.

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <vector>

#include "gui_fixture.h"
#include "views/qt/qt_dialogs.h"
#include "views/qt/se_skin_form.h"
#include "views/qt/te_msg.h"
#include "views/qt/tfrm_splash.h"
#include "views/qt/theme.h"

namespace zelta::testing {
namespace {

// Exercises the frame the window draws for itself, the message box in the same skin, and their use
// by keyboard and screen reader. The SkinTest cases work on the fixture's main window. The others
// build boxes directly or open the real modal dialogs; as such a call blocks, a zero-delay timer
// is queued first to find the active modal widget, check it and answer it. FakeArea takes the
// place of the desktop's tray: it records what it was asked to show and keeps the restore callback
// for a test to call.
class FakeArea : public NotificationArea {
 public:
  bool Available() const override { return available; }
  void Show(const QIcon& icon, const QString& toolTip, std::function<void()> restore) override {
    shown = !icon.isNull();
    tip = toolTip;
    activate = std::move(restore);
  }
  void Hide() override {
    shown = false;
    activate = nullptr;
  }

  bool available = true;
  bool shown = false;
  QString tip;
  std::function<void()> activate;
};

class SkinTest : public GuiTest {
 protected:
  // Effects are set before the window is shown. With false, size and visibility change at once and
  // can be checked directly; with true they are animated and the test has to poll with QTRY_.
  // EXPECT is used because ASSERT cannot leave a function that returns a value.
  TfrmMain& StartShown(bool effects) {
    TfrmMain& frm = Start();
    frm.Skin().SetEffects(effects);
    frm.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&frm));
    return frm;
  }
  QToolButton* Button(SeSkinForm::Button which) { return window().Skin().CaptionButton(which); }
  QRect Panel() const { return Control<QWidget>(QStringLiteral("TePanel1"))->geometry(); }
};

using Skin = SeSkinForm;

TEST_F(SkinTest, OwnFrameGivesTheDesignsPanelWithWholeButtons) {
  TfrmMain& frm = StartShown(false);
  // Frameless: no desktop frame is added, whatever the desktop, so the outer size is the skin's.
  EXPECT_TRUE(frm.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(frm.frameGeometry().size(), frm.size());
  // The outer size is the design's 490 x 280 plus the skin's margins, and the client area is the
  // window less the same margins, so the client keeps exactly 490 x 280 whatever the margins are.
  EXPECT_EQ(frm.size(), QSize(490, 280).grownBy(frm.Skin().FrameMargins()));
  EXPECT_EQ(Control<QWidget>(QStringLiteral("frmMainClient"))->geometry(),
            frm.rect().marginsRemoved(frm.Skin().FrameMargins()));
  EXPECT_EQ(Panel().size(), QSize(481, 241));
  // A button's geometry() is relative to its parent, so the panel's rectangle is moved to the
  // origin before the two are compared.
  const QRect panelArea(QPoint(0, 0), Panel().size());
  for (const char* name : {"cmdStartTest", "cmdExit"}) {
    EXPECT_TRUE(panelArea.contains(Control<QWidget>(QLatin1String(name))->geometry())) << name;
  }
  EXPECT_EQ(Control<QLabel>(QStringLiteral("SeSkinTitle"))->text(),
            QStringLiteral("ZELTA v1.0.8 "));

  // Maximised and back: the same arithmetic, and the design's panel again.
  const QRect normal = frm.geometry();
  Button(Skin::kMaximise)->click();
  EXPECT_EQ(frm.geometry(), frm.screen()->availableGeometry());
  EXPECT_EQ(Panel().width(), frm.width() - 20);
  EXPECT_EQ(Button(Skin::kMaximise)->accessibleName(), QStringLiteral("Restore"));
  Button(Skin::kMaximise)->click();
  EXPECT_EQ(frm.geometry(), normal);
  EXPECT_EQ(Panel().size(), QSize(481, 241));
}

TEST_F(SkinTest, RollsUpToItsCaptionAndBackAnimated) {
  TfrmMain& frm = StartShown(true);
  auto* client = Control<QWidget>(QStringLiteral("frmMainClient"));
  const QSize before = frm.size();
  const QRect panel = Panel();

  Button(Skin::kRollUp)->click();
  // The state flips with the click while the height is still being animated, so the flag is
  // checked at once and the height is polled. Fully rolled up, only the top and bottom borders are
  // left and the client area is hidden.
  EXPECT_TRUE(frm.Skin().RolledUp());
  QTRY_COMPARE(frm.height(), Skin::kBorderTop + Skin::kBorderBottom);
  EXPECT_EQ(frm.width(), before.width());
  EXPECT_FALSE(client->isVisible());
  EXPECT_TRUE(Button(Skin::kClose)->isVisible());
  EXPECT_EQ(Button(Skin::kRollUp)->accessibleName(), QStringLiteral("Roll down"));

  Button(Skin::kRollUp)->click();
  QTRY_COMPARE(frm.size(), before);
  QTRY_VERIFY(client->isVisible());
  EXPECT_FALSE(frm.Skin().RolledUp());
  EXPECT_EQ(Panel(), panel);

  // The window menu offers the same, with the Windows window's entries and words, opened by its
  // button and by Alt+- (Alt+Space stays with a window manager); what cannot be done now is
  // greyed. The caption's close button fades the window out.
  QMenu* menu = frm.Skin().SystemMenu();
  for (const auto& open : std::vector<std::function<void()>>{
           [&] { Button(Skin::kSystemMenu)->click(); },
           [&] { QTest::keyClick(&frm, Qt::Key_Minus, Qt::AltModifier); }}) {
    open();
    QTRY_VERIFY(menu->isVisible());
    QStringList entries;
    QStringList greyed;
    for (const QAction* action : menu->actions()) {
      if (!action->isVisible() || action->isSeparator()) continue;
      entries << action->text();
      if (!action->isEnabled()) greyed << action->text();
    }
    EXPECT_EQ(entries,
              (QStringList{"Re-read drives", "Save report...", "&Restore", "Mi&nimize", "Ma&ximize",
                           "R&oll up / down", "To the &notification area", "&Close"}));
    // The window is at its normal size here, so there is nothing to restore, while minimising and
    // maximising are possible.
    EXPECT_TRUE(greyed.contains(QStringLiteral("&Restore"))) << greyed.join(',').toStdString();
    EXPECT_FALSE(greyed.contains(QStringLiteral("Mi&nimize")) ||
                 greyed.contains(QStringLiteral("Ma&ximize")));
    // Closed and waited for, since a menu still open from this round would satisfy the next
    // round's visibility check without being opened.
    menu->close();
    QTRY_VERIFY(!menu->isVisible());
  }
  Button(Skin::kClose)->click();
  EXPECT_TRUE(frm.Skin().FadingOut());
  QTRY_VERIFY(!frm.isVisible());
}

TEST_F(SkinTest, NotificationAreaHidesTheWindowAndItsIconBringsItBack) {
  TfrmMain& frm = StartShown(false);
  FakeArea area;
  frm.Skin().SetNotificationArea(&area);
  ASSERT_TRUE(Button(Skin::kTray)->isEnabled());
  Button(Skin::kTray)->click();
  EXPECT_FALSE(frm.isVisible());
  EXPECT_TRUE(area.shown);
  EXPECT_EQ(area.tip, frm.windowTitle());
  ASSERT_TRUE(area.activate);
  area.activate();
  EXPECT_TRUE(frm.isVisible());
  EXPECT_FALSE(area.shown);
  EXPECT_FALSE(frm.Skin().InNotificationArea());

  // Without a tray the window stays reachable and the button says why it does nothing.
  area.available = false;
  // FakeArea sends no notice when its flag changes; setting the same area again makes the skin ask
  // Available() once more and update the button.
  frm.Skin().SetNotificationArea(&area);
  EXPECT_FALSE(Button(Skin::kTray)->isEnabled());
  EXPECT_TRUE(Button(Skin::kTray)
                  ->accessibleDescription()
                  .contains(QStringLiteral("no notification area")));
  // Called directly because a disabled button ignores clicks: the method itself must also refuse
  // when there is no tray, or the window would vanish with no icon to bring it back.
  frm.Skin().SendToNotificationArea();
  EXPECT_TRUE(frm.isVisible());
  EXPECT_FALSE(area.shown);
  // The skin was given the address of a local object, so the window is closed before area goes out
  // of scope.
  CloseWindow();
}

TEST(TeMsgTest, ThemedBoxShowsTheTextWithOneOkAndIsAnsweredByIt) {
  const QString text = QStringLiteral(
      "No Drive Detected!\n\nPlease verify the power and IDE connections to drive and make sure "
      "IDE settings in BIOS are correct.\n");
  const QColor maroon(128, 0, 0);
  TeMsg box(nullptr, Dialogs::Kind::Error, text, maroon);
  EXPECT_EQ(box.windowTitle(), QStringLiteral("Error"));
  EXPECT_EQ(box.MessageLabel()->text(), text);
  const QList<QPushButton*> buttons = box.findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons[0]->text(), QStringLiteral("OK"));
  QStringList caption;
  // The caption's buttons are QToolButtons and the answers QPushButtons, so the two searches do
  // not mix. A box has no roll up, tray, minimise or maximise button, and its menu offers Close
  // alone to match.
  for (const QToolButton* button : box.findChildren<QToolButton*>())
    caption << button->objectName();
  EXPECT_EQ(caption, (QStringList{"btnSystemMenu", "btnClose"}));
  QStringList menu;
  for (const QAction* action : box.Skin()->SystemMenu()->actions()) {
    if (!action->isSeparator()) menu << action->text();
  }
  EXPECT_EQ(menu, QStringList{"&Close"});
  // Not resizable: one size only.
  EXPECT_EQ(box.minimumSize(), box.maximumSize());
  const QFont font = box.MessageLabel()->font();
  EXPECT_TRUE(font.bold());
  EXPECT_EQ(font.pointSize(), 8);
  // The expected family comes from ResolveFamily(), not from the literal name, so the test follows
  // whatever family is chosen on this machine.
  EXPECT_EQ(font.family(), theme::ResolveFamily(QStringLiteral("Tahoma")));

  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  EXPECT_EQ(box.MessageLabel()->palette().color(QPalette::WindowText), maroon);
  const QPoint off = box.geometry().center() - box.screen()->availableGeometry().center();
  EXPECT_LE(off.manhattanLength(), 2);
  box.hide();

  // Through the real dialogs: the box is modal and returns on OK, and on its close button.
  for (const char* answer : {"TeMsgOk", "btnClose"}) {
    bool answered = false;
    // Queued before Message() is called, because that call does not return until the box is
    // answered. A failed ASSERT leaves only the lambda, and answered staying false then shows that
    // the box was not dealt with.
    QTimer::singleShot(0, [&] {
      auto* open = qobject_cast<TeMsg*>(QApplication::activeModalWidget());
      ASSERT_NE(open, nullptr);
      EXPECT_EQ(open->MessageLabel()->text(), QStringLiteral("Test"));
      open->findChild<QAbstractButton*>(QLatin1String(answer))->click();
      answered = true;
    });
    QtDialogs().Message(nullptr, Dialogs::Kind::Information, QStringLiteral("Test"), Qt::black);
    EXPECT_TRUE(answered) << answer;
  }
}

TEST(TeMsgTest, QuestionIsAskedInTheSameBoxWithYesAndNo) {
  // Yes answers yes; No, Escape and the close button answer no.
  const struct {
    const char* press;  // a button's name, or empty for Escape
    bool answer;
  } cases[] = {{"TeMsgYes", true}, {"TeMsgNo", false}, {"btnClose", false}, {"", false}};
  for (const auto& c : cases) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<TeMsg*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->windowTitle(), QStringLiteral("Confirm"));
      QStringList labels;
      for (const QPushButton* button : box->findChildren<QPushButton*>()) labels << button->text();
      EXPECT_EQ(labels, (QStringList{"&Yes", "&No"}));
      if (*c.press != '\0') {
        box->findChild<QAbstractButton*>(QLatin1String(c.press))->click();
      } else {
        QTest::keyClick(box, Qt::Key_Escape);
      }
      seen = true;
    });
    EXPECT_EQ(QtDialogs().Question(nullptr, QStringLiteral("x.log\nCreate the file?")), c.answer)
        << c.press;
    EXPECT_TRUE(seen);
  }
}

TEST(TeMsgTest, StaysAboveTheSplashAndCoversIt) {
  QWidget owner;
  {
    // With no splash on the screen the box is an ordinary window and lower than 129, the splash's
    // height; the scope destroys it before the splash appears.
    TeMsg alone(nullptr, Dialogs::Kind::Error, QStringLiteral("x"), Qt::black);
    EXPECT_FALSE(alone.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_LT(alone.height(), 129);
  }
  TfrmSplash splash(&owner);
  splash.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
  // The box is given no parent and is built after the splash is up. Its flags are checked before
  // show(), so staying on top is already settled in the constructor.
  TeMsg box(nullptr, Dialogs::Kind::Error, QStringLiteral("x"), Qt::black);
  EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
  // Both stand in the middle of the screen (a pixel either way): no sliver of the splash shows
  // around the box.
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  // One less than the cover margin, to allow for the pixel by which two centred windows can
  // differ: the splash grown by this much on each side must still lie inside the box.
  const int margin = SeSkinForm::kCoverMargin - 1;
  EXPECT_TRUE(box.frameGeometry().contains(
      splash.frameGeometry().marginsAdded({margin, margin, margin, margin})));
}

TEST_F(SkinTest, LampsAndMarkerSayWhatTheyShow) {
  UseScenario(R"({ "drives": [ { "letter": "E", "port": 1, "target": 1, "model": "kd4411r",
                                 "medium": true, "failing": [1] } ] })");
  TfrmMain& frm = Start();
  auto lamp = [&](int n, const char* which) {
    return Control<QLabel>(QStringLiteral("imgItem%1%2").arg(n).arg(QLatin1String(which)));
  };
  EXPECT_EQ(lamp(0, "Pass")->accessibleName(), QStringLiteral("Laser Pass lamp: unlit"));
  EXPECT_EQ(lamp(0, "Fail")->accessibleDescription(), QStringLiteral("Laser has not run"));
  auto* marker = Control<QLabel>(QStringLiteral("imgRunFlag"));
  EXPECT_EQ(marker->accessibleDescription(), QStringLiteral("No item under test"));

  frm.Logic().cmdStartTestClick();
  EXPECT_EQ(lamp(0, "Pass")->accessibleName(), QStringLiteral("Laser Pass lamp: lit"));
  EXPECT_EQ(lamp(0, "Fail")->accessibleName(), QStringLiteral("Laser Fail lamp: unlit"));
  EXPECT_EQ(lamp(0, "Fail")->accessibleDescription(), QStringLiteral("Laser passed"));
  EXPECT_EQ(lamp(1, "Pass")->accessibleName(), QStringLiteral("Memory Pass lamp: unlit"));
  EXPECT_EQ(lamp(1, "Fail")->accessibleName(), QStringLiteral("Memory Fail lamp: lit"));
  // The description belongs to the item, not to the lamp: the unlit Pass lamp of item 1 also says
  // that Memory failed, so the result can be learnt from either lamp.
  EXPECT_EQ(lamp(1, "Pass")->accessibleDescription(), QStringLiteral("Memory failed"));

  // The marker beside a row names that row's item.
  frm.PlaceMarkerBeside(3);
  frm.SetMarkerShown(true);
  EXPECT_EQ(marker->accessibleDescription(), QStringLiteral("Testing Flash"));

  // Every control the keyboard reaches has a name (the list's own pop-up is a window of its own).
  for (const QWidget* control : frm.findChildren<QWidget*>()) {
    // focusPolicy() is tested as a bit mask, because StrongFocus and WheelFocus contain the
    // TabFocus bit as well.
    if (control->window() == &frm && (control->focusPolicy() & Qt::TabFocus)) {
      EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    }
  }
}

TEST_F(SkinTest, TabOrderFollowsTheDesignAndEnterStarts) {
  TfrmMain& frm = StartShown(false);
  // cboDrives stands at both ends: after 18 controls the chain has to come back to where it began,
  // which shows that none was left out or added.
  QStringList expected{"cboDrives", "chkSaveLog", "Image1"};
  for (int n = 0; n < kItemCount; ++n) expected << QStringLiteral("chkItem%1").arg(n);
  expected << "cmdStartTest"
           << "cmdExit"
           << "btnSystemMenu"
           << "btnRollUp"
           << "btnTray"
           << "btnMinimise"
           << "btnMaximise"
           << "btnClose"
           << "cboDrives";
  QStringList chain;
  QWidget* control = Control<QWidget>(QStringLiteral("cboDrives"));
  while (chain.size() < expected.size()) {
    chain << control->objectName();
    // Takes at least one step, since the current control itself accepts Tab, and then passes over
    // labels and other widgets that Tab does not stop at.
    do {
      control = control->nextInFocusChain();
    } while (!(control->focusPolicy() & Qt::TabFocus));
  }
  EXPECT_EQ(chain, expected);

  // setFocus() gives a widget the keyboard focus only in the active window, so the window is
  // activated first.
  frm.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frm));
  // The folder icon shows its focus and opens the chooser from the keyboard.
  auto* folder = Control<QWidget>(QStringLiteral("Image1"));
  folder->setFocus();
  EXPECT_TRUE(Control<QWidget>(QStringLiteral("Image1FocusRing"))->isVisible());
  QTest::keyClick(folder, Qt::Key_Space);
  EXPECT_EQ(dialogs.fileRequests.size(), 1u);
  // Enter runs Start wherever the focus is, unless a button has it.
  auto* list = Control<QWidget>(QStringLiteral("cboDrives"));
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Return);
  // The completion box shows that Enter in the list started a run. With the focus on Exit, Enter
  // presses that button instead, so the count stays at 1 to the end.
  QTRY_COMPARE(dialogs.boxes.size(), 1u);
  auto* exit = Control<QPushButton>(QStringLiteral("cmdExit"));
  exit->setFocus();
  QTest::keyClick(exit, Qt::Key_Return);
  QTRY_VERIFY(!frm.isVisible());
  EXPECT_EQ(dialogs.boxes.size(), 1u);
}

TEST(QtDialogsTest, NonNativeLogDialogTakesATypedNewName) {
  // Native dialogs (GTK, the portal, KDE) are opened as save dialogs for the same reason: their
  // open dialogs accept existing files only.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
  QTemporaryDir folder;
  bool typed = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open"));
    // fileNameEdit is the object name Qt gives the name field of its own dialog; a native dialog
    // has no such child, hence the attribute above.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("fresh.log"));
    // accept() is protected in QFileDialog, so it is invoked by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
    typed = true;
  });
  const QString chosen = QtDialogs().OpenFileName(nullptr, QStringLiteral("Log Files(*.*)|*.*"),
                                                  folder.filePath(QStringLiteral("old.log")));
  // The attribute is process-wide, so it is put back before the checks for the tests that follow.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
  EXPECT_TRUE(typed);
  EXPECT_EQ(chosen, folder.filePath(QStringLiteral("fresh.log")));
  EXPECT_FALSE(QFileInfo::exists(chosen));
}

}  // namespace
}  // namespace zelta::testing

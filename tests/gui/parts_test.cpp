// The window's parts: glyphs and pictures, the message pump, the command line, the file filter,
// the theme and the balloon hints.

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/application.h"
#include "support/sim_fixture.h"
#include "views/qt/artwork.h"
#include "views/qt/balloon_hints.h"
#include "views/qt/command_line.h"
#include "views/qt/image_list.h"
#include "views/qt/qt_dialogs.h"
#include "views/qt/qt_message_pump.h"
#include "views/qt/theme.h"

namespace zelta::testing {
namespace {

// Sizes are checked in both units: at ratio 2 a glyph has 32 x 32 pixels but still takes 16 x 16
// on the window.
TEST(ImageListTest, SixteenGlyphsAtAnyPixelRatio) {
  for (const qreal ratio : {1.0, 2.0}) {
    for (int index = 0; index < ImageList::kCount; ++index) {
      const QPixmap glyph = ImageList::Glyph(index, ratio);
      ASSERT_FALSE(glyph.isNull()) << index;
      EXPECT_EQ(glyph.deviceIndependentSize().toSize(), QSize(16, 16)) << index;
      EXPECT_EQ(glyph.size(), QSize(16, 16) * ratio) << index;
      // Drawn, and transparent around the drawing.
      const QImage image = glyph.toImage();
      EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << index;
      // Either of two points on the middle row may be painted, the centre or a quarter of the way
      // across, so a glyph that is hollow in the centre passes too.
      EXPECT_GT(qAlpha(image.pixel(image.width() / 2, image.height() / 2)) +
                    qAlpha(image.pixel(image.width() / 4, image.height() / 2)),
                0)
          << index;
    }
  }
  // Valid indexes run from 0 to kCount - 1; the nearest value outside on each side gives a null
  // pixmap.
  EXPECT_TRUE(ImageList::Glyph(ImageList::kCount).isNull());
  EXPECT_TRUE(ImageList::Glyph(-1).isNull());
}

TEST(ArtworkTest, PicturesHaveTheirPlacesSizes) {
  // The splash is requested at ratio 2 and measured in device-independent units, so its place on
  // screen does not grow with the ratio.
  EXPECT_EQ(artwork::SplashPicture(2.0).deviceIndependentSize().toSize(), QSize(320, 129));
  EXPECT_EQ(artwork::LogoPicture().size(), QSize(169, 33));
  EXPECT_EQ(artwork::DecorativePicture().size(), QSize(209, 183));
}

class PumpTest : public SimTest {
 protected:
  // As a member of the derived fixture it is created after the simulated PC of the base class and
  // destroyed before it.
  ScopedQtMessagePump pump;
};

TEST_F(PumpTest, VirtualClockHandlesEventsAndMovesOn) {
  bool fired = false;
  // A zero timer fires only when events are handled, so it tells whether the wait really ran the
  // event loop.
  QTimer::singleShot(0, [&] { fired = true; });
  const double before = pc().Now();
  Application::WaitForMessages(250);
  EXPECT_TRUE(fired);
  // The wait is in milliseconds and the clock in seconds: 250 must move it by 0.25, within a
  // hundredth.
  EXPECT_NEAR(pc().Now() - before, 0.25, 0.01);
}

TEST_F(PumpTest, RealClockHandlesEventsWhileItWaits) {
  pc().SetClock(sim::ClockMode::Real);
  bool fired = false;
  // Due 5 ms into a 200 ms wait, so events have to be handled during the wait and not just at its
  // start.
  QTimer::singleShot(5, [&] { fired = true; });
  Application::WaitForMessages(200);
  EXPECT_TRUE(fired);
  fired = false;
  QTimer::singleShot(0, [&] { fired = true; });
  // This call is not given a time to wait; it has to deliver what is already due.
  Application::ProcessMessages();
  EXPECT_TRUE(fired);
}

// The last three fields are compared only when the action is Run; for the other actions they are
// fillers.
struct CommandLineCase {
  std::vector<const char*> arguments;
  CommandLine::Action action;
  bool simulate;
  const char* scenario;
  const char* trace;
};

TEST(CommandLineTest, Options) {
  // A scenario is taken only after an equals sign, so in "--simulate --trace t.txt" it stays
  // empty, while a trace file may follow either way. Toolkit options are skipped along with their
  // value: "windows" after "--style" is not a stray argument, but "extra" alone is an error.
  const CommandLineCase cases[] = {
      {{}, CommandLine::Action::Run, false, "", ""},
      {{"--simulate"}, CommandLine::Action::Run, true, "", ""},
      {{"--simulate=tray-jam"}, CommandLine::Action::Run, true, "tray-jam", ""},
      {{"--simulate", "--trace", "t.txt"}, CommandLine::Action::Run, true, "", "t.txt"},
      {{"--trace=t.txt"}, CommandLine::Action::Run, false, "", "t.txt"},
      {{"--help"}, CommandLine::Action::Help, false, "", ""},
      {{"--version"}, CommandLine::Action::Version, false, "", ""},
      {{"--trace"}, CommandLine::Action::Error, false, "", ""},
      {{"--bogus"}, CommandLine::Action::Error, false, "", ""},
      {{"extra"}, CommandLine::Action::Error, false, "", ""},
      // The toolkit's own options, with their values, are left to it.
      {{"-platform", "offscreen", "-reverse", "--simulate"},
       CommandLine::Action::Run,
       true,
       "",
       ""},
      {{"-style=fusion", "--style", "windows", "-stylesheet", "x.qss"},
       CommandLine::Action::Run,
       false,
       "",
       ""},
      {{"-display", ":1", "-geometry", "600x400", "-qwindowtitle", "T", "--trace", "t.txt"},
       CommandLine::Action::Run,
       false,
       "",
       "t.txt"},
      {{"-platform"}, CommandLine::Action::Run, false, "", ""},
      // A flag of the toolkit with a value is not the toolkit's.
      {{"-reverse=1"}, CommandLine::Action::Error, false, "", ""},
      {{"-revers"}, CommandLine::Action::Error, false, "", ""},
  };
  for (const CommandLineCase& c : cases) {
    // The program's name comes first, as in the argument list of an application, so it must not be
    // parsed as an option.
    QStringList arguments{QStringLiteral("zelta")};
    for (const char* argument : c.arguments) arguments << QString::fromLatin1(argument);
    const CommandLine parsed = ParseCommandLine(arguments);
    const std::string name = arguments.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(parsed.action, c.action) << name;
    if (c.action != CommandLine::Action::Run) continue;
    EXPECT_EQ(parsed.simulate, c.simulate) << name;
    EXPECT_EQ(parsed.scenario, QLatin1String(c.scenario)) << name;
    EXPECT_EQ(parsed.traceFile, QLatin1String(c.trace)) << name;
  }
  EXPECT_EQ(ParseCommandLine({QStringLiteral("zelta"), QStringLiteral("--version")}).text,
            QStringLiteral("1.0.8"));
  EXPECT_TRUE(ParseCommandLine({QStringLiteral("zelta"), QStringLiteral("--help")})
                  .text.contains(QStringLiteral("--simulate")));
}

TEST(QtDialogsTest, LogFilterMatchesEveryFile) {
  // Patterns move from the "name|a;b" form to Qt's "name (a b)". The pattern *.* becomes *,
  // because as a plain wildcard it would need a dot in the name and hide files without an
  // extension.
  EXPECT_EQ(QtNameFilter(QStringLiteral("Log Files(*.*)|*.*")),
            QStringLiteral("Log Files(*.*) (*)"));
  EXPECT_EQ(QtNameFilter(QStringLiteral("Text|*.txt;*.log")), QStringLiteral("Text (*.txt *.log)"));
}

TEST(ThemeTest, StoredStyleSheetAndStandInFonts) {
  EXPECT_TRUE(theme::StyleSheet().contains(QStringLiteral("#TePanel1")));
  const QFont list = theme::DesignFont(QStringLiteral("Courier New"), 9);
  // The design font may not be installed, so the test asks for the property that matters, equal
  // character widths, and not for a family name.
  EXPECT_TRUE(QFontInfo(list).fixedPitch());
  EXPECT_EQ(theme::ResolveFamily(QStringLiteral("Some Family")), QStringLiteral("Some Family"));
}

TEST(BalloonHintsTest, HintShowsAsBalloonAfterTheDelay) {
  QWidget window;
  window.resize(200, 100);
  auto* button = new QPushButton(QStringLiteral("Start"), &window);
  button->setToolTip(QStringLiteral("Click here to start self test"));
  button->setGeometry(10, 10, 90, 30);
  // Built on the window, yet it must serve the button inside it. Being declared later, it is
  // destroyed before both.
  BalloonHints hints(&window);
  EXPECT_EQ(hints.DelayMs(), 350);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  const QPoint at = button->rect().center();
  QMouseEvent move(QEvent::MouseMove, at, button->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  // sendEvent() delivers at once, so the check after it proves that the hint waits for its delay.
  QCoreApplication::sendEvent(button, &move);
  EXPECT_EQ(hints.Shown(), nullptr);
  // Allows far more than the 350 ms delay, so a slow machine does not fail the test.
  ASSERT_TRUE(QTest::qWaitFor([&] { return hints.Shown() != nullptr; }, 5000));
  EXPECT_EQ(hints.Shown()->Text(), button->toolTip());
  EXPECT_LE(hints.Shown()->width(), Balloon::kTextWidth + 20);

  QEvent leave(QEvent::Leave);
  // Leaving must hide the balloon within the event itself; there is no wait before the check.
  QCoreApplication::sendEvent(button, &leave);
  EXPECT_EQ(hints.Shown(), nullptr);
}

}  // namespace
}  // namespace zelta::testing

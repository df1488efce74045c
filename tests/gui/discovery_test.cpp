// Which items the selected drive offers, through the window: the feature walk, the locked ticks,
// a change of drive, and the layout.

#include <QAbstractItemView>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include "drive/atapi_device.h"
#include "gui_fixture.h"
#include "support/drawn_rows.h"
#include "views/qt/image_list.h"

namespace zelta::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds one feature descriptor: the code high byte first, a fixed 0x03, the additional length,
// then exactly that many data bytes. The resize pads short data with zeros and cuts long data, so
// the length byte and the payload always agree. Descriptor(0x001E, 4) gives 00 1E 03 04 00 00 00
// 00.
Bytes Descriptor(std::uint16_t code, std::uint8_t additionalLength, Bytes data = {}) {
  Bytes bytes = {static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code), 0x03,
                 additionalLength};
  data.resize(additionalLength, 0);
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

// The payload is one zero byte followed by the seven flags, eight bytes in all, so flag i stands
// at offset 5 + i of the descriptor.
Bytes SelfTest(std::array<std::uint8_t, 7> flags) {
  Bytes data = {0};
  data.insert(data.end(), flags.begin(), flags.end());
  return Descriptor(0xFFDF, 8, data);
}

// The header's data length counts the bytes after itself, unless told otherwise.
Bytes Answer(std::vector<Bytes> descriptors, std::optional<std::uint32_t> dataLength = {}) {
  // These four bytes complete the eight-byte header and are part of the counted length. An answer
  // with one self-test descriptor therefore declares 4 + 12 = 16, while the whole buffer is 20
  // bytes.
  Bytes body = {0, 0, 0, 0x08};
  for (const Bytes& d : descriptors) body.insert(body.end(), d.begin(), d.end());
  const std::uint32_t length = dataLength.value_or(static_cast<std::uint32_t>(body.size()));
  Bytes answer = {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                  static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  answer.insert(answer.end(), body.begin(), body.end());
  return answer;
}

// Cuts the buffer without touching the length stored in its header, so the answer can declare more
// than it holds. A size above the present one would append zeros instead.
Bytes Truncated(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// One drive answer and what the window must show for it. startEnabled is kept apart from offered
// because a self-test descriptor with no flag set still enables Start.
struct WalkCase {
  const char* name;
  Bytes answer;
  std::array<bool, 7> offered;
  bool startEnabled;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on failure instead
// of a dump of its bytes.
void PrintTo(const WalkCase& c, std::ostream* os) {
  *os << c.name;
}

class FeatureWalkTest : public GuiTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(FeatureWalkTest, TicksExactlyTheOfferedItems) {
  const WalkCase& c = GetParam();
  // The drive has to be in place before Start(), because the start-up already asks it for its
  // features.
  UsePc(PcWithDrive(std::make_shared<ConfiguredDrive>(c.answer)));
  TfrmMain& frm = Start();
  ASSERT_FALSE(frm.Logic().StartupFailed());
  // An item the drive lacks must be both unticked and greyed, and the logic must agree with the
  // boxes; checking the boxes alone would miss a logic state that differs.
  for (int n = 0; n < kItemCount; ++n) {
    EXPECT_EQ(ItemBox(n)->isChecked(), c.offered[n]) << "item " << n;
    EXPECT_EQ(ItemBox(n)->isEnabled(), c.offered[n]) << "item " << n;
    EXPECT_EQ(frm.Logic().ItemSupported(n), c.offered[n]) << "item " << n;
  }
  EXPECT_EQ(Control<QPushButton>(QStringLiteral("cmdStartTest"))->isEnabled(), c.startEnabled);
  EXPECT_EQ(Message(), c.startEnabled ? QStringLiteral("Ready !")
                                      : QStringLiteral("This drive does not have this feature !"));
}

constexpr std::array<bool, 7> kNone{};

// Only bit 1 of a flag decides: 0xFD has it clear and 0xFF has it set. A declared length of 4
// covers nothing but the rest of the header, so no descriptor is reached. In the truncated case 8
// + 6 bytes are the header, the descriptor's four leading bytes, the zero byte and the first flag,
// hence one ticked item. Flags 4 and 5 agree in bit 1 in each case, so a case that sets just one
// of them must first settle which row it belongs to.
INSTANTIATE_TEST_SUITE_P(
    Cases, FeatureWalkTest,
    ::testing::Values(
        WalkCase{"AfterOtherDescriptors",
                 Answer({Descriptor(0x0000, 12), Descriptor(0x0001, 8), Descriptor(0x001E, 4),
                         SelfTest({0x02, 0, 0x02, 0, 0, 0, 0})}),
                 {true, false, true, false, false, false, false},
                 true},
        WalkCase{"OnlyBitOneCounts",
                 Answer({SelfTest({0xFD, 0x03, 0xFF, 0x02, 0x01, 0, 0x02})}),
                 {false, true, true, true, false, false, true},
                 true},
        WalkCase{"AllBitsClearStillEnablesStart", Answer({SelfTest({0, 0, 0, 0, 0, 0, 0})}), kNone,
                 true},
        WalkCase{"OnlyTheFirstDescriptorCounts",
                 Answer({SelfTest({0, 0, 0, 0x02, 0, 0, 0}), SelfTest({2, 2, 2, 2, 2, 2, 2})}),
                 {false, false, false, true, false, false, false},
                 true},
        WalkCase{"DataLengthFourExaminesNothing", Answer({SelfTest({2, 2, 2, 2, 2, 2, 2})}, 4),
                 kNone, false},
        WalkCase{"NoSelfTestDescriptor", Answer({Descriptor(0x0000, 4), Descriptor(0x0003, 4)}),
                 kNone, false},
        // The drive claims a long answer but returns the descriptor with only its first flag
        // byte: the answer is read as far as it was asked for, and the rest was cleared.
        WalkCase{"FlagsBeyondTheReturnedBytesReadAsCleared",
                 Truncated(Answer({SelfTest({2, 2, 2, 2, 2, 2, 2})}, 0x7FFFFFF0), 8 + 6),
                 {true, false, false, false, false, false, false},
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers both directions of the lock: item 0 is offered and must stay ticked, item 3 is not
// offered and must stay clear, whether the change comes from the mouse or from the program.
TEST_F(GuiTest, OfferedItemCannotBeUntickedNorAnOtherTicked) {
  UseScenario(R"({ "drives": [ { "letter": "E", "port": 1, "target": 1, "model": "kd4411r",
                                 "offered": [0, 1] } ] })");
  Start();
  QCheckBox* offered = ItemBox(0);
  // An enabled check box toggles on this click, so the tick is still there only because the window
  // puts it back.
  QTest::mouseClick(offered, Qt::LeftButton, {}, offered->rect().center());
  EXPECT_TRUE(offered->isChecked());
  // The handler is attached again: a tick changed by program is put back as well.
  offered->setChecked(false);
  EXPECT_TRUE(offered->isChecked());

  QCheckBox* other = ItemBox(3);
  EXPECT_FALSE(other->isEnabled());
  QTest::mouseClick(other, Qt::LeftButton, {}, other->rect().center());
  EXPECT_FALSE(other->isChecked());
  // Disabling a widget stops the mouse but not setChecked(), so this passes only if the window
  // reverses the change itself.
  other->setChecked(true);
  EXPECT_FALSE(other->isChecked());
}

// Goes from the second drive to the first and back, so that both the lamps left by a run and the
// ticks of the former drive have to be replaced.
TEST_F(GuiTest, PickingAnotherDriveGreysTheLampsAndAsksIt) {
  UseScenario(R"({ "drives": [
      { "letter": "D", "port": 1, "target": 0, "model": "kd4411r", "medium": true },
      { "letter": "E", "port": 1, "target": 1, "model": "kd4411r", "medium": true,
        "offered": [1, 5] } ] })");
  TfrmMain& frm = Start();
  ASSERT_EQ(frm.Logic().Device()->CurrentDriveIndex(), 1);
  // The click handler returns when the run is over, so the lamps can be read directly after it.
  // The green lamp asserted next makes the later grey check meaningful.
  frm.Logic().cmdStartTestClick();
  ASSERT_EQ(Lamp(1, "Pass"), ImageList::kGreenLamp);

  auto* list = Control<QComboBox>(QStringLiteral("cboDrives"));
  list->setCurrentIndex(0);
  // QComboBox emits activated() for a choice by the user, not for setCurrentIndex(), so the test
  // sends it by hand to reach the window's handler.
  emit list->activated(0);
  EXPECT_EQ(frm.Logic().Device()->CurrentDriveIndex(), 0);
  for (int n = 0; n < kItemCount; ++n) {
    EXPECT_EQ(Lamp(n, "Pass"), ImageList::kGreyLamp) << n;
    EXPECT_EQ(Lamp(n, "Fail"), ImageList::kGreyLamp) << n;
    EXPECT_TRUE(ItemBox(n)->isChecked()) << n;  // the first drive offers all seven
  }

  // The numbers in the scenario's "offered" are the drive's tests, not rows: test 5 shows in row
  // 4, so [1, 5] must tick rows 1 and 4.
  list->setCurrentIndex(1);
  emit list->activated(1);
  // The drive's tests 1 and 5 are the rows Memory and Tray Out.
  for (int n = 0; n < kItemCount; ++n) EXPECT_EQ(ItemBox(n)->isChecked(), n == 1 || n == 4) << n;
}

// The second drive is a supported one, so the start-up has something to work with; the test then
// picks the plain CD-ROM at index 0 and expects its missing feature to be reported.
TEST_F(GuiTest, DriveWithoutTheFeatureDisablesStart) {
  UseScenario(R"({ "drives": [
      { "letter": "D", "port": 1, "target": 0, "model": "cdrom" },
      { "letter": "E", "port": 1, "target": 1, "model": "kd4411r" } ] })");
  TfrmMain& frm = Start();
  auto* list = Control<QComboBox>(QStringLiteral("cboDrives"));
  list->setCurrentIndex(0);
  emit list->activated(0);
  EXPECT_EQ(frm.Logic().Device()->CurrentDriveIndex(), 0);
  EXPECT_FALSE(Control<QPushButton>(QStringLiteral("cmdStartTest"))->isEnabled());
  EXPECT_EQ(Message(), QStringLiteral("This drive does not have this feature !"));
  for (int n = 0; n < kItemCount; ++n) EXPECT_FALSE(ItemBox(n)->isChecked()) << n;
}

TEST_F(GuiTest, ResizeArrangesTheListAndThePanel) {
  TfrmMain& frm = Start();
  frm.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm));
  // The second size is narrower than the 333-pixel list and the places at x = 344 and 420, which
  // shows that these stay fixed while only the panel follows the window.
  for (const QSize size : {QSize(640, 420), QSize(300, 200)}) {
    frm.resize(size);
    QCoreApplication::processEvents();
    // The panel is measured against the window with its frame, read back once the resize events
    // are handled. With an outer size of 640 x 420 and a list 20 high, top is 30 and the panel is
    // 620 wide and 420 - 30 - 35 = 355 high.
    const QSize outer = frm.frameGeometry().size();
    const auto* list = Control<QComboBox>(QStringLiteral("cboDrives"));
    const auto* panel = Control<QWidget>(QStringLiteral("TePanel1"));
    EXPECT_EQ(list->pos(), QPoint(5, 5));
    EXPECT_EQ(list->width(), 333);
    const int top = 5 + list->height() + 5;
    EXPECT_EQ(panel->geometry(), QRect(5, top, outer.width() - 20, outer.height() - top - 35))
        << size.width() << "x" << size.height();
    EXPECT_EQ(Control<QWidget>(QStringLiteral("chkSaveLog"))->pos(), QPoint(344, 10));
    EXPECT_EQ(Control<QWidget>(QStringLiteral("Image1"))->pos(), QPoint(420, 11));
  }
}

TEST_F(GuiTest, DesignPlacesOfTheItemRows) {
  Start();
  // Rows are 26 apart but the boxes are 33 high, so neighbours overlap by 7 pixels. The captions
  // are numbered in pairs: row 0 has labels 1 and 2, row 6 has 13 and 14.
  for (int n = 0; n < kItemCount; ++n) {
    EXPECT_EQ(Control<QWidget>(QStringLiteral("gbox%1").arg(n))->geometry(),
              QRect(30, 12 + 26 * n, 98, 33));
    EXPECT_EQ(ItemBox(n)->geometry(), QRect(8, 12, n == 1 || n == 5 ? 81 : 85, 17));
    EXPECT_EQ(Control<QLabel>(QStringLiteral("TeAdvancedLabel%1").arg(2 * n + 1))->text(),
              QStringLiteral("Pass"));
    EXPECT_EQ(Control<QLabel>(QStringLiteral("TeAdvancedLabel%1").arg(2 * n + 2))->text(),
              QStringLiteral("Fail"));
  }
  // The numbers in these names follow no formula, so the table gives them in row order; the check
  // of the lamp's parent below ties each box to its row.
  const char* resultBoxes[] = {"suiGroupBox2",  "suiGroupBox16", "suiGroupBox18", "suiGroupBox20",
                               "suiGroupBox21", "suiGroupBox24", "suiGroupBox26"};
  for (int n = 0; n < kItemCount; ++n) {
    auto* box = Control<QWidget>(QLatin1String(resultBoxes[n]));
    EXPECT_EQ(box->geometry(), QRect(127, 12 + 26 * n, 135, 33));
    EXPECT_EQ(Control<QLabel>(QStringLiteral("imgItem%1Pass").arg(n))->parentWidget(), box);
  }
  EXPECT_EQ(ItemBox(1)->toolTip(),
            QStringLiteral("Check drect random access memory of optical drive device"));
  EXPECT_EQ(Control<QWidget>(QStringLiteral("chkSaveLog"))->toolTip(),
            QStringLiteral("You can check this item to enable report log"));
}

TEST_F(GuiTest, TheSelectedDriveLeavingIsSaidAndAnOpenListFitsItsLines) {
  // F: is selected at start-up and taken out at 50 s, while the operator holds the list open.
  UseScenario(R"({ "drives": [
      { "letter": "E", "port": 1, "target": 0, "model": "kd4411r", "medium": true },
      { "letter": "F", "port": 2, "target": 0, "model": "kd4411r", "medium": true,
        "plugged": [[0, 50]] },
      { "letter": "G", "port": 2, "target": 1, "model": "cdrom", "plugged": [[0, 50]] } ] })");
  TfrmMain& frm = Start();
  frm.show();
  auto* list = Control<QComboBox>(QStringLiteral("cboDrives"));
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->currentIndex(), 1);
  // The list is opened before the drives change, because the point is how a popup already on
  // screen adapts.
  list->showPopup();
  QWidget* popup = list->view()->window();
  QTRY_VERIFY(popup->isVisible());
  const int openedHeight = popup->height();

  // Advances to 60 s on the PC's clock whatever time the start-up used, which is past the end of
  // the plugged span of F: and G:. Only E: is left.
  pc().Advance(60.0 - pc().Now());
  frm.Logic().DrivesMayHaveChanged();
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(Message(), QStringLiteral("Selected drive removed !\nReady !"));
  // The popup is looked up again through the view, so the check does not rely on the earlier
  // pointer. If a line is 18 pixels high, going from three lines to one has to save more than 18.
  QTRY_VERIFY(list->view()->window()->isVisible());
  // One line's height now, not the three it opened with.
  EXPECT_LT(list->view()->window()->height(), openedHeight - list->view()->sizeHintForRow(0));
  list->hidePopup();
}

// Flattens the image row by row, so pixel (x, y) is at y * width + x. The conversion to RGB32 lets
// each scan line be read as QRgb values, and the mask drops the alpha byte: opaque white
// 0xFFFFFFFF becomes 0xFFFFFF.
Picture PictureOf(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  Picture picture{rgb.width(), rgb.height(), {}};
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) picture.pixels.push_back(line[x] & 0xFFFFFFu);
  }
  return picture;
}

TEST_F(GuiTest, RowsAsDrawnAtOneAndTwoTimesTheSize) {
  Start();
  auto* panel = Control<QWidget>(QStringLiteral("TePanel1"));
  for (const int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    // The image has scale times the panel's pixels in each direction, and the pixel ratio makes
    // the painter fill them with the same layout drawn finer. Without the ratio the panel would
    // cover only a quarter of the image at scale 2.
    QImage image(panel->size() * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    panel->render(&image);
    for (const std::string& fault : RowLayoutFaults(PictureOf(image), scale))
      ADD_FAILURE() << fault;
  }
  // Every caption whole in its box, Save Log's too.
  QList<QCheckBox*> boxes{Control<QCheckBox>(QStringLiteral("chkSaveLog"))};
  for (int n = 0; n < kItemCount; ++n) boxes << ItemBox(n);
  for (QCheckBox* box : boxes) {
    QStyleOptionButton option;
    option.initFrom(box);
    // The style's contents rectangle leaves out the indicator, so the caption is compared with the
    // room it really has, not with the width of the whole box.
    const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    EXPECT_LE(QFontMetrics(box->font()).horizontalAdvance(box->text()), room.width())
        << box->text().toStdString();
  }
}

}  // namespace
}  // namespace zelta::testing

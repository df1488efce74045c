// One whole session as an operator has it: start, Start, lamps, the log file, Exit.

#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <regex>
#include <sstream>

#include "gui_fixture.h"
#include "views/qt/image_list.h"

namespace zelta::testing {
namespace {

// Row and test numbers differ here: the drive fails its test 4, which is the red lamp in row 5 but
// the fifth word in the log.
TEST_F(GuiTest, StartRunLogAndExit) {
  QTemporaryDir folder;
  const std::string log =
      QDir::toNativeSeparators(folder.filePath(QStringLiteral("zelta.log"))).toStdString();
  {
    // The inner scope closes the file before the window uses it. The text has no line end, so the
    // final comparison also shows that the record is appended directly behind it.
    std::ofstream earlier(log, std::ios::binary);
    earlier << "earlier record without line end";
  }
  UseScenario(R"({ "letters": { "C": "fixed" }, "registry": { "LOG_PATH": ")" + log + R"(" },
                   "drives": [ { "letter": "D", "port": 1, "target": 0, "model": "dvdrom" },
                               { "letter": "E", "port": 1, "target": 1, "model": "kd4411r",
                                 "medium": true, "failing": [4] } ] })");
  TfrmMain& frm = Start();
  ASSERT_FALSE(frm.Logic().StartupFailed());
  frm.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm));
  // The scenario's log path is taken; logging to it is the operator's tick.
  QCheckBox* saveLog = Control<QCheckBox>(QStringLiteral("chkSaveLog"));
  EXPECT_FALSE(saveLog->isChecked());
  saveLog->click();
  ASSERT_TRUE(saveLog->isChecked());

  // The click comes back after the whole run, since the run handles window messages itself while
  // it works; no waiting is needed before the lamps are read.
  QTest::mouseClick(Control<QPushButton>(QStringLiteral("cmdStartTest")), Qt::LeftButton);
  for (int n = 0; n < kItemCount; ++n) {
    // Row 5 is Tray In, the drive's test 4.
    EXPECT_EQ(Lamp(n, n == 5 ? "Fail" : "Pass"),
              n == 5 ? ImageList::kRedLamp : ImageList::kGreenLamp)
        << n;
  }

  // Binary mode keeps the CR LF pairs as written, which the expression below spells out.
  std::ifstream file(log, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  const std::string text = bytes.str();
  const std::string earlier = "earlier record without line end";
  ASSERT_EQ(text.compare(0, earlier.size(), earlier), 0);
  const std::regex record(
      "TEST DATE - [^\r\n]+ [^\r\n]+\r\n-{36}\r\nPASS PASS PASS PASS FAIL PASS PASS \r\n\r\n");
  // regex_match must cover all the text after the earlier content, so a second record or a stray
  // byte fails as well.
  EXPECT_TRUE(std::regex_match(text.substr(earlier.size()), record)) << text;

  // Handles are still open while the window lives. Exit only hides it; destroying it in
  // CloseWindow() must bring the count to zero.
  const std::size_t handlesBefore = pc().OpenHandleCount();
  EXPECT_GT(handlesBefore, 0u);
  QTest::mouseClick(Control<QPushButton>(QStringLiteral("cmdExit")), Qt::LeftButton);
  EXPECT_FALSE(frm.isVisible());
  CloseWindow();
  EXPECT_EQ(pc().OpenHandleCount(), 0u);
}

}  // namespace
}  // namespace zelta::testing

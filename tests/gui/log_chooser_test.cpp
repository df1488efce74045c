// Choosing the log file with the folder icon, and the path surviving a restart.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "gui_fixture.h"
#include "util/os_info.h"

namespace zelta::testing {
namespace {

// Drives the chooser through the icon or its handler and compares three places: the window's
// logic, the stored setting and the disk.
class LogChooserTest : public GuiTest {
 protected:
  std::string Stored() const {
    char buffer[OSInfo::kRegistryBufferSize] = {};
    // A missing value gets a text of its own, so it cannot be mistaken for a stored empty path.
    if (!OSInfo().ReadRegistryString("ZELTA", "LOG_PATH", buffer)) return "<absent>";
    // The search ends at the buffer's end, so a value without a terminator is not read past it.
    return std::string(buffer, std::find(buffer, buffer + sizeof buffer, '\0'));
  }
  QCheckBox* SaveLog() const { return Control<QCheckBox>(QStringLiteral("chkSaveLog")); }
  void ClickFolderIcon() {
    auto* icon = Control<QLabel>(QStringLiteral("Image1"));
    QTest::mouseClick(icon, Qt::LeftButton, {}, icon->rect().center());
  }

  QTemporaryDir folder;
};

TEST_F(LogChooserTest, NewFileIsTakenAfterTheQuestionWithoutCreatingIt) {
  TfrmMain& frm = Start();
  const QString path = folder.filePath(QStringLiteral("new.log"));
  dialogs.fileAnswers = {path};
  ClickFolderIcon();
  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_EQ(dialogs.fileRequests[0].filter, QStringLiteral("Log Files(*.*)|*.*"));
  EXPECT_TRUE(dialogs.fileRequests[0].fileName.isEmpty());
  // No answer is queued, so the question about the new name is answered yes.
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_TRUE(dialogs.questions[0].contains(QDir::toNativeSeparators(path)));
  EXPECT_EQ(frm.Logic().LogPath(), QDir::toNativeSeparators(path).toStdString());
  EXPECT_EQ(Stored(), frm.Logic().LogPath());
  EXPECT_TRUE(SaveLog()->isChecked());
  EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(LogChooserTest, CancelledSecondChoiceKeepsTheFirst) {
  TfrmMain& frm = Start();
  const QString first = folder.filePath(QStringLiteral("first.log"));
  // Makes an empty file; the temporary QFile closes it at the end of the statement.
  QFile(first).open(QIODevice::WriteOnly);
  dialogs.fileAnswers = {first};
  frm.Logic().cmdSelectLogDirClick();
  EXPECT_TRUE(dialogs.questions.empty());  // an existing file needs no question
  // Choosing a file ticks this box, so it is cleared here to show that a cancelled choice does not
  // tick it again.
  SaveLog()->setChecked(false);

  frm.Logic().cmdSelectLogDirClick();  // no answer left: cancelled
  ASSERT_EQ(dialogs.fileRequests.size(), 2u);
  EXPECT_EQ(dialogs.fileRequests[1].fileName, first);  // the dialog remembers the last choice
  EXPECT_EQ(frm.Logic().LogPath(), QDir::toNativeSeparators(first).toStdString());
  EXPECT_EQ(Stored(), frm.Logic().LogPath());
  EXPECT_FALSE(SaveLog()->isChecked());
}

TEST_F(LogChooserTest, RefusedNewNameAndMissingFolderReopenTheDialog) {
  TfrmMain& frm = Start();
  const QString missingFolder = folder.filePath(QStringLiteral("nowhere/x.log"));
  const QString refused = folder.filePath(QStringLiteral("refused.log"));
  const QString taken = folder.filePath(QStringLiteral("taken.log"));
  dialogs.fileAnswers = {missingFolder, refused, taken};
  // The missing folder brings a warning and uses up no answer. The "no" goes to refused.log and
  // the "yes" to taken.log, which makes three requests, two questions and one box.
  dialogs.questionAnswers = {false, true};
  frm.Logic().cmdSelectLogDirClick();
  ASSERT_EQ(dialogs.fileRequests.size(), 3u);
  // Each reopened dialog starts from the name that was just turned down.
  EXPECT_EQ(dialogs.fileRequests[1].fileName, missingFolder);
  EXPECT_EQ(dialogs.fileRequests[2].fileName, refused);
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].kind, Dialogs::Kind::Warning);
  EXPECT_EQ(dialogs.questions.size(), 2u);
  EXPECT_EQ(frm.Logic().LogPath(), QDir::toNativeSeparators(taken).toStdString());
}

TEST_F(LogChooserTest, ChosenPathSurvivesARestartAndIsWrittenTo) {
  const QString path = folder.filePath(QStringLiteral("kept.log"));
  Start();
  dialogs.fileAnswers = {path};
  ClickFolderIcon();
  // This destroys the window but keeps the simulated PC, so the second Start finds what the first
  // window stored.
  CloseWindow();

  TfrmMain& again = Start();
  EXPECT_TRUE(SaveLog()->isChecked());
  EXPECT_EQ(again.Logic().LogPath(), QDir::toNativeSeparators(path).toStdString());
  again.Logic().cmdStartTestClick();
  // The chooser creates no file, so any bytes here were written by the run through the restored
  // path.
  EXPECT_TRUE(QFileInfo(path).size() > 0);
}

}  // namespace
}  // namespace zelta::testing

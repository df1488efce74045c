// SIGTERM, SIGHUP and SIGINT reach the window through its event loop: a run under way stops after
// its command, is kept in the history as interrupted, and the window closes; the program's exit
// code says which signal it was.

#include "views/qt/end_signals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <csignal>
#include <nlohmann/json.hpp>

#include "gui_fixture.h"

namespace zelta::testing {
namespace {

using EndSignalsTest = GuiTest;

TEST_F(EndSignalsTest, ASignalDuringARunStopsItKeepsItAndClosesTheWindow) {
  const QString state = QDir::temp().filePath(
      QStringLiteral("zelta-gui-end-%1").arg(QCoreApplication::applicationPid()));
  QDir(state).removeRecursively();
  const QByteArray suiteState = qgetenv("XDG_STATE_HOME");
  qputenv("XDG_STATE_HOME", state.toUtf8());
  for (const auto& [number, code] : {std::pair{SIGTERM, 143}, {SIGHUP, 129}, {SIGINT, 130}}) {
    TfrmMain& frm = Start();
    frm.show();
    EndSignals ending;
    ending.EndWindow(frm);
    // Raised as the run handles its first messages, as from another process.
    QTimer::singleShot(0, [number = number] { std::raise(number); });
    frm.Logic().cmdStartTestClick();

    EXPECT_EQ(ending.Received(), number);
    EXPECT_EQ(ending.ExitCode(), code);
    EXPECT_FALSE(frm.isVisible()) << number;
    EXPECT_TRUE(dialogs.boxes.empty()) << number;
  }
  QFile history(state + QStringLiteral("/zelta/history.jsonl"));
  ASSERT_TRUE(history.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = history.readAll().trimmed().split('\n');
  ASSERT_EQ(lines.size(), 3);
  for (const QByteArray& line : lines) {
    EXPECT_EQ(nlohmann::json::parse(line.toStdString()).at("ended"), "interrupted");
  }
  qputenv("XDG_STATE_HOME", suiteState);
  QDir(state).removeRecursively();
}

}  // namespace
}  // namespace zelta::testing

// SIGTERM, SIGHUP and SIGINT reach the window through its event loop: a run under way stops after
// its command, is kept in the history as interrupted, and the window closes; the program's exit
// code says which signal it was.

#include "views/qt/end_signals.h"

#include <QTimer>
#include <csignal>
#include <nlohmann/json.hpp>

#include "gui_fixture.h"

namespace zelta::testing {
namespace {

using EndSignalsTest = GuiTest;

TEST_F(EndSignalsTest, ASignalDuringARunStopsItKeepsItAndClosesTheWindow) {
  const ScopedGuiState state("zelta-gui-end");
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
  const QList<QByteArray> lines = state.HistoryLines();
  ASSERT_EQ(lines.size(), 3);
  for (const QByteArray& line : lines) {
    EXPECT_EQ(nlohmann::json::parse(line.toStdString()).at("ended"), "interrupted");
  }
}

}  // namespace
}  // namespace zelta::testing

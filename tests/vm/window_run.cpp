// zelta-window-run: the Qt window's whole run on a real drive, with no one at the screen. It builds
// the window as the program does (its start-up finds the drives), picks a drive in its list,
// chooses the log file through the window's own handler and ticks Save log, then clicks Start: the
// run goes through cmdStartTestClick on the machine's real backend. Every box the window shows is
// answered and printed; at the end each item's lamps, the status text and the boxes. Run by
// scripts/vm.sh inside a virtual machine on a kernel drive (QT_QPA_PLATFORM=offscreen); it needs a
// real drive, so ctest does not run it.
//
//   zelta-window-run [--trace FILE] [--simulate [--scenario S]] [--drive N] --log FILE
//
// Exit status: 0 when Start ran, 2 when the window refused to start or the drive is not there.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "app/self_test_items.h"
#include "app/session_opener.h"
#include "views/qt/dialogs.h"
#include "views/qt/image_list.h"
#include "views/qt/qt_message_pump.h"
#include "views/qt/tfrm_main.h"

namespace {

const char* KindName(zelta::Dialogs::Kind kind) {
  switch (kind) {
    case zelta::Dialogs::Kind::Error:
      return "error";
    case zelta::Dialogs::Kind::Warning:
      return "warning";
    case zelta::Dialogs::Kind::Information:
      return "information";
    case zelta::Dialogs::Kind::Question:
      return "question";
  }
  return "?";
}

// The operator: OK on every box, yes to every question, the log path in the file chooser.
class Operator : public zelta::Dialogs {
 public:
  explicit Operator(QString logPath) : logPath_(std::move(logPath)) {}

  void Message(QWidget*, Kind kind, const QString& text, const QColor&) override {
    std::printf("box %s: %s\n", KindName(kind), text.toLocal8Bit().constData());
    std::fflush(stdout);
  }
  bool Question(QWidget*, const QString& text) override {
    std::printf("question: %s\n", text.toLocal8Bit().constData());
    return true;
  }
  QString OpenFileName(QWidget*, const QString&, const QString&) override { return logPath_; }

 private:
  QString logPath_;
};

const char* LampName(int glyph) {
  switch (glyph) {
    case zelta::ImageList::kGreenLamp:
      return "green";
    case zelta::ImageList::kRedLamp:
      return "red";
    case zelta::ImageList::kGreyLamp:
      return "grey";
    case -1:
      return "none";
    default:
      return "other";
  }
}

int Usage() {
  std::fputs(
      "usage: zelta-window-run [--trace FILE] [--simulate [--scenario S]] [--drive N] --log FILE\n",
      stderr);
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_TIME, "");
  zelta::SessionOptions sessionOptions;
  std::string logPath;
  int drive = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--simulate") {
      sessionOptions.simulate = true;
    } else if (arg == "--trace" && hasValue) {
      sessionOptions.tracePath = argv[++i];
    } else if (arg == "--scenario" && hasValue) {
      sessionOptions.scenario = argv[++i];
    } else if (arg == "--log" && hasValue) {
      logPath = argv[++i];
    } else if (arg == "--drive" && hasValue) {
      drive = std::atoi(argv[++i]);
    } else {
      return Usage();
    }
  }
  if (logPath.empty()) return Usage();

  zelta::SessionOpener session;
  if (session.Open(sessionOptions) != zelta::SessionOpener::Failure::None) {
    std::fprintf(stderr, "zelta-window-run: %s\n", session.Error().c_str());
    return 2;
  }
  QApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  zelta::ScopedQtMessagePump pump;
  Operator person(QString::fromLocal8Bit(logPath.c_str()));
  zelta::TfrmMain window(&person, session.Trace());
  if (window.Logic().StartupFailed()) {
    std::puts("start-up refused");
    return 2;
  }
  window.show();
  QApplication::processEvents();

  auto* drives = window.findChild<QComboBox*>(QStringLiteral("cboDrives"));
  for (int i = 0; i < drives->count(); ++i) {
    std::printf("drive %d: %s\n", i, drives->itemText(i).toLocal8Bit().constData());
  }
  if (drive >= 0) {
    if (drive >= drives->count()) {
      std::printf("no drive %d in the list\n", drive);
      return 2;
    }
    // As the operator's pick from the list: the window reacts to activated, not to a new index.
    drives->setCurrentIndex(drive);
    emit drives->activated(drive);
  }
  std::printf("selected: %d\n", drives->currentIndex());

  window.Logic().cmdSelectLogDirClick();
  std::printf("save log: %s\n",
              window.findChild<QCheckBox*>(QStringLiteral("chkSaveLog"))->isChecked()
                  ? "ticked"
                  : "not ticked");
  auto* start = window.findChild<QPushButton*>(QStringLiteral("cmdStartTest"));
  std::printf("start: %s\n", start->isEnabled() ? "enabled" : "disabled");
  std::fflush(stdout);
  start->click();

  for (int n = 0; n < zelta::kItemCount; ++n) {
    const auto* item = window.findChild<QCheckBox*>(QStringLiteral("chkItem%1").arg(n));
    const int pass =
        zelta::GlyphShown(window.findChild<QLabel*>(QStringLiteral("imgItem%1Pass").arg(n)));
    const int fail =
        zelta::GlyphShown(window.findChild<QLabel*>(QStringLiteral("imgItem%1Fail").arg(n)));
    std::printf("item %d %s: pass %s fail %s\n", n, item->text().toLocal8Bit().constData(),
                LampName(pass), LampName(fail));
  }
  std::printf(
      "status: %s\n",
      window.findChild<QLabel*>(QStringLiteral("lblMsg"))->text().toLocal8Bit().constData());
  return 0;
}

#pragma once
// A simulated PC on a virtual clock, the Qt message pump, and boxes answered by the test.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/firmware_drive.h"
#include "platform/sim/sim_pc.h"
#include "views/qt/dialogs.h"
#include "views/qt/qt_message_pump.h"
#include "views/qt/tfrm_main.h"

namespace zelta::testing {

class FakeDialogs : public Dialogs {
 public:
  struct Box {
    Kind kind;
    QString text;
    QColor colour;
  };
  struct FileRequest {
    QString filter;
    QString fileName;
  };

  void Message(QWidget* parent, Kind kind, const QString& text, const QColor& colour) override;
  bool Question(QWidget* parent, const QString& text) override;
  QString OpenFileName(QWidget* parent, const QString& filter, const QString& fileName) override;
  QString SaveFileName(QWidget* parent, const QString& filter, const QString& fileName) override;

  std::vector<Box> boxes;
  std::vector<QString> questions;
  std::vector<FileRequest> fileRequests;
  // Answers in order; when they run out: yes, and cancel.
  std::deque<bool> questionAnswers;
  std::deque<QString> fileAnswers;
  std::vector<FileRequest> saveRequests;
  std::deque<QString> saveAnswers;  // the save dialog's; cancel when they run out
  // Runs while a box is open (the operator acting meanwhile).
  std::function<void(const Box&)> onMessage;
};

// A KALDOR whose GET CONFIGURATION answer is given bytes; every other command goes to its firmware.
class ConfiguredDrive : public sim::VirtualDrive {
 public:
  explicit ConfiguredDrive(std::vector<std::uint8_t> configuration);
  sim::DriveAnswer Execute(const sim::DriveRequest& request) override;

 private:
  sim::FirmwareDrive firmware_;
  std::vector<std::uint8_t> configuration_;
};

// The firmware settings of a drive of the given model.
sim::FirmwareConfig Firmware(const char* model);
// A CD-ROM device at port 1 with the given letter, target and drive.
sim::SimDevice Device(char letter, std::uint8_t target, std::shared_ptr<sim::VirtualDrive> drive);

// The history of runs in a fresh folder of the test's own while the object lives.
class ScopedGuiState {
 public:
  explicit ScopedGuiState(const char* name);
  ~ScopedGuiState();
  ScopedGuiState(const ScopedGuiState&) = delete;
  ScopedGuiState& operator=(const ScopedGuiState&) = delete;

  // The history's lines, as the runs kept them.
  QList<QByteArray> HistoryLines() const;

 private:
  QString folder_;
  QByteArray suiteState_;
};

class GuiTest : public ::testing::Test {
 protected:
  GuiTest();
  ~GuiTest() override;

  // Replaces the PC (a scenario's text, on the virtual clock).
  void UseScenario(const std::string& json);
  void UsePc(std::unique_ptr<sim::SimPc> pc);
  sim::SimPc& pc() { return *pc_; }

  // Builds the window: the whole start-up runs.
  TfrmMain& Start();
  TfrmMain& window() { return *window_; }
  void CloseWindow() { window_.reset(); }

  template <typename T>
  T* Control(const QString& name) const {
    T* control = window_->findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name.toStdString();
    return control;
  }
  QCheckBox* ItemBox(int n) const { return Control<QCheckBox>(QStringLiteral("chkItem%1").arg(n)); }
  int Lamp(int n, const char* which) const;
  QString Message() const { return Control<QLabel>(QStringLiteral("lblMsg"))->text(); }

  FakeDialogs dialogs;

 private:
  std::unique_ptr<sim::SimPc> pc_;
  Platform* previousPlatform_;
  ScopedQtMessagePump pump_;
  std::unique_ptr<TfrmMain> window_;
};

// A drive list with only the supported drive, at E:.
std::unique_ptr<sim::SimPc> PcWithDrive(std::shared_ptr<sim::VirtualDrive> drive);

}  // namespace zelta::testing

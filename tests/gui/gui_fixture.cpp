/*
 * Gives each GUI test a simulated PC, a real main window on top of it, and dialogs that answer
 * from queues filled by the test. The PC is installed as the platform before a window is built,
 * and the window is always destroyed before that PC is replaced. Tests therefore choose their PC
 * first and call Start() afterwards, since choosing a PC discards the current window. The smaller
 * helpers build drives and devices for such a PC.
 */
#include "gui_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstring>

#include "platform/sim/drive_models.h"
#include "platform/sim/scenario.h"
#include "views/qt/image_list.h"
#include "views/qt/se_skin_form.h"

namespace zelta::testing {

// The box is recorded before the callback runs, so the callback already finds it in boxes.
void FakeDialogs::Message(QWidget*, Kind kind, const QString& text, const QColor& colour) {
  boxes.push_back({kind, text, colour});
  if (onMessage) onMessage(boxes.back());
}

bool FakeDialogs::Question(QWidget*, const QString& text) {
  questions.push_back(text);
  if (questionAnswers.empty()) return true;
  const bool answer = questionAnswers.front();
  questionAnswers.pop_front();
  return answer;
}

QString FakeDialogs::OpenFileName(QWidget*, const QString& filter, const QString& fileName) {
  fileRequests.push_back({filter, fileName});
  if (fileAnswers.empty()) return {};
  QString answer = fileAnswers.front();
  fileAnswers.pop_front();
  return answer;
}

QString FakeDialogs::SaveFileName(QWidget*, const QString& filter, const QString& fileName) {
  saveRequests.push_back({filter, fileName});
  if (saveAnswers.empty()) return {};
  QString answer = saveAnswers.front();
  saveAnswers.pop_front();
  return answer;
}

// An unknown model is recorded as a test failure, and the function goes on with the default model
// instead of dereferencing null.
sim::FirmwareConfig Firmware(const char* model) {
  sim::FirmwareConfig config;
  const sim::DriveModel* found = sim::FindDriveModel(model);
  EXPECT_NE(found, nullptr) << model;
  if (found != nullptr) config.model = *found;
  config.medium = true;
  config.powerOnSeconds = 0;
  return config;
}

ConfiguredDrive::ConfiguredDrive(std::vector<std::uint8_t> configuration)
    : firmware_(Firmware("kd4411r")), configuration_(std::move(configuration)) {}

sim::DriveAnswer ConfiguredDrive::Execute(const sim::DriveRequest& request) {
  if (request.cdb[0] != sim::kOpGetConfiguration) return firmware_.Execute(request);
  // Returns no more than the caller asked for: a 20-byte answer to a request for 8 copies 8 bytes
  // and reports 8.
  const auto length =
      static_cast<std::uint32_t>(std::min<std::size_t>(configuration_.size(), request.length));
  if (request.data != nullptr) std::memcpy(request.data, configuration_.data(), length);
  return sim::DriveAnswer::Good(length);
}

sim::SimDevice Device(char letter, std::uint8_t target, std::shared_ptr<sim::VirtualDrive> drive) {
  sim::SimDevice device;
  device.letter = letter;
  device.port = 1;
  device.target = target;
  device.drive = std::move(drive);
  return device;
}

std::unique_ptr<sim::SimPc> PcWithDrive(std::shared_ptr<sim::VirtualDrive> drive) {
  auto pc = std::make_unique<sim::SimPc>();
  pc->AddDevice(Device('E', 1, std::move(drive)));
  return pc;
}

ScopedGuiState::ScopedGuiState(const char* name)
    : folder_(QDir::temp().filePath(QStringLiteral("%1-%2")
                                        .arg(QLatin1String(name))
                                        .arg(QCoreApplication::applicationPid()))),
      suiteState_(qgetenv("XDG_STATE_HOME")) {
  // Clears what an earlier process with the same id may have left, so the history starts empty.
  QDir(folder_).removeRecursively();
  qputenv("XDG_STATE_HOME", folder_.toUtf8());
}

ScopedGuiState::~ScopedGuiState() {
  qputenv("XDG_STATE_HOME", suiteState_);
  QDir(folder_).removeRecursively();
}

QList<QByteArray> ScopedGuiState::HistoryLines() const {
  QFile history(folder_ + QStringLiteral("/zelta/history.jsonl"));
  if (!history.open(QIODevice::ReadOnly)) return {};
  // Trimming removes the final line end, which would otherwise give an extra empty entry after the
  // split.
  return history.readAll().trimmed().split('\n');
}

GuiTest::GuiTest()
    : pc_(sim::DefaultScenario({sim::ClockMode::Virtual})),
      previousPlatform_(InstallPlatform(pc_.get())) {}

// The window goes first, while its platform is still installed; the PC itself is freed later with
// the members.
GuiTest::~GuiTest() {
  window_.reset();
  InstallPlatform(previousPlatform_);
}

void GuiTest::UseScenario(const std::string& json) {
  std::string error;
  std::unique_ptr<sim::SimPc> pc = sim::ParseScenario(json, &error, {sim::ClockMode::Virtual});
  ASSERT_NE(pc, nullptr) << error;
  UsePc(std::move(pc));
}

// The new PC is installed before the assignment frees the old one, so the platform pointer never
// refers to a destroyed PC.
void GuiTest::UsePc(std::unique_ptr<sim::SimPc> pc) {
  window_.reset();
  InstallPlatform(pc.get());
  pc_ = std::move(pc);
}

TfrmMain& GuiTest::Start() {
  // Without this reset the new window would be built while the old one still exists, because
  // make_unique runs before the assignment.
  window_.reset();
  window_ = std::make_unique<TfrmMain>(&dialogs);
  // The tests look at the window's state at once, not after its fades.
  window_->Skin().SetEffects(false);
  return *window_;
}

int GuiTest::Lamp(int n, const char* which) const {
  return GlyphShown(
      Control<QLabel>(QStringLiteral("imgItem%1%2").arg(n).arg(QLatin1String(which))));
}

}  // namespace zelta::testing

// Drives plugged in and taken out on the simulated PC's clock, as a scenario's script says.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/sim/firmware_drive.h"
#include "platform/sim/sim_pc.h"

namespace zelta::sim {

namespace {

// The PC's clock reads 1 s at switch-on.
constexpr std::int64_t kSwitchOnNs = 1'000'000'000;

// A moment of the script on the PC's clock, rounded to whole nanoseconds once, so that the
// watch lands exactly on it and the drives agree about it.
std::int64_t ScriptNs(double seconds) {
  if (std::isinf(seconds)) return std::numeric_limits<std::int64_t>::max();
  return kSwitchOnNs + std::llround(seconds * 1e9);
}

class ScriptWatch : public DriveWatch {
 public:
  explicit ScriptWatch(SimPc& pc) : pc_(pc), since_(pc.NowNanoseconds()) {}
  Change Wait(std::uint32_t milliseconds) override {
    return pc_.WaitForPlugChange(milliseconds, &since_);
  }

 private:
  SimPc& pc_;
  std::int64_t since_;  // the changes up to this moment have been reported
};

}  // namespace

int SimPc::SpanAt(int index, std::int64_t ns) const {
  const SimDevice& device = devices_.at(static_cast<std::size_t>(index));
  if (device.plugged.empty()) return 0;
  for (std::size_t i = 0; i < device.plugged.size(); ++i) {
    const PluggedSpan& span = device.plugged[i];
    if (ns >= ScriptNs(span.from) && ns < ScriptNs(span.until)) return static_cast<int>(i);
  }
  return -1;
}

bool SimPc::DevicePresent(int index) const {
  return SpanAt(index, clock_.NowNs()) >= 0;
}

bool SimPc::LetterPresent(char letter) const {
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    if (devices_[i].letter == letter && !DevicePresent(static_cast<int>(i))) return false;
  }
  return true;
}

void SimPc::PowerOnIfReplugged(int index) {
  const auto at = static_cast<std::size_t>(index);
  const SimDevice& device = devices_.at(at);
  if (device.plugged.empty()) return;
  const int span = SpanAt(index, clock_.NowNs());
  if (span < 0 || span == poweredSpan_.at(at)) return;
  poweredSpan_[at] = span;
  if (auto* firmware = dynamic_cast<FirmwareDrive*>(device.drive.get())) {
    firmware->PowerOn(
        static_cast<double>(ScriptNs(device.plugged[static_cast<std::size_t>(span)].from)) / 1e9);
  }
}

std::int64_t SimPc::NowNanoseconds() const {
  return clock_.NowNs();
}

DriveWatch::Change SimPc::WaitForPlugChange(std::uint32_t milliseconds, std::int64_t* since) {
  std::int64_t now = clock_.NowNs();
  std::int64_t next = std::numeric_limits<std::int64_t>::max();
  bool passed = false;  // a change between *since and now, not yet reported
  for (const SimDevice& device : devices_) {
    for (const PluggedSpan& span : device.plugged) {
      for (const std::int64_t at : {ScriptNs(span.from), ScriptNs(span.until)}) {
        if (at > *since && at <= now) passed = true;
        if (at > now && at < next) next = at;
      }
    }
  }
  if (passed) {
    *since = now;
    return DriveWatch::Change::Changed;
  }
  if (next == std::numeric_limits<std::int64_t>::max()) return DriveWatch::Change::Over;
  const std::int64_t wait =
      std::min(next - now, static_cast<std::int64_t>(milliseconds) * 1'000'000);
  if (clock_.Mode() == ClockMode::Virtual) {
    // Exactly onto the change, so that the drives the caller then looks at have changed.
    clock_.AdvanceNs(wait);
    now += wait;
  } else {
    std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
    now = clock_.NowNs();
  }
  *since = now;
  return next <= now ? DriveWatch::Change::Changed : DriveWatch::Change::Quiet;
}

std::unique_ptr<DriveWatch> SimPc::WatchDrives() {
  return std::make_unique<ScriptWatch>(*this);
}

}  // namespace zelta::sim

// What one ExecuteCommand round trip costs on the simulated PC (request block, device call or ASPI
// request with its event, stopwatch, completion) compared with handing the same request to the
// virtual drive directly. The counter "x_direct" is the round trip's cost in direct calls.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "drive/atapi_device.h"
#include "platform/application.h"
#include "platform/platform.h"
#include "platform/sim/sim_pc.h"
#include "platform/sim/virtual_drive.h"

namespace {

using namespace zelta;

// Answers TEST UNIT READY and a standard INQUIRY; keeps no history, so long runs stay flat.
class BenchDrive : public sim::VirtualDrive {
 public:
  BenchDrive() {
    std::memcpy(inquiry_ + 8, "KALDOR  CD-RW  KD4411R  1.08", 28);
    inquiry_[4] = 91;
  }
  sim::DriveAnswer Execute(const sim::DriveRequest& request) override {
    if (request.cdb[0] == 0x12 && request.data != nullptr) {
      const std::uint32_t n = request.length < sizeof inquiry_ ? request.length : sizeof inquiry_;
      std::memcpy(request.data, inquiry_, n);
      return sim::DriveAnswer::Good(n);
    }
    return sim::DriveAnswer::Good();
  }

 private:
  std::uint8_t inquiry_[96] = {0x05};
};

const std::uint8_t kTestUnitReady[12] = {};
const std::uint8_t kInquiry[12] = {0x12, 0, 0, 0, 0x60};

struct Command {
  const std::uint8_t* cdb;
  TransferDirection direction;
  std::uint32_t length;
};

Command CommandFor(std::int64_t which) {
  return which == 0 ? Command{kTestUnitReady, NoData, 0} : Command{kInquiry, DataIn, 96};
}

sim::DriveRequest RequestFor(const Command& command, std::uint8_t* buffer) {
  sim::DriveRequest request;
  std::memcpy(request.cdb.data(), command.cdb, 12);
  request.direction = command.direction == DataIn ? sim::Direction::In : sim::Direction::None;
  request.data = command.length != 0 ? buffer : nullptr;
  request.length = command.length;
  return request;
}

// The same number of direct calls, timed the same way, for the ratio.
double DirectSeconds(sim::VirtualDrive& drive, const Command& command, std::int64_t iterations) {
  static std::uint8_t buffer[AtapiDevice::kBufferSize];
  const sim::DriveRequest request = RequestFor(command, buffer);
  const auto start = std::chrono::steady_clock::now();
  for (std::int64_t i = 0; i < iterations; ++i) {
    sim::DriveAnswer answer = drive.Execute(request);
    benchmark::DoNotOptimize(answer);
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Arguments: command (0 TEST UNIT READY, 1 INQUIRY of 96 bytes), transport (0 pass-through,
// 1 ASPI completing at once).
void BM_ExecuteCommand(benchmark::State& state) {
  const Command command = CommandFor(state.range(0));
  const bool aspi = state.range(1) != 0;
  sim::SimPc pc;
  ScopedPlatform use(pc);
  auto drive = std::make_shared<BenchDrive>();
  sim::SimDevice device;
  device.letter = 'D';
  device.drive = drive;
  pc.AddDevice(device);
  pc.SetAspi(aspi ? sim::AspiState::Present : sim::AspiState::Absent);
  Application::SetTag(aspi ? 0x7FFF : 0);
  AtapiDevice session(nullptr);
  if (!session.SelectDrive(0) || session.AspiMode() != aspi) {
    state.SkipWithError("the drive could not be selected on the wanted transport");
    return;
  }

  std::int64_t sent = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        session.ExecuteCommand(command.cdb, command.direction, command.length));
    ++sent;
  }
  const double sessionSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (session.LastResult().status != 1) state.SkipWithError("the command did not succeed");
  state.counters["x_direct"] = sessionSeconds / DirectSeconds(*drive, command, sent);
  Application::SetTag(0);
}
BENCHMARK(BM_ExecuteCommand)
    ->ArgNames({"inquiry", "aspi"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1});

void BM_DriveExecute(benchmark::State& state) {
  const Command command = CommandFor(state.range(0));
  BenchDrive drive;
  static std::uint8_t buffer[AtapiDevice::kBufferSize];
  const sim::DriveRequest request = RequestFor(command, buffer);
  for (auto _ : state) {
    sim::DriveAnswer answer = drive.Execute(request);
    benchmark::DoNotOptimize(answer);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DriveExecute)->ArgName("inquiry")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();

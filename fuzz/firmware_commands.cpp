// Feeds arbitrary commands to the simulated firmware through the host that serves it to a kernel:
// any CDB, direction, transfer length and data-out bytes, on any model, tray and disc, with either
// way of telling a unit attention. The firmware parses what hosts send it (mode parameter lists,
// streaming descriptors, self-test packets, addresses and lengths of reads) and the host converts
// mode headers both ways. AddressSanitizer catches any access outside the buffers; the checks
// below catch an answer that writes past the host's length or claims more than it moved.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "atapi_host.h"
#include "platform/sim/drive_models.h"
#include "platform/sim/firmware_drive.h"

namespace {

using namespace zelta;

constexpr std::size_t kGuard = 32;
constexpr std::uint8_t kGuardByte = 0x5A;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::vector<sim::DriveModel>& models = sim::DriveModels();
  sim::FirmwareConfig config;
  config.model = models[input.ConsumeIntegralInRange<std::size_t>(0, models.size() - 1)];
  config.medium = input.ConsumeBool();
  config.trayOpen = input.ConsumeBool();
  config.attentionReport = input.ConsumeBool() ? sim::AttentionReport::Standard
                                               : sim::AttentionReport::TestUnitReadyOnly;
  config.selfTestAttention = input.ConsumeBool();
  config.disc = sim::DiscImage::Blank(input.ConsumeIntegralInRange<std::uint32_t>(1, 64));
  config.powerOnSeconds = input.ConsumeFloatingPointInRange<double>(0, 2);
  sim::FirmwareDrive drive(config);
  drive.PowerOn(0);

  double now = 0;
  const kernel_drive::DeviceCommand device = [&drive, &now](sim::DriveRequest& request) {
    request.now = now;
    return drive.Execute(request);
  };
  while (input.remaining_bytes() > 0) {
    sim::DriveRequest request;
    const std::vector<std::uint8_t> cdb = input.ConsumeBytes<std::uint8_t>(16);
    std::copy(cdb.begin(), cdb.end(), request.cdb.begin());
    request.cdbLength = static_cast<std::uint8_t>(cdb.size() < 6 ? 6 : cdb.size());
    request.direction = static_cast<sim::Direction>(input.ConsumeIntegralInRange<int>(0, 2));
    request.length = input.ConsumeIntegralInRange<std::uint32_t>(0, 70000);
    std::vector<std::uint8_t> buffer(request.length + kGuard, kGuardByte);
    if (request.direction == sim::Direction::Out) {
      const std::vector<std::uint8_t> out = input.ConsumeBytes<std::uint8_t>(
          input.ConsumeIntegralInRange<std::uint32_t>(0, request.length));
      std::copy(out.begin(), out.end(), buffer.begin());
    }
    request.data = request.direction == sim::Direction::None ? nullptr : buffer.data();
    now += input.ConsumeFloatingPointInRange<double>(0, 5);
    const sim::DriveAnswer answer = kernel_drive::SendAsAtapiHost(device, request);
    if (answer.transferred > request.length) std::abort();
    for (std::size_t i = request.length; i < buffer.size(); ++i) {
      if (buffer[i] != kGuardByte) std::abort();
    }
  }
  return 0;
}

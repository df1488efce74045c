// Feeds arbitrary USB/IP messages to the USB bridge of the kernel drive, as the kernel's host
// controller would send them: any header, transfer lengths, setup packets, CBWs, data and
// unlinks, to a bridge of any behaviour with the KALDOR behind it. What is not USB/IP ends the
// connection, as it must; everything else reaches the device. AddressSanitizer catches any access
// outside the buffers; the checks below catch a reply that claims more than it carries or more
// than the transfer holds, or one for a transfer that was never submitted.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <map>
#include <vector>

#include "fuzz_support.h"
#include "platform/sim/drive_models.h"
#include "platform/sim/firmware_drive.h"
#include "usb_storage_device.h"
#include "usbip_connection.h"
#include "usbip_wire.h"

namespace {

using namespace zelta;
namespace usbip = kernel_drive::usbip;

constexpr std::uint32_t kDevid = 0x10002;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  sim::FirmwareConfig config;
  config.model = *sim::FindDriveModel("kd4411r");
  config.medium = input.ConsumeBool();
  if (input.ConsumeBool()) {
    sim::Fault hang;
    hang.opcode = 0xE6;
    hang.action = sim::FaultAction::Timeout;
    config.faults.push_back(hang);
  }
  sim::FirmwareDrive drive(config);
  drive.PowerOn(0);
  sim::UsbBridge bridge;
  bridge.vendorCommands = static_cast<sim::VendorCommands>(input.ConsumeIntegralInRange(0, 2));
  bridge.hang = input.ConsumeBool() ? sim::HangHandling::Stall : sim::HangHandling::Wait;
  bridge.hangSeconds = 1.0;
  if (input.ConsumeBool()) {
    sim::Fault unplug;
    unplug.opcode = input.ConsumeIntegral<std::uint8_t>();
    unplug.occurrence = input.ConsumeIntegralInRange<std::uint32_t>(0, 3);
    bridge.unplugAt = unplug;
  }

  double now = 0;
  kernel_drive::UsbStorageDevice::Hooks hooks;
  hooks.drive = [&drive, &now](sim::DriveRequest& request) {
    request.now = now;
    return drive.Execute(request);
  };
  hooks.now = [&now] { return now; };
  hooks.resetDrive = [&drive, &now] { drive.PowerOn(now); };
  kernel_drive::UsbStorageDevice device(bridge, kernel_drive::UsbIdentity{}, hooks);
  kernel_drive::UsbipConnection connection(-1, device, kDevid, nullptr);

  std::map<std::uint32_t, std::uint32_t> submitted;  // seqnum -> its IN length, 0 for OUT
  std::vector<kernel_drive::UrbDone> done;
  while (input.remaining_bytes() > 0 && !device.Unplugged()) {
    usbip::Header h;
    // Mostly well-formed, so that the device's states are reached; sometimes anything at all.
    const bool wild = input.ConsumeIntegralInRange(0, 15) == 0;
    h.command =
        wild ? input.ConsumeIntegral<std::uint32_t>()
             : (input.ConsumeIntegralInRange(0, 7) == 0 ? usbip::kCmdUnlink : usbip::kCmdSubmit);
    h.seqnum = input.ConsumeIntegralInRange<std::uint32_t>(wild ? 0 : 1, 64);
    h.devid = wild ? input.ConsumeIntegral<std::uint32_t>() : kDevid;
    h.direction = input.ConsumeIntegralInRange<std::uint32_t>(0, wild ? 3 : 1);
    h.ep = input.ConsumeIntegralInRange<std::uint32_t>(0, wild ? 20 : 2);
    h.transferFlags = input.ConsumeIntegral<std::uint32_t>();
    h.transferBufferLength =
        input.ConsumeIntegralInRange<std::uint32_t>(0, wild ? 0xFFFFFFFFu : 4200);
    h.numberOfPackets = wild ? input.ConsumeIntegral<std::uint32_t>() : usbip::kNotIso;
    for (std::uint8_t& b : h.setup) b = input.ConsumeIntegral<std::uint8_t>();
    std::vector<std::uint8_t> out;
    const bool submitsOut = h.command == usbip::kCmdSubmit && h.direction == usbip::kDirOut &&
                            h.transferBufferLength <= kernel_drive::UsbStorageDevice::kMaxTransfer;
    if (submitsOut) {
      out = input.ConsumeBytes<std::uint8_t>(h.transferBufferLength);
      out.resize(h.transferBufferLength);  // the wire always carries the whole transfer
    }
    done.clear();
    if (!connection.Take(h, std::move(out), &done)) break;
    if (h.command == usbip::kCmdSubmit) {
      submitted[h.seqnum] = h.direction == usbip::kDirIn ? h.transferBufferLength : 0;
    }
    now += input.ConsumeFloatingPointInRange<double>(0, 2);
    device.Tick(&done);
    for (const kernel_drive::UrbDone& d : done) {
      if (d.unlinkReply) continue;
      const auto it = submitted.find(d.seqnum);
      Check(it != submitted.end());
      // IN: the data carried is what the reply claims, never more than the transfer holds.
      Check(d.data.size() == (it->second > 0 ? d.actualLength : 0));
      Check(it->second == 0 || d.actualLength <= it->second);
      submitted.erase(it);
    }
    connection.GivenBack(done);
  }
  return 0;
}

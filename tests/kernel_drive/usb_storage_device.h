#pragma once
// A USB mass-storage device with one Bulk-Only interface, as the kernel's host controller meets
// it over USB/IP: the control endpoint's standard requests and the class requests Get Max LUN
// and Bulk-Only Mass Storage Reset; each command as a CBW on the bulk-out endpoint, its data as
// transfers of their own, and its CSW with the residue on the bulk-in endpoint; stalls, halts
// cleared by the host, a device that keeps both endpoints halted after a CBW it cannot take until
// the host resets it. Behind it, a bridge (sim::UsbBridge) passes each command block to the ATAPI
// drive. Pure logic: URBs in, completions out, no I/O, so that tests drive it in-process.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "atapi_host.h"
#include "platform/sim/usb_bridge.h"
#include "usb_descriptors.h"

namespace zelta::kernel_drive {

struct Urb {
  std::uint32_t seqnum = 0;
  std::uint8_t endpoint = 0;
  bool in = false;
  std::uint32_t length = 0;  // the transfer's buffer length
  std::array<std::uint8_t, 8> setup{};
  std::vector<std::uint8_t> out;  // the data of an OUT transfer, `length` bytes
};

struct UrbDone {
  std::uint32_t seqnum = 0;
  std::int32_t status = 0;
  std::uint32_t actualLength = 0;  // OUT: the bytes taken; IN: the bytes in `data`
  std::vector<std::uint8_t> data;
  bool unlinkReply = false;  // a RET_UNLINK for the CMD_UNLINK of this seqnum
};

class UsbStorageDevice {
 public:
  struct Hooks {
    DeviceCommand drive;               // one command to the drive behind the bridge
    std::function<void()> resetDrive;  // the bridge resets the drive (an ATAPI reset)
    std::function<double()> now;       // seconds, for the bridge's own time-out
    std::function<void(const std::string&)> log;
  };
  // Endpoints for usbip::Problem: control both ways, bulk-out 1, bulk-in 2.
  static constexpr std::uint32_t kEndpoints =
      (1u << 0) | (1u << kBulkOutEndpoint) | (1u << (16 + 0)) | (1u << (16 + kBulkInEndpoint));
  static constexpr std::uint32_t kMaxTransfer = 1u << 20;

  UsbStorageDevice(sim::UsbBridge bridge, UsbIdentity identity, Hooks hooks);

  // A submitted transfer; what completes because of it (it or others held before) is appended.
  void Submit(Urb urb, std::vector<UrbDone>* done);
  // CMD_UNLINK `seqnum` of the submission `target`: taken back if it is still held.
  void Unlink(std::uint32_t seqnum, std::uint32_t target, std::vector<UrbDone>* done);
  // The bridge's own time-out, when it has one running: call Tick at or after it.
  std::optional<double> Deadline() const;
  void Tick(std::vector<UrbDone>* done);
  // The bridge's script pulled the plug: nothing more is answered.
  bool Unplugged() const { return unplugged_; }
  // Plugged in again: a new device on the bus, the drive started afresh.
  void Replug();
  // Bulk-Only resets (class request) and re-configurations since the device was made.
  int Resets() const { return resets_; }
  // The bridge's clock, when it has one.
  std::optional<double> Now() const {
    return hooks_.now ? std::optional<double>(hooks_.now()) : std::nullopt;
  }

 private:
  enum class Phase { Idle, DataOut, DataIn, Status, Hung };
  enum class HostWants { None, In, Out };
  struct Command {
    std::uint32_t tag = 0;
    std::uint32_t expected = 0;  // dCBWDataTransferLength
    HostWants wants = HostWants::None;
    std::array<std::uint8_t, 16> cdb{};
    std::uint8_t cdbLength = 0;
    std::vector<std::uint8_t> data;  // the data-out taken, or the data-in to send
    std::uint32_t moved = 0;         // bytes of the data phase done
    bool discard = false;            // data-out taken but not passed on
    std::uint8_t status = 0;         // of the CSW: 0 passed, 1 failed, 2 phase error
    std::uint32_t residue = 0;
    double hungSince = 0;
  };

  // usb_control.cpp
  void Control(const Urb& urb, std::vector<UrbDone>* done);
  std::optional<std::vector<std::uint8_t>> Descriptor(std::uint16_t value, std::uint16_t index);
  bool ClearHalt(std::uint16_t endpoint);
  // The state a Bulk-Only reset or a new configuration leaves: nothing in hand, no halts.
  void ResetFunction(const char* why);

  // bulk_only.cpp
  void Pump(std::vector<UrbDone>* done);
  bool TakeCbw(const Urb& urb, std::vector<UrbDone>* done);
  void TakeData(const Urb& urb, std::vector<UrbDone>* done);
  void SendData(const Urb& urb, std::vector<UrbDone>* done);
  void SendCsw(const Urb& urb, std::vector<UrbDone>* done);
  void Execute();
  void Finish(std::uint8_t status, std::uint32_t residue);
  bool UnplugsAt(const Command& command);
  void Log(const std::string& line) const;

  sim::UsbBridge bridge_;
  UsbIdentity identity_;
  Hooks hooks_;
  std::uint8_t configuration_ = 0;
  bool inHalted_ = false;
  bool outHalted_ = false;
  bool wedged_ = false;  // a CBW that could not be taken: only a reset clears the halts
  Phase phase_ = Phase::Idle;
  Command command_;
  std::deque<Urb> heldIn_;
  std::deque<Urb> heldOut_;
  // The bridge refused the last command itself: its sense, for the host's REQUEST SENSE.
  std::optional<std::array<std::uint8_t, 3>> bridgeSense_;
  std::uint32_t unplugCount_ = 0;
  bool unplugged_ = false;
  int resets_ = 0;
};

}  // namespace zelta::kernel_drive

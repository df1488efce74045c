/*
 * Plays the part of an ASPI manager: it builds a set of simulated devices from a configuration
 * text and answers request blocks against them. Send picks the handler by command code; adapter
 * and device-type queries are answered at once, while SCSI commands end in Complete, either within
 * Send or later if the defer callback takes them. Complete runs the drive's firmware, fills in the
 * results, stores the status last and then signals the sender's event. Counters and simulated time
 * are shared between threads under mutex_, while the device list is filled in the constructor and
 * only read afterwards.
 */
#include "aspi_manager.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/sim/drive_models.h"

namespace zelta::fixture {

namespace {

// The status byte is read by the sender while we write it, from another thread.
void StoreStatus(std::uint8_t& status, std::uint8_t value) {
  // Release order makes everything written to the request before the status, such as sense data,
  // visible to a sender that reads the final status with acquire order.
  std::atomic_ref<std::uint8_t>(status).store(value, std::memory_order_release);
}

// "HA.TARGET.LUN:MODEL"; false when it is not of that form.
bool ParseDevice(const std::string& text, int* adapter, int* target, int* lun, std::string* model) {
  // For example, 1.3.0:cdrom gives adapter 1, target 3, LUN 0 and model cdrom. The outputs may
  // already be changed when the result is false.
  const auto colon = text.find(':');
  if (colon == std::string::npos) return false;
  char dot1 = 0;
  char dot2 = 0;
  std::istringstream address(text.substr(0, colon));
  if (!(address >> *adapter >> dot1 >> *target >> dot2 >> *lun) || dot1 != '.' || dot2 != '.') {
    return false;
  }
  *model = text.substr(colon + 1);
  // These ranges also ensure that the constructor's casts to one byte lose nothing.
  return *adapter >= 0 && *adapter < 256 && *target >= 0 && *target < 16 && *lun >= 0 && *lun < 8;
}

}  // namespace

// Reads blank-separated key=value words, such as "devices=0.0.0:kd4411r completion=deferred".
// Unknown keys and malformed words, numbers or devices are skipped without an error, leaving the
// earlier setting in place.
AspiManager::AspiManager(const std::string& config, SignalFn signal, DeferFn defer)
    : signal_(std::move(signal)), defer_(std::move(defer)) {
  // Stays -1 until a valid adapters= word is read, which tells "not given" from an explicit 0.
  int adapters = -1;
  int highest = 0;
  std::istringstream words(config);
  std::string word;
  while (words >> word) {
    const auto equals = word.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = word.substr(0, equals);
    const std::string value = word.substr(equals + 1);
    if (key == "support") {
      char* end = nullptr;
      const unsigned long status = std::strtoul(value.c_str(), &end, 16);
      // Requires at least one digit and nothing after the number: E8 is taken as 0xE8, while E8x
      // is ignored.
      if (end != value.c_str() && *end == '\0' && status <= 0xFF) {
        supportStatus_ = static_cast<std::uint8_t>(status);
      }
    } else if (key == "completion") {
      deferred_ = value == "deferred";
    } else if (key == "adapters") {
      char* end = nullptr;
      const long count = std::strtol(value.c_str(), &end, 10);
      if (end != value.c_str() && *end == '\0' && count >= 0 && count <= 0xFF) {
        adapters = static_cast<int>(count);
      }
    } else if (key == "devices") {
      std::istringstream list(value);
      std::string entry;
      while (std::getline(list, entry, ',')) {
        int adapter = 0;
        int target = 0;
        int lun = 0;
        std::string model;
        if (!ParseDevice(entry, &adapter, &target, &lun, &model)) continue;
        Device device;
        device.adapter = static_cast<std::uint8_t>(adapter);
        device.target = static_cast<std::uint8_t>(target);
        device.lun = static_cast<std::uint8_t>(lun);
        // A disk gets a type but no firmware drive; Complete relies on the empty pointer to tell
        // the two apart.
        if (model == "disk") {
          device.type = 0x00;
        } else if (const sim::DriveModel* known = sim::FindDriveModel(model)) {
          sim::FirmwareConfig firmware;
          firmware.model = *known;
          // Held by shared pointer, so the copy put into devices_ refers to the same drive and its
          // state.
          device.drive = std::make_shared<sim::FirmwareDrive>(firmware);
        } else {
          // An unknown model is dropped before it can raise the highest adapter number.
          continue;
        }
        devices_.push_back(device);
        highest = std::max(highest, adapter);
      }
    }
  }
  // Adapters are numbered from 0, so devices on adapters 0 and 1 give a count of 2. With no
  // devices at all the count is 1.
  adapters_ = adapters >= 0 ? adapters : highest + 1;
}

std::uint32_t AspiManager::SupportInfo() const {
  // Status in the second byte, adapter count in the lowest: status E8 with one adapter gives
  // 0xE801.
  return (static_cast<std::uint32_t>(supportStatus_) << 8) |
         static_cast<std::uint32_t>(adapters_ & 0xFF);
}

// If two entries share an address, the one listed first in the configuration answers. The pointer
// refers into devices_.
const AspiManager::Device* AspiManager::Find(std::uint8_t adapter, std::uint8_t target,
                                             std::uint8_t lun) const {
  for (const Device& device : devices_) {
    if (device.adapter == adapter && device.target == target && device.lun == lun) return &device;
  }
  return nullptr;
}

std::uint32_t AspiManager::Send(void* srb) {
  if (srb == nullptr) return SS_ERR;
  auto* header = static_cast<std::uint8_t*>(srb);
  switch (header[0]) {
    case SC_HA_INQUIRY:
      return HostAdapterInquiry(static_cast<SRB_HAInquiry*>(srb));
    case SC_GET_DEV_TYPE:
      return DeviceType(static_cast<SRB_GDEVBlock*>(srb));
    case SC_EXEC_SCSI_CMD: {
      auto* request = static_cast<SRB_ExecSCSICmd*>(srb);
      // Must come before defer_: another thread may finish the request before defer_ returns, and
      // a later store would overwrite its final status.
      StoreStatus(request->SRB_Status, SS_PENDING);
      // Returns the constant rather than reading the request, which may already be complete. If
      // defer_ declines, the command is completed here on the caller's thread.
      if (deferred_ && defer_(request)) return SS_PENDING;
      Complete(request, false);
      return std::atomic_ref<std::uint8_t>(request->SRB_Status).load();
    }
    default:
      // With an unknown command the block's type is unknown too, so the status goes through its
      // byte position, the second in the header.
      StoreStatus(header[1], SS_ERR);
      return SS_ERR;
  }
}

std::uint32_t AspiManager::HostAdapterInquiry(SRB_HAInquiry* request) const {
  if (request->SRB_HaId >= adapters_) {
    StoreStatus(request->SRB_Status, SS_INVALID_HA);
    return SS_INVALID_HA;
  }
  request->HA_Count = static_cast<std::uint8_t>(adapters_);
  request->HA_SCSI_ID = 7;
  // Both names are fixed 16-byte fields padded with blanks, with no terminating zero.
  std::memcpy(request->HA_ManagerId, "ZELTA FIXTURE   ", 16);
  std::memcpy(request->HA_Identifier, "WINE TEST HOST  ", 16);
  StoreStatus(request->SRB_Status, SS_COMP);
  return SS_COMP;
}

// A number beyond the adapter count and an empty address on an existing adapter give different
// statuses, so a scan can tell them apart.
std::uint32_t AspiManager::DeviceType(SRB_GDEVBlock* request) const {
  if (request->SRB_HaId >= adapters_) {
    StoreStatus(request->SRB_Status, SS_INVALID_HA);
    return SS_INVALID_HA;
  }
  const Device* device = Find(request->SRB_HaId, request->SRB_Target, request->SRB_Lun);
  if (device == nullptr) {
    StoreStatus(request->SRB_Status, SS_NO_DEVICE);
    return SS_NO_DEVICE;
  }
  request->SRB_DeviceType = device->type;
  StoreStatus(request->SRB_Status, SS_COMP);
  return SS_COMP;
}

// Real time since the start plus the seconds commands have claimed: 2 real seconds and 30 claimed
// ones give 32. It locks mutex_ itself, so Complete calls it before taking the lock.
double AspiManager::Now() {
  const std::chrono::duration<double> since = std::chrono::steady_clock::now() - start_;
  std::lock_guard lock(mutex_);
  return since.count() + busySeconds_;
}

void AspiManager::Complete(SRB_ExecSCSICmd* request, bool onThread) {
  const Device* device = Find(request->SRB_HaId, request->SRB_Target, request->SRB_Lun);
  // Starting from a failure lets an address without a device fall through to the selection
  // time-out below.
  sim::DriveAnswer answer = sim::DriveAnswer::TransportFailure();
  if (device != nullptr && device->drive) {
    sim::DriveRequest command;
    std::copy_n(request->CDBByte, 16, command.cdb.begin());
    command.cdbLength = request->SRB_CDBLen;
    // Data moves only if exactly one direction bit is set; neither or both count as no transfer.
    const std::uint8_t direction = request->SRB_Flags & (SRB_DIR_IN | SRB_DIR_OUT);
    command.direction = direction == SRB_DIR_IN    ? sim::Direction::In
                        : direction == SRB_DIR_OUT ? sim::Direction::Out
                                                   : sim::Direction::None;
    if (command.direction != sim::Direction::None) {
      command.data = request->SRB_BufPointer;
      command.length = command.data == nullptr ? 0 : request->SRB_BufLen;
    }
    command.lun = request->SRB_Lun;
    command.now = Now();
    answer = device->drive->Execute(command);
    // Taken only after Execute, so the lock is not held while the firmware runs.
    std::lock_guard lock(mutex_);
    // Time passes for the drive without the test waiting for it.
    busySeconds_ += answer.seconds;
    ++stats_.executed;
    if (onThread) ++stats_.completedOnThread;
    stats_.lastFlags = request->SRB_Flags;
    std::copy_n(request->CDBByte, 12, stats_.lastCdb);
  } else if (device != nullptr) {
    answer = sim::DriveAnswer::Good();  // a device without firmware takes anything
  }

  std::uint8_t status = SS_COMP;
  if (!answer.carriedOut) {
    request->SRB_HaStat = 0x11;  // selection time-out
    status = SS_ERR;
  } else if (!answer.IsGood()) {
    request->SRB_TargStat = answer.Status();
    if (answer.CheckCondition()) {
      // The smallest of the four sizes limits the copy: a sender with room for 14 bytes gets at
      // most 14 of an 18-byte answer.
      const std::size_t bytes =
          std::min<std::size_t>({request->SRB_SenseLen, sizeof request->SenseArea,
                                 answer.sense.size(), answer.senseLength});
      std::memcpy(request->SenseArea, answer.sense.data(), bytes);
    }
    status = SS_ERR;
  }
  // The sender may reuse the request once the status is set: take what we still need first.
  HANDLE event = request->SRB_PostProc;
  const bool notify = (request->SRB_Flags & SRB_EVENT_NOTIFY) != 0 && event != nullptr;
  StoreStatus(request->SRB_Status, status);
  if (!notify) return;
  // Counted before the event is set: the sender looks at the counters as soon as it wakes.
  {
    std::lock_guard lock(mutex_);
    ++stats_.eventsSignalled;
  }
  // Takes back the early count if the event could not be set.
  if (!signal_(event)) {
    std::lock_guard lock(mutex_);
    --stats_.eventsSignalled;
  }
}

Stats AspiManager::GetStats() const {
  Stats stats;
  {
    std::lock_guard lock(mutex_);
    stats = stats_;
  }
  // Run counts are kept by the drives, so the total is summed afresh on each call, outside mutex_.
  stats.selfTestRuns = 0;
  for (const Device& device : devices_) {
    if (!device.drive) continue;
    for (int runs : device.drive->SelfTestRuns()) stats.selfTestRuns += runs;
  }
  return stats;
}

}  // namespace zelta::fixture

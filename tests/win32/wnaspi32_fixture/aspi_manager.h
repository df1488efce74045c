#pragma once
// The ASPI manager inside the WNASPI32.dll test fixture: host adapters and devices as the
// configuration text describes them (see fixture_control.h), the simulated drives behind the
// CD-ROM devices, and the three requests the drive session sends.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fixture_control.h"
#include "platform/records.h"
#include "platform/sim/firmware_drive.h"

namespace zelta::fixture {

class AspiManager {
 public:
  // Sets the completion event of a request (SRB_PostProc).
  using SignalFn = std::function<bool(HANDLE event)>;
  // Runs a request's completion later on another thread; false when no thread could be had.
  using DeferFn = std::function<bool(SRB_ExecSCSICmd* request)>;

  AspiManager(const std::string& config, SignalFn signal, DeferFn defer);

  std::uint32_t SupportInfo() const;
  std::uint32_t Send(void* srb);
  // Carries out an execute request and finishes it: status, sense, then the event.
  void Complete(SRB_ExecSCSICmd* request, bool onThread);
  Stats GetStats() const;

 private:
  struct Device {
    std::uint8_t adapter = 0;
    std::uint8_t target = 0;
    std::uint8_t lun = 0;
    std::uint8_t type = DTYPE_CDROM;
    std::shared_ptr<sim::FirmwareDrive> drive;  // null for a device of another type
  };

  const Device* Find(std::uint8_t adapter, std::uint8_t target, std::uint8_t lun) const;
  std::uint32_t HostAdapterInquiry(SRB_HAInquiry* request) const;
  std::uint32_t DeviceType(SRB_GDEVBlock* request) const;
  double Now();

  SignalFn signal_;
  DeferFn defer_;
  std::uint8_t supportStatus_ = SS_COMP;
  bool deferred_ = false;
  int adapters_ = 1;
  std::vector<Device> devices_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();

  mutable std::mutex mutex_;
  double busySeconds_ = 0.0;  // what the drives' commands took, added to the clock they see
  Stats stats_{};
};

}  // namespace zelta::fixture

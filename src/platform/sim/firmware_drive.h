#pragma once
// An ATAPI CD/DVD drive with firmware: standard INQUIRY data, the capabilities page, the feature
// list, the media event status, a tray with a medium and its timings, readiness after power-on and
// after loading, and (on the KALDOR model) the vendor self-test exchange 0xE6. Faults are injected
// per command. Every answer is computed whole and then cut to the host's allocation, as drives do.

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/drive_models.h"
#include "platform/sim/firmware_fault.h"
#include "platform/sim/virtual_drive.h"

namespace zelta::sim {

inline constexpr std::uint8_t kOpTestUnitReady = 0x00;
inline constexpr std::uint8_t kOpRequestSense = 0x03;
inline constexpr std::uint8_t kOpInquiry = 0x12;
inline constexpr std::uint8_t kOpStartStopUnit = 0x1B;
inline constexpr std::uint8_t kOpPreventAllow = 0x1E;
inline constexpr std::uint8_t kOpGetConfiguration = 0x46;
inline constexpr std::uint8_t kOpGetEventStatus = 0x4A;
inline constexpr std::uint8_t kOpModeSense10 = 0x5A;
inline constexpr std::uint8_t kOpSelfTest = 0xE6;
inline constexpr std::uint8_t kSelfTestRequest = 0x02;
inline constexpr std::uint8_t kSelfTestResult = 0x03;

inline constexpr std::uint16_t kSelfTestFeature = 0xFFDF;
inline constexpr int kSelfTestCount = 7;
inline constexpr std::size_t kSelfTestPacketLength = 12;

// The drive numbers its tests differently from the window's rows: row 4 (Tray Out) is test 5 and
// row 5 (Tray In) is test 4.
constexpr int TestIndexOfItem(int item) {
  return item == 4 ? 5 : item == 5 ? 4 : item;
}
inline constexpr int kTestTrayIn = 4;
inline constexpr int kTestTrayOut = 5;

struct FirmwareConfig {
  DriveModel model;  // identification, capabilities, profiles, whether the self-test exists
  std::array<bool, kSelfTestCount> offered{true, true, true, true, true, true, true};  // by test
  std::array<bool, kSelfTestCount> failing{};                                          // by test
  std::array<double, kSelfTestCount> testSeconds{1.0, 0.6, 0.6, 0.8, 1.5, 1.2, 1.5};   // by test
  bool medium = false;  // a disc lies in the tray
  bool trayOpen = false;
  bool ejectJammed = false;
  bool loadJammed = false;
  double powerOnSeconds = 0.5;  // becoming ready after power-on
  double spinUpSeconds = 2.0;   // becoming ready after a disc was loaded
  double ejectSeconds = 1.2;
  double loadSeconds = 1.5;
  double jamSeconds = 3.0;        // how long the motor strains before a jammed move gives up
  double commandSeconds = 0.002;  // any other command
  // The unit serial number, empty for none. A drive with one reports it in the unit serial number
  // page of INQUIRY (listed in the supported-pages page) and in the logical unit serial number
  // feature 0x0108, each where its flag allows; a drive without one has no VPD pages at all.
  std::string serial;
  bool serialPage = true;
  bool serialFeature = true;
  std::vector<Fault> faults;
};

class FirmwareDrive : public VirtualDrive {
 public:
  explicit FirmwareDrive(FirmwareConfig config);

  DriveAnswer Execute(const DriveRequest& request) override;

  // The moment the drive was switched on, on the PC's clock; without it, the first command's.
  void PowerOn(double now);
  void AddFault(const Fault& fault);

  // What an operator could do or see at the drive.
  bool TrayOpen() const;
  bool HasMedium() const;
  void SetTrayOpen(bool open);
  void SetMedium(bool medium);
  // How often each test (by test index) has been run.
  std::array<int, kSelfTestCount> SelfTestRuns() const;
  FirmwareConfig Config() const;

 private:
  struct Reply {
    DriveAnswer answer;
    std::vector<std::uint8_t> data;  // the whole data-in answer, before the allocation cut
    std::uint32_t allocation = 0;
  };

  Reply Dispatch(const DriveRequest& request);
  Reply TestUnitReady(const DriveRequest& request);
  Reply RequestSense(const DriveRequest& request);
  Reply Inquiry(const DriveRequest& request);
  Reply StartStopUnit(const DriveRequest& request);
  Reply PreventAllow(const DriveRequest& request);
  Reply ModeSense(const DriveRequest& request);
  Reply GetConfiguration(const DriveRequest& request);
  Reply GetEventStatus(const DriveRequest& request);
  Reply SelfTest(const DriveRequest& request);
  Reply SelfTestRequest(const DriveRequest& request);
  Reply SelfTestResult(const DriveRequest& request);

  std::vector<std::uint8_t> FeatureList(std::uint8_t requestType, std::uint16_t start) const;
  void Eject(double now);
  void Load(double now, double seconds);
  Reply Good() const;
  Reply Check(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq = 0) const;

  mutable std::mutex mutex_;
  FirmwareConfig config_;
  std::vector<std::uint32_t> faultCounts_;
  bool trayOpen_;
  bool medium_;
  bool locked_ = false;
  std::optional<double> poweredOnAt_;
  double readyAt_ = 0.0;
  std::uint8_t pendingAttention_ = 0;  // ASC of a unit attention not yet reported, 0 for none
  std::uint8_t mediaEvent_ = 0;        // media event code not yet reported
  std::array<std::uint8_t, 18> lastSense_{};
  std::optional<int> lastTest_;  // the test of the last accepted request, until the next request
  bool lastTestPassed_ = false;
  std::array<int, kSelfTestCount> runs_{};
};

}  // namespace zelta::sim

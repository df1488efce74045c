#pragma once
// An ATAPI CD/DVD drive with firmware, as an MMC-3 drive of its time answers: standard INQUIRY
// data, the mode pages of its kind with their changeable masks, the feature list, event status,
// a tray with a disc and its timings, readiness and unit attentions, the disc's reads (an ISO 9660
// image or a disc of zeros), speeds, and (on the KALDOR model) the vendor self-test exchange 0xE6.
// Faults are injected per command. Every answer is computed whole and then cut to the host's
// allocation, as drives do. Being ATAPI, it knows no 6-byte mode commands: a host adapter in front
// of it (a kernel's SCSI layer over ATA) translates those.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/disc_image.h"
#include "platform/sim/drive_models.h"
#include "platform/sim/firmware_fault.h"
#include "platform/sim/virtual_drive.h"

namespace zelta::sim {

inline constexpr std::uint8_t kOpTestUnitReady = 0x00;
inline constexpr std::uint8_t kOpRequestSense = 0x03;
inline constexpr std::uint8_t kOpInquiry = 0x12;
inline constexpr std::uint8_t kOpModeSelect6 = 0x15;
inline constexpr std::uint8_t kOpModeSense6 = 0x1A;
inline constexpr std::uint8_t kOpStartStopUnit = 0x1B;
inline constexpr std::uint8_t kOpSendDiagnostic = 0x1D;
inline constexpr std::uint8_t kOpPreventAllow = 0x1E;
inline constexpr std::uint8_t kOpReadFormatCapacities = 0x23;
inline constexpr std::uint8_t kOpReadCapacity = 0x25;
inline constexpr std::uint8_t kOpRead10 = 0x28;
inline constexpr std::uint8_t kOpSeek10 = 0x2B;
inline constexpr std::uint8_t kOpSynchronizeCache = 0x35;
inline constexpr std::uint8_t kOpReadSubChannel = 0x42;
inline constexpr std::uint8_t kOpReadToc = 0x43;
inline constexpr std::uint8_t kOpPlayAudio10 = 0x45;
inline constexpr std::uint8_t kOpGetConfiguration = 0x46;
inline constexpr std::uint8_t kOpPlayAudioMsf = 0x47;
inline constexpr std::uint8_t kOpGetEventStatus = 0x4A;
inline constexpr std::uint8_t kOpPauseResume = 0x4B;
inline constexpr std::uint8_t kOpStopPlayScan = 0x4E;
inline constexpr std::uint8_t kOpReadDiscInformation = 0x51;
inline constexpr std::uint8_t kOpReadTrackInformation = 0x52;
inline constexpr std::uint8_t kOpModeSelect10 = 0x55;
inline constexpr std::uint8_t kOpModeSense10 = 0x5A;
inline constexpr std::uint8_t kOpReadBufferCapacity = 0x5C;
inline constexpr std::uint8_t kOpReportLuns = 0xA0;
inline constexpr std::uint8_t kOpPlayAudio12 = 0xA5;
inline constexpr std::uint8_t kOpRead12 = 0xA8;
inline constexpr std::uint8_t kOpGetPerformance = 0xAC;
inline constexpr std::uint8_t kOpSetStreaming = 0xB6;
inline constexpr std::uint8_t kOpReadCdMsf = 0xB9;
inline constexpr std::uint8_t kOpScan = 0xBA;
inline constexpr std::uint8_t kOpSetCdSpeed = 0xBB;
inline constexpr std::uint8_t kOpMechanismStatus = 0xBD;
inline constexpr std::uint8_t kOpReadCd = 0xBE;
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

// Which commands report a pending unit attention.
enum class AttentionReport : std::uint8_t {
  // The first command that may report one does, and clears it: every command but INQUIRY, REPORT
  // LUNS, GET CONFIGURATION and GET EVENT STATUS NOTIFICATION; REQUEST SENSE returns it as data.
  Standard,
  // Only TEST UNIT READY, after becoming ready: the firmware this simulator first modelled.
  TestUnitReadyOnly,
};

struct FirmwareConfig {
  DriveModel model;  // identification, capabilities, profiles, whether the self-test exists
  std::array<bool, kSelfTestCount> offered{true, true, true, true, true, true, true};  // by test
  std::array<bool, kSelfTestCount> failing{};                                          // by test
  std::array<double, kSelfTestCount> testSeconds{1.0, 0.6, 0.6, 0.8, 1.5, 1.2, 1.5};   // by test
  bool medium = false;  // a disc lies in the tray
  // The disc's contents when there is one; null: a disc of kBlankDiscSectors zeros.
  std::shared_ptr<const DiscImage> disc;
  bool trayOpen = false;
  bool ejectJammed = false;
  bool loadJammed = false;
  AttentionReport attentionReport = AttentionReport::Standard;
  // Whether the self-test's own tray load (Tray In) counts as a medium change with its unit
  // attention, as a load by the host or the tray button does.
  bool selfTestAttention = false;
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

  // What an operator could do or see at the drive. Pressing the tray button moves the tray as
  // the host's START STOP UNIT does, with the same events and unit attention.
  bool TrayOpen() const;
  bool HasMedium() const;
  void PressTrayButton(double now);
  // How often each test (by test index) has been run.
  std::array<int, kSelfTestCount> SelfTestRuns() const;
  FirmwareConfig Config() const;

 private:
  struct Reply {
    DriveAnswer answer;
    std::vector<std::uint8_t> data;  // the whole data-in answer, before the allocation cut
    std::uint32_t allocation = 0;
  };
  // One mode page: what MODE SENSE reports for each page control, and what MODE SELECT may set.
  struct ModePage {
    std::vector<std::uint8_t> current;
    std::vector<std::uint8_t> defaults;
    std::vector<std::uint8_t> changeable;
  };

  Reply Dispatch(const DriveRequest& request);
  std::optional<Reply> ReportAttention(const DriveRequest& request);
  void EstablishAttention(double now);
  Reply TestUnitReady(const DriveRequest& request);
  Reply RequestSense(const DriveRequest& request);
  Reply StartStopUnit(const DriveRequest& request);
  Reply PreventAllow(const DriveRequest& request);
  Reply GetEventStatus(const DriveRequest& request);
  Reply MechanismStatus(const DriveRequest& request);
  Reply SendDiagnostic(const DriveRequest& request);

  // firmware_identity.cpp
  Reply Inquiry(const DriveRequest& request);
  Reply GetConfiguration(const DriveRequest& request);
  std::vector<std::uint8_t> FeatureList(std::uint8_t requestType, std::uint16_t start) const;

  // firmware_mode_pages.cpp
  void BuildModePages();
  std::vector<std::uint8_t> CapabilitiesPage() const;
  Reply ModeSense(const DriveRequest& request);
  Reply ModeSelect(const DriveRequest& request);
  bool PageSettingValid(std::uint8_t code, const std::vector<std::uint8_t>& page) const;
  Reply SetCdSpeed(const DriveRequest& request);
  Reply SetStreaming(const DriveRequest& request);
  Reply GetPerformance(const DriveRequest& request);
  Reply ReadBufferCapacity(const DriveRequest& request);

  // firmware_disc.cpp
  std::optional<Reply> MediumNotReady(double now) const;
  Reply ReadCapacity(const DriveRequest& request);
  Reply Read(const DriveRequest& request, std::uint32_t lba, std::uint32_t count);
  Reply ReadCd(const DriveRequest& request, std::uint32_t lba, std::uint32_t count);
  Reply ReadToc(const DriveRequest& request);
  Reply ReadDiscInformation(const DriveRequest& request);
  Reply ReadTrackInformation(const DriveRequest& request);
  Reply ReadFormatCapacities(const DriveRequest& request);
  Reply ReadSubChannel(const DriveRequest& request);
  Reply AudioCommand(const DriveRequest& request);
  Reply Seek(const DriveRequest& request);
  std::uint32_t DiscSectors() const;

  // firmware_self_test.cpp
  Reply SelfTest(const DriveRequest& request);
  Reply SelfTestRequest(const DriveRequest& request);
  Reply SelfTestResult(const DriveRequest& request);

  void Eject();
  void Load(double now, double seconds, bool bySelfTest);
  Reply Good() const;
  Reply Check(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq = 0) const;
  // A good answer of data, cut to the allocation.
  Reply Data(std::vector<std::uint8_t> data, std::uint32_t allocation) const;

  mutable std::mutex mutex_;
  FirmwareConfig config_;
  std::shared_ptr<const DiscImage> disc_;
  std::vector<std::uint32_t> faultCounts_;
  bool trayOpen_;
  bool medium_;
  bool locked_ = false;
  std::optional<double> poweredOnAt_;
  double readyAt_ = 0.0;
  std::uint8_t pendingAttention_ = 0;   // ASC of a unit attention not yet reported, 0 for none
  std::optional<double> mediumChange_;  // when a loaded disc becomes ready: 28/00 arises then
  std::uint8_t mediaEvent_ = 0;         // media event code not yet reported
  std::array<std::uint8_t, 18> lastSense_{};
  std::uint32_t headAt_ = 0;  // the address the last read or seek left the head at
  std::vector<std::pair<std::uint8_t, ModePage>> pages_;  // by page code, ascending
  std::uint16_t readSpeed_ = 0;                           // kB/s, as SET CD SPEED chose
  std::uint16_t writeSpeed_ = 0;
  std::optional<int> lastTest_;  // the test of the last accepted request, until the next request
  bool lastTestPassed_ = false;
  std::array<int, kSelfTestCount> runs_{};
};

}  // namespace zelta::sim

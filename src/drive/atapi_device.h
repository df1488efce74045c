#pragma once
// The drive session: the drive table, the current drive, the commands the tool sends, readiness
// and tray handling, over the command transport (command_transport.h) that carries each command
// through SCSI pass-through or ASPI for Win32.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "drive/command_outcome.h"
#include "drive/command_transport.h"
#include "drive/drive_types.h"
#include "platform/records.h"
#include "util/hi_timer.h"
#include "util/os_info.h"

namespace zelta {

class CommandObserver;

// Receives the 24-character identification of every drive that answers its INQUIRY; it carries
// whatever context its owner needs.
using DriveFoundCallback = std::function<void(const char* identification)>;
// Asked for each drive discovery finds (address and root set, nothing sent to it yet): whether
// the drive belongs in the table.
using DriveFilter = std::function<bool(const DriveInfo& found)>;

class AtapiDevice {
 public:
  static constexpr std::uint32_t kBufferSize = CommandTransport::kBufferSize;
  static constexpr int kMaxDrives = 16;
  // A drive that keeps reporting a unit attention is not asked forever.
  static constexpr int kMaxUnitAttentionAttempts = 100;
  static constexpr int kInquiryAttempts = 10;
  static constexpr std::uint32_t kReadinessPollMs = 300;
  static constexpr std::int32_t kReadinessLimitSeconds = 30;
  static constexpr std::uint32_t kCommandTimeoutSeconds = CommandTransport::kCommandTimeoutSeconds;
  static constexpr std::uint32_t kAspiPollMs = CommandTransport::kAspiPollMs;

  explicit AtapiDevice(DriveFoundCallback callback);
  // A further session over the drive table that another session found, on the transport that
  // discovery settled on, without a discovery of its own: it sends no command until a drive is
  // selected, so sessions made while others test their drives disturb none of them.
  AtapiDevice(const AtapiDevice& discovered, CommandObserver* observer);
  // A session whose discovery keeps only the drives wanted accepts: the others are left out of
  // the table and are sent nothing, so a drive that arrives can be found while others are tested.
  AtapiDevice(DriveFoundCallback callback, DriveFilter wanted);
  ~AtapiDevice();
  AtapiDevice(const AtapiDevice&) = delete;
  AtapiDevice& operator=(const AtapiDevice&) = delete;

  // ---- Transport ----
  bool ExecuteCommand(const std::uint8_t cdb[12], TransferDirection direction,
                      std::uint32_t length);
  std::uint8_t* ReadBuffer() { return transport.ReadBuffer(); }
  std::uint8_t* WriteBuffer() { return transport.WriteBuffer(); }
  // The session takes the handle over.
  void SetCurrentAddress(HANDLE handle, std::int16_t adapter, std::int16_t path,
                         std::int16_t target, std::int16_t lun) {
    transport.SetCurrentAddress(handle, adapter, path, target, lun);
  }
  bool LoadAspi() { return transport.LoadAspi(); }
  void UnloadAspi() { transport.UnloadAspi(); }
  bool IsAspiAvailable() { return AspiLibrary::IsAvailable(); }

  // ---- Command builders ----
  bool GetConfiguration(std::uint8_t requestType, std::uint16_t startingFeature,
                        std::uint32_t allocationLength, std::uint8_t control);
  bool GetEventStatusNotification(std::uint8_t polled, std::uint8_t notificationClassRequest,
                                  std::uint32_t allocationLength, std::uint8_t control);
  bool Inquiry(std::uint8_t cmdDt, std::uint8_t evpd, std::uint8_t pageCode,
               std::uint8_t allocationLength, std::uint8_t control);
  bool ModeSense10(std::uint8_t dbd, std::uint8_t pageControl, std::uint8_t pageCode,
                   std::uint32_t allocationLength, std::uint8_t control);
  bool StartStopUnit(std::uint8_t immed, std::uint8_t powerCondition, std::uint8_t loEj,
                     std::uint8_t start);
  bool TestUnitReady();
  bool SendSelfTestRequest(std::uint8_t parameterLength);
  bool ReadSelfTestResult();

  // ---- Result readers ----
  bool SenseIs(std::uint8_t senseKey, std::uint8_t asc) const;
  bool SenseKeyIs(std::uint8_t senseKey) const;
  // Bytes offset..offset+3 of inBuffer, most significant first; 0 past the buffer's end.
  std::int32_t BigEndian32At(std::uint32_t offset) const;
  // How much of inBuffer the answer of the last command may be read from: the length a successful
  // data-in command asked for, 0 after anything else. The buffer is cleared before each data-in
  // command, so bytes the drive did not send read 0, however the transport counted them.
  std::uint32_t AnswerLength() const { return transport.AnswerLength(); }

  // ---- Drive state ----
  void ClearUnitAttention();
  bool WaitReady(std::int32_t seconds);
  bool IsMediumAbsent();
  bool IsTrayOpen();
  bool IsTrayClosed();
  bool LoadTray();
  bool EjectTray();

  // ---- Discovery and selection ----
  void Rescan();
  std::uint16_t GetDriveCount() const { return driveCount; }
  const DriveInfo* GetDriveInfo(std::uint32_t index) const;
  bool IsDrivePresent(std::int16_t index) const;
  bool SelectDrive(std::int16_t index);
  void CloseDrive();
  bool Identify();
  DriveClass ClassifyDrive();
  static const char* DriveClassName(DriveClass code);
  // CD-ROM letters or ASPI devices that did not fit into the 16-entry table at the last Rescan.
  int DrivesLeftOut() const { return drivesLeftOut; }
  // Drives the filter of the last Rescan did not want.
  int DrivesPassedOver() const { return drivesPassedOver; }

  // ---- State, read by the front ends and tests ----
  const CommandResult& LastResult() const { return transport.LastResult(); }
  bool AspiMode() const { return aspiMode; }
  bool AspiLoaded() const { return transport.AspiLoaded(); }
  std::int16_t CurrentDriveIndex() const { return currentDriveIndex; }
  std::int16_t CurrentAdapter() const { return transport.CurrentAdapter(); }
  std::int16_t CurrentPath() const { return transport.CurrentPath(); }
  std::int16_t CurrentTarget() const { return transport.CurrentTarget(); }
  std::int16_t CurrentLun() const { return transport.CurrentLun(); }
  HANDLE DeviceHandle() const { return transport.DeviceHandle(); }
  DriveClass CurrentClass() const { return currentClass; }
  const char* VendorId() const { return vendorId; }
  const char* ProductId() const { return productId; }
  const char* ProductRevision() const { return productRevision; }
  const char* VendorSpecific() const { return vendorSpecific; }
  std::uint32_t CommandTimeout() const { return transport.CommandTimeout(); }  // seconds
  // The time-out every new session gives its commands (kCommandTimeoutSeconds unless a front end
  // lets the operator choose less); sessions already made keep theirs.
  static void SetDefaultCommandTimeout(std::uint32_t seconds);

  // Observes every command: sent (with its outcome) or refused. Not owned; null removes it.
  void SetCommandObserver(CommandObserver* observer) { transport.SetObserver(observer); }
  // The observer every new session starts with, so that the commands of discovery, sent inside
  // the constructor, are seen too. Not owned; null removes it.
  static void SetDefaultCommandObserver(CommandObserver* observer);

 private:
  void InitDefaults();
  void SortDrives();
  void EnumerateNtDrives();
  bool QueryScsiAddress(const char* root, bool* hasAddress, std::uint8_t* port, std::uint8_t* path,
                        std::uint8_t* target, std::uint8_t* lun);
  void EnumerateAspiDrives();
  std::int32_t CountCdromDrives();
  // Byte of the last data-in answer; 0 for bytes the drive did not return.
  std::uint8_t DataByte(std::uint32_t offset) const;

  HiTimer readinessTimer;
  // The buffers, the current address and handle, WNASPI32, the command stopwatch, lastResult and
  // the command observer.
  CommandTransport transport;
  DriveFoundCallback driveFoundCallback = nullptr;
  std::uint16_t driveCount = 0;
  std::int16_t currentDriveIndex = -1;
  char vendorId[9] = {};
  char productId[17] = {};
  char productRevision[5] = {};
  char vendorSpecific[17] = {};
  DriveClass currentClass = 0;
  DriveInfo drives[kMaxDrives] = {};
  OSInfo osInfo;
  bool aspiMode = false;
  int drivesLeftOut = 0;
  int drivesPassedOver = 0;
  DriveFilter wantedDrive;  // empty: every drive
};

}  // namespace zelta

// Construction and destruction of the drive session, the choice of transport, WNASPI32 and the
// one place where commands leave for the drive.

#include "drive/atapi_device.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

#include "drive/command_trace.h"
#include "drive/sense_data.h"
#include "platform/application.h"
#include "platform/platform.h"

namespace zelta {

namespace {

constexpr char kAspiModuleName[] = "WNASPI32";
constexpr std::uint8_t kPassThroughSenseLength = 24;

// ASPI writes the status byte from its own context; read it fresh every time.
std::uint8_t AspiStatus(std::uint8_t& status) {
  return std::atomic_ref<std::uint8_t>(status).load(std::memory_order_acquire);
}

std::uint8_t SupportStatus(std::uint32_t supportInfo) {
  return static_cast<std::uint8_t>((supportInfo >> 8) & 0xFF);
}

}  // namespace

namespace {
CommandObserver* defaultCommandObserver = nullptr;
}  // namespace

void AtapiDevice::SetDefaultCommandObserver(CommandObserver* observer) {
  defaultCommandObserver = observer;
}

AtapiDevice::AtapiDevice(DriveFoundCallback callback) : commandObserver(defaultCommandObserver) {
  InitDefaults();
  try {
    driveFoundCallback = callback;
    Rescan();
  } catch (...) {
    // The destructor does not run for a half-built session.
    FreeBuffers();
    UnloadAspi();
    CloseDrive();
    throw;
  }
}

AtapiDevice::AtapiDevice(DriveFoundCallback callback, DriveFilter wanted)
    : commandObserver(defaultCommandObserver) {
  InitDefaults();
  try {
    driveFoundCallback = callback;
    wantedDrive = std::move(wanted);
    Rescan();
  } catch (...) {
    FreeBuffers();
    UnloadAspi();
    CloseDrive();
    throw;
  }
}

AtapiDevice::AtapiDevice(const AtapiDevice& discovered, CommandObserver* observer)
    : commandObserver(observer) {
  InitDefaults();
  // Discovery may have left ASPI for pass-through.
  aspiMode = discovered.aspiMode;
  if (aspiMode && !AspiLoaded()) {
    LoadAspi();
  } else if (!aspiMode) {
    UnloadAspi();
  }
  std::copy(std::begin(discovered.drives), std::end(discovered.drives), std::begin(drives));
  driveCount = discovered.driveCount;
  drivesLeftOut = discovered.drivesLeftOut;
}

AtapiDevice::~AtapiDevice() {
  FreeBuffers();
  UnloadAspi();
  CloseDrive();
}

void AtapiDevice::InitDefaults() {
  currentAdapter = -1;
  currentTarget = -1;
  currentLun = -1;
  currentPath = -1;
  currentDriveIndex = -1;
  deviceHandle = INVALID_HANDLE_VALUE;
  aspiLibrary = nullptr;
  aspiGetSupportInfo = nullptr;
  aspiSendCommand = nullptr;
  driveFoundCallback = nullptr;
  commandTimeout = kCommandTimeoutSeconds;
  currentClass = 0;
  vendorId[0] = productId[0] = productRevision[0] = vendorSpecific[0] = '\0';

  inBuffer = new std::uint8_t[kBufferSize];
  try {
    outBuffer = new std::uint8_t[kBufferSize];
  } catch (...) {
    FreeBuffers();
    throw;
  }

  lastResult = CommandResult{};

  aspiMode = Application::Tag() == kAspiApplicationTag;
  const bool aspiAvailable = IsAspiAvailable();
  aspiMode = aspiMode && aspiAvailable;
  if (!osInfo.IsNT()) aspiMode = true;  // the 9x family has no pass-through

  UnloadAspi();
  if (aspiMode) LoadAspi();  // a failed load leaves no ASPI drives to find
}

void AtapiDevice::FreeBuffers() {
  delete[] inBuffer;
  inBuffer = nullptr;
  delete[] outBuffer;
  outBuffer = nullptr;
}

bool AtapiDevice::LoadAspi() {
  UnloadAspi();  // never hold two references to the module
  aspiLibrary = Os().LoadLibraryA(kAspiModuleName);
  if (aspiLibrary == nullptr) return false;
  aspiGetSupportInfo = reinterpret_cast<GetASPI32SupportInfoFn>(
      Os().GetProcAddress(aspiLibrary, "GetASPI32SupportInfo"));
  aspiSendCommand =
      reinterpret_cast<SendASPI32CommandFn>(Os().GetProcAddress(aspiLibrary, "SendASPI32Command"));
  if (aspiGetSupportInfo == nullptr || aspiSendCommand == nullptr) {
    UnloadAspi();
    return false;
  }
  if (SupportStatus(aspiGetSupportInfo()) == SS_COMP) return true;
  UnloadAspi();
  return false;
}

void AtapiDevice::UnloadAspi() {
  if (aspiLibrary != nullptr) Os().FreeLibrary(aspiLibrary);
  aspiLibrary = nullptr;
  aspiGetSupportInfo = nullptr;
  aspiSendCommand = nullptr;
}

bool AtapiDevice::IsAspiAvailable() {
  HMODULE module = Os().LoadLibraryA(kAspiModuleName);
  if (module == nullptr) return false;
  auto supportInfo =
      reinterpret_cast<GetASPI32SupportInfoFn>(Os().GetProcAddress(module, "GetASPI32SupportInfo"));
  auto sendCommand =
      reinterpret_cast<SendASPI32CommandFn>(Os().GetProcAddress(module, "SendASPI32Command"));
  const bool ready =
      supportInfo != nullptr && sendCommand != nullptr && SupportStatus(supportInfo()) == SS_COMP;
  Os().FreeLibrary(module);
  return ready;
}

void AtapiDevice::SetCurrentAddress(HANDLE handle, std::int16_t adapter, std::int16_t path,
                                    std::int16_t target, std::int16_t lun) {
  deviceHandle = handle;
  currentAdapter = adapter;
  currentPath = path;
  currentTarget = target;
  currentLun = lun;
}

bool AtapiDevice::ExecuteCommand(const std::uint8_t cdb[12], TransferDirection direction,
                                 std::uint32_t length) {
  const bool passThrough = osInfo.IsNT() && !aspiMode;
  std::uint8_t* data = nullptr;
  if (length != 0) {
    if (direction == DataIn) data = inBuffer;
    if (direction == DataOut) data = outBuffer;
  }
  const bool noDrive = passThrough ? deviceHandle == INVALID_HANDLE_VALUE
                                   : currentAdapter == -1 || currentTarget == -1;
  // A data phase larger than the buffer would let the drive write past it.
  const bool tooLong = data != nullptr && length > kBufferSize;
  if (noDrive || tooLong) {
    if (commandObserver != nullptr) {
      commandObserver->CommandRefused(*this, cdb, direction, length);
    }
    return false;
  }
  // Whatever the drive leaves unwritten must not show an earlier command's answer.
  if (direction == DataIn && data != nullptr) std::memset(data, 0, length);

  const TransportReport report = passThrough ? ExecutePassThrough(cdb, direction, length, data)
                                             : ExecuteAspi(cdb, direction, length, data);
  lastResult = DecideOutcome(cdb, report, length, commandTimer.TotalSeconds(), commandTimeout);
  const bool ok = lastResult.status == 1;
  answerLength = ok && direction == DataIn && data != nullptr ? length : 0;
  if (!ok && lastResult.systemError != 0) Os().NoteRefusedCommand(lastResult.systemError);

  if (commandObserver != nullptr) {
    commandObserver->CommandSent(*this, cdb, direction, length, !passThrough, lastResult,
                                 direction == DataOut ? data : nullptr);
  }
  return ok;
}

TransportReport AtapiDevice::ExecutePassThrough(const std::uint8_t cdb[12],
                                                TransferDirection direction, std::uint32_t length,
                                                std::uint8_t* data) {
  std::memset(&passThroughRequest, 0, sizeof passThroughRequest);
  SCSI_PASS_THROUGH_DIRECT& spt = passThroughRequest.spt;
  spt.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
  spt.PathId = static_cast<std::uint8_t>(currentAdapter & 0xFF);
  spt.TargetId = static_cast<std::uint8_t>(currentTarget & 0xFF);
  spt.Lun = 0;
  spt.CdbLength = 12;
  spt.SenseInfoLength = kPassThroughSenseLength;
  spt.DataIn = direction;
  spt.DataTransferLength = length;
  spt.TimeOutValue = commandTimeout;
  spt.DataBuffer = data;
  spt.SenseInfoOffset = kPassThroughSenseOffset;
  std::memcpy(spt.Cdb, cdb, 12);

  std::uint32_t returned = 0;
  commandTimer.Start(true);
  const bool ok = Os().DeviceIoControl(
      deviceHandle, IOCTL_SCSI_PASS_THROUGH_DIRECT, &passThroughRequest, sizeof passThroughRequest,
      &passThroughRequest, sizeof passThroughRequest, &returned, nullptr);
  // Before anything else can overwrite it.
  const std::uint32_t error = ok ? 0 : Os().GetLastError();
  commandTimer.Stop();

  TransportReport report;
  report.completed = ok;
  report.scsiStatus = spt.ScsiStatus;
  // The whole area offered: it was cleared, so what the system did not write reads as no sense.
  report.sense = passThroughRequest.SenseBuffer;
  report.senseLength = kPassThroughSenseLength;
  report.transferred = spt.DataTransferLength;
  report.systemError = error;
  return report;
}

TransportReport AtapiDevice::ExecuteAspi(const std::uint8_t cdb[12], TransferDirection direction,
                                         std::uint32_t length, std::uint8_t* data) {
  std::memset(&aspiRequest, 0, sizeof aspiRequest);
  aspiRequest.SRB_Cmd = SC_EXEC_SCSI_CMD;
  aspiRequest.SRB_HaId = static_cast<std::uint8_t>(currentAdapter & 0xFF);
  aspiRequest.SRB_Flags = direction == DataIn    ? SRB_DIR_IN
                          : direction == DataOut ? SRB_DIR_OUT
                                                 : std::uint8_t{0};
  aspiRequest.SRB_Target = static_cast<std::uint8_t>(currentTarget & 0xFF);
  aspiRequest.SRB_Lun = static_cast<std::uint8_t>(currentLun & 0xFF);
  aspiRequest.SRB_BufLen = length;
  aspiRequest.SRB_BufPointer = data;
  aspiRequest.SRB_SenseLen = SENSE_LEN;
  aspiRequest.SRB_CDBLen = 12;
  std::memcpy(aspiRequest.CDBByte, cdb, 12);

  TransportReport report;
  report.sense = aspiRequest.SenseArea;
  report.senseLength = SENSE_LEN;
  report.transferred = length;
  if (aspiSendCommand == nullptr) {
    // Selected through ASPI but the module is not loaded: nothing can carry the request.
    commandTimer.Start(true);
    commandTimer.Stop();
    return report;
  }
  HANDLE event = Os().CreateEventA(nullptr, true, false, nullptr);
  commandTimer.Start(true);
  if (event != nullptr) {
    aspiRequest.SRB_Flags |= SRB_EVENT_NOTIFY;
    aspiRequest.SRB_PostProc = event;
    aspiSendCommand(&aspiRequest);
    if (AspiStatus(aspiRequest.SRB_Status) == SS_PENDING) {
      const std::uint64_t ms = static_cast<std::uint64_t>(commandTimeout) * 1000;
      const std::uint32_t woken = Os().WaitForSingleObject(
          event, static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, INFINITE - 1)));
      // Handle values are reused: a completion signalled on an earlier command's closed event can
      // wake us early, and the event then stays signalled. Look on with sleeps, not by waiting.
      if (woken != WAIT_TIMEOUT) PollAspiRequest();
    }
    Os().CloseHandle(event);
  } else {
    aspiSendCommand(&aspiRequest);
    PollAspiRequest();
  }
  commandTimer.Stop();

  const std::uint8_t status = AspiStatus(aspiRequest.SRB_Status);
  if (status == SS_COMP) {
    report.completed = true;
    report.scsiStatus = aspiRequest.SRB_TargStat;
  } else if (status != SS_PENDING && aspiRequest.SRB_HaStat == 0 &&
             aspiRequest.SRB_TargStat != kScsiGood) {
    report.completed = true;  // the drive answered with a status other than GOOD
    report.scsiStatus = aspiRequest.SRB_TargStat;
  } else if (status != SS_PENDING && DecodeSense(report.sense, report.senseLength).senseKey != 0) {
    // Sense arrives only after a check condition, whatever the layer says of the target's status.
    report.completed = true;
    report.scsiStatus = kScsiCheckCondition;
  }
  return report;
}

void AtapiDevice::PollAspiRequest() {
  const std::int64_t sleepLimit =
      static_cast<std::int64_t>(commandTimeout) * 1000 / static_cast<std::int64_t>(kAspiPollMs);
  for (std::int64_t sleeps = 0; AspiStatus(aspiRequest.SRB_Status) == SS_PENDING; ++sleeps) {
    const bool outOfTime = commandTimer.NoCounter()
                               ? sleeps >= sleepLimit
                               : commandTimer.SecondsSinceStart() >= commandTimeout;
    if (outOfTime) return;
    Os().Sleep(kAspiPollMs);
  }
}

}  // namespace zelta

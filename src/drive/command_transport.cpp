// The one place where commands leave for the drive: the request filled, sent, timed and judged.

#include "drive/command_transport.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "drive/command_trace.h"
#include "drive/sense_data.h"
#include "platform/platform.h"

namespace zelta {

namespace {

constexpr std::uint8_t kPassThroughSenseLength = 24;

// ASPI writes the status byte from its own context; read it fresh every time.
std::uint8_t AspiStatus(std::uint8_t& status) {
  return std::atomic_ref<std::uint8_t>(status).load(std::memory_order_acquire);
}

}  // namespace

CommandTransport::CommandTransport(const AtapiDevice& session) : session(session) {}

void CommandTransport::SetCurrentAddress(HANDLE handle, std::int16_t adapter, std::int16_t path,
                                         std::int16_t target, std::int16_t lun) {
  deviceHandle.Reset(handle);
  currentAdapter = adapter;
  currentPath = path;
  currentTarget = target;
  currentLun = lun;
}

std::uint32_t CommandTransport::StorageBusType() const {
  if (deviceHandle.get() == INVALID_HANDLE_VALUE) return BusTypeUnknown;
  STORAGE_PROPERTY_QUERY query{StorageDeviceProperty, PropertyStandardQuery, {0}};
  STORAGE_DEVICE_DESCRIPTOR descriptor{};
  std::uint32_t returned = 0;
  if (!Os().DeviceIoControl(deviceHandle.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query,
                            &descriptor, sizeof descriptor, &returned, nullptr) ||
      returned < offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) + sizeof descriptor.BusType) {
    return BusTypeUnknown;
  }
  return descriptor.BusType;
}

bool CommandTransport::Send(const std::uint8_t cdb[12], TransferDirection direction,
                            std::uint32_t length, bool passThrough) {
  std::uint8_t* data = nullptr;
  if (length != 0) {
    if (direction == DataIn) data = inBuffer.get();
    if (direction == DataOut) data = outBuffer.get();
  }
  const bool noDrive =
      passThrough ? !deviceHandle.IsOpen() : currentAdapter == -1 || currentTarget == -1;
  // A data phase larger than the buffer would let the drive write past it.
  const bool tooLong = data != nullptr && length > kBufferSize;
  if (noDrive || tooLong) {
    if (observer != nullptr) observer->CommandRefused(session, cdb, direction, length);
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
  if (observer != nullptr) {
    observer->CommandSent(session, cdb, direction, length, !passThrough, lastResult,
                          direction == DataOut ? data : nullptr);
  }
  return ok;
}

TransportReport CommandTransport::ExecutePassThrough(const std::uint8_t cdb[12],
                                                     TransferDirection direction,
                                                     std::uint32_t length, std::uint8_t* data) {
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
  const bool ok =
      Os().DeviceIoControl(deviceHandle.get(), IOCTL_SCSI_PASS_THROUGH_DIRECT, &passThroughRequest,
                           sizeof passThroughRequest, &passThroughRequest,
                           sizeof passThroughRequest, &returned, nullptr);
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

TransportReport CommandTransport::ExecuteAspi(const std::uint8_t cdb[12],
                                              TransferDirection direction, std::uint32_t length,
                                              std::uint8_t* data) {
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
  const SendASPI32CommandFn sendCommand = aspi.SendCommand();
  if (sendCommand == nullptr) {
    // Selected through ASPI but the module is not loaded: nothing can carry the request.
    commandTimer.Start(true);
    commandTimer.Stop();
    return report;
  }
  {
    CompletionEvent event;
    commandTimer.Start(true);
    if (event.get() != nullptr) {
      aspiRequest.SRB_Flags |= SRB_EVENT_NOTIFY;
      aspiRequest.SRB_PostProc = event.get();
      sendCommand(&aspiRequest);
      if (AspiStatus(aspiRequest.SRB_Status) == SS_PENDING) {
        const std::uint64_t ms = static_cast<std::uint64_t>(commandTimeout) * 1000;
        const std::uint32_t woken = Os().WaitForSingleObject(
            event.get(), static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, INFINITE - 1)));
        // Handle values are reused: a completion signalled on an earlier command's closed event
        // can wake us early, and the event then stays signalled. Look on with sleeps, not by
        // waiting.
        if (woken != WAIT_TIMEOUT) PollAspiRequest();
      }
    } else {
      sendCommand(&aspiRequest);
      PollAspiRequest();
    }
  }  // the event is closed before the stopwatch stops
  commandTimer.Stop();

  const std::uint8_t status = AspiStatus(aspiRequest.SRB_Status);
  // Done, or the drive answered with a status other than GOOD.
  if (status == SS_COMP || (status != SS_PENDING && aspiRequest.SRB_HaStat == 0 &&
                            aspiRequest.SRB_TargStat != kScsiGood)) {
    report.completed = true;
    report.scsiStatus = aspiRequest.SRB_TargStat;
  } else if (status != SS_PENDING && DecodeSense(report.sense, report.senseLength).senseKey != 0) {
    // Sense arrives only after a check condition, whatever the layer says of the target's status.
    report.completed = true;
    report.scsiStatus = kScsiCheckCondition;
  }
  return report;
}

void CommandTransport::PollAspiRequest() {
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

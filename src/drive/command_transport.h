#pragma once
// How one command reaches the current drive and comes back: the pass-through block or the ASPI
// execute request filled for it, the device call or the request with its event, the stopwatch
// around it, and the outcome kept as the last result. It holds the two data buffers, the current
// drive's address and device handle, and WNASPI32; which drive and which path are the session's
// to decide.

#include <cstdint>

#include "drive/command_outcome.h"
#include "drive/drive_types.h"
#include "drive/transport_handles.h"
#include "platform/records.h"
#include "util/hi_timer.h"

namespace zelta {

class AtapiDevice;
class CommandObserver;

class CommandTransport {
 public:
  static constexpr std::uint32_t kBufferSize = 65536;
  // 30 hours: a self-test may keep the drive busy for very long.
  static constexpr std::uint32_t kCommandTimeoutSeconds = 108000;
  // How often an ASPI request is looked at when its event cannot end the wait.
  static constexpr std::uint32_t kAspiPollMs = 20;

  // `session` is the one the observer hears of each command from.
  explicit CommandTransport(const AtapiDevice& session);
  CommandTransport(const CommandTransport&) = delete;
  CommandTransport& operator=(const CommandTransport&) = delete;

  // Sends the CDB to the current drive through pass-through or ASPI; true exactly when the last
  // result became a success. A command that cannot be sent (no drive current on that path, or a
  // data phase longer than the buffers) leaves the last result as it was. The observer hears of
  // every command, sent or not.
  bool Send(const std::uint8_t cdb[12], TransferDirection direction, std::uint32_t length,
            bool passThrough);

  // Not owned; null removes it.
  void SetObserver(CommandObserver* commandObserver) { observer = commandObserver; }

  std::uint8_t* ReadBuffer() { return inBuffer.get(); }
  const std::uint8_t* ReadBuffer() const { return inBuffer.get(); }
  std::uint8_t* WriteBuffer() { return outBuffer.get(); }
  // The bytes of inBuffer the last command answered: the length a successful data-in command
  // asked for, 0 after anything else.
  std::uint32_t AnswerLength() const { return answerLength; }
  const CommandResult& LastResult() const { return lastResult; }
  std::uint32_t CommandTimeout() const { return commandTimeout; }
  void SetCommandTimeout(std::uint32_t seconds) { commandTimeout = seconds; }

  // Takes the handle over; the one held before is closed unless it is the same.
  void SetCurrentAddress(HANDLE handle, std::int16_t adapter, std::int16_t path,
                         std::int16_t target, std::int16_t lun);
  HANDLE DeviceHandle() const { return deviceHandle.get(); }
  std::int16_t CurrentAdapter() const { return currentAdapter; }
  std::int16_t CurrentPath() const { return currentPath; }
  std::int16_t CurrentTarget() const { return currentTarget; }
  std::int16_t CurrentLun() const { return currentLun; }

  bool LoadAspi() { return aspi.Load(); }
  void UnloadAspi() { aspi.Unload(); }
  bool AspiLoaded() const { return aspi.Loaded(); }
  // SendASPI32Command of the loaded WNASPI32, for requests other than commands; null when none.
  SendASPI32CommandFn AspiSendCommand() const { return aspi.SendCommand(); }

 private:
  TransportReport ExecutePassThrough(const std::uint8_t cdb[12], TransferDirection direction,
                                     std::uint32_t length, std::uint8_t* data);
  TransportReport ExecuteAspi(const std::uint8_t cdb[12], TransferDirection direction,
                              std::uint32_t length, std::uint8_t* data);
  // Waits with sleeps for a pending ASPI request, until it ends or the command's time is up,
  // counting the sleeps where there is no counter to read the time from.
  void PollAspiRequest();

  const AtapiDevice& session;
  CommandObserver* observer = nullptr;
  HiTimer commandTimer;
  PassThroughRequest passThroughRequest{};
  SRB_ExecSCSICmd aspiRequest{};
  std::uint32_t commandTimeout = kCommandTimeoutSeconds;
  std::int16_t currentAdapter = -1;
  std::int16_t currentTarget = -1;
  std::int16_t currentLun = -1;
  std::int16_t currentPath = -1;
  // Released in the reverse order: WNASPI32 before the device handle.
  UniqueDeviceHandle deviceHandle;
  AspiLibrary aspi;
  DataBuffer inBuffer{kBufferSize};
  DataBuffer outBuffer{kBufferSize};
  CommandResult lastResult{};
  std::uint32_t answerLength = 0;
};

}  // namespace zelta

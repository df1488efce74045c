#pragma once
// Watching the commands a drive session sends, and a writer that logs each one as a line of text.

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <mutex>
#include <string>

#include "drive/drive_types.h"

namespace zelta {

class AtapiDevice;

class CommandObserver {
 public:
  virtual ~CommandObserver() = default;
  // A command went to the drive. dataOut holds the bytes sent for a data-out command with a
  // length, and is null otherwise.
  virtual void CommandSent(const AtapiDevice& /*device*/, const std::uint8_t /*cdb*/[12],
                           TransferDirection /*direction*/, std::uint32_t /*length*/,
                           bool /*viaAspi*/, const CommandResult& /*result*/,
                           const std::uint8_t* /*dataOut*/) {}
  // The session would not send the command (no current drive, or a length the buffers cannot hold).
  virtual void CommandRefused(const AtapiDevice& /*device*/, const std::uint8_t /*cdb*/[12],
                              TransferDirection /*direction*/, std::uint32_t /*length*/) {}
  // Something the program has to say about the session itself, such as why it could not be made.
  virtual void Note(const std::string& /*text*/) {}
};

// One line per command, for example
//   CDB 12 00 00 00 60 00 00 00 00 00 00 00 DIR in LEN 96 VIA pt STATUS 1 SENSE 0/00/00 XFER 96
// and for data-out commands DATA with up to the first 16 bytes sent. A command that failed without
// sense data ends with the drive's status byte when it was not GOOD (SCSI 08) and the system's
// last error when the system did not carry it out (ERROR 1117, ERROR errno=1). Several sessions may
// share one writer from their own threads: each line is written whole, and with SetDriveTagged each
// starts with the sending session's drive, as in "DRIVE 1 CDB ...".
class TraceWriter : public CommandObserver {
 public:
  static constexpr std::uint32_t kMaxDataBytes = 16;

  explicit TraceWriter(std::FILE* file);
  explicit TraceWriter(std::ostream& stream);

  void SetDriveTagged(bool tagged) { driveTagged_ = tagged; }

  void CommandSent(const AtapiDevice& device, const std::uint8_t cdb[12],
                   TransferDirection direction, std::uint32_t length, bool viaAspi,
                   const CommandResult& result, const std::uint8_t* dataOut) override;
  void CommandRefused(const AtapiDevice& device, const std::uint8_t cdb[12],
                      TransferDirection direction, std::uint32_t length) override;
  // A line "NOTE text", printable characters only.
  void Note(const std::string& text) override;

  static std::string SentLine(const std::uint8_t cdb[12], TransferDirection direction,
                              std::uint32_t length, bool viaAspi, const CommandResult& result,
                              const std::uint8_t* dataOut);
  static std::string RefusedLine(const std::uint8_t cdb[12], TransferDirection direction,
                                 std::uint32_t length);

 private:
  void Write(const AtapiDevice& device, const std::string& line);
  void WriteText(const std::string& text);

  std::mutex mutex_;
  bool driveTagged_ = false;
  std::FILE* file_ = nullptr;
  std::ostream* stream_ = nullptr;
};

}  // namespace zelta

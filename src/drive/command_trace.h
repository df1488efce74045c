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
// share one writer from their own threads: each line is written whole, and when drives are tagged
// each starts with the sending session's drive, as in "DRIVE 1 CDB ..." (its index in the list)
// or "DRIVE 1-0-1-0 CDB ..." (its address, for drives that come and go).
class TraceWriter : public CommandObserver {
 public:
  static constexpr std::uint32_t kMaxDataBytes = 16;
  enum class DriveTag { None, Index, Address };

  explicit TraceWriter(std::FILE* file);
  explicit TraceWriter(std::ostream& stream);

  void SetDriveTag(DriveTag tag) { driveTag_ = tag; }
  void SetDriveTagged(bool tagged) { driveTag_ = tagged ? DriveTag::Index : DriveTag::None; }

  // Whether a line could not be written whole (a full disk): the trace ends early from there on,
  // and the system's error of the first failure.
  bool Failed() const;
  int FailureError() const;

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
  friend class TableTrace;

  // indexOffset: what the drive's index in its session's table is counted on from.
  void Write(const AtapiDevice& device, const std::string& line, int indexOffset = 0);
  void WriteText(const std::string& text);

  mutable std::mutex mutex_;
  DriveTag driveTag_ = DriveTag::None;
  std::FILE* file_ = nullptr;
  std::ostream* stream_ = nullptr;
  int failureError_ = -1;  // -1: every line so far was written
};

// The trace of sessions over a further table of drives (the system reports more than a table
// holds): the index a tagged line names counts on from the tables before, so that it is the drive's
// index in the whole list.
class TableTrace : public CommandObserver {
 public:
  TableTrace(TraceWriter& writer, int firstIndex) : writer_(writer), firstIndex_(firstIndex) {}

  void CommandSent(const AtapiDevice& device, const std::uint8_t cdb[12],
                   TransferDirection direction, std::uint32_t length, bool viaAspi,
                   const CommandResult& result, const std::uint8_t* dataOut) override;
  void CommandRefused(const AtapiDevice& device, const std::uint8_t cdb[12],
                      TransferDirection direction, std::uint32_t length) override;
  void Note(const std::string& text) override { writer_.Note(text); }

 private:
  TraceWriter& writer_;
  int firstIndex_;
};

}  // namespace zelta

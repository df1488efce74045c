/*
 * Turns each command a session reports into one line of text and writes it to a C file or a C++
 * stream. The line builders only format and take no lock; Write puts the drive tag in front, and
 * WriteText, the one place that touches the output, takes the mutex. TableTrace builds its lines
 * the same way but hands them to the shared writer with its first index, so they pass through the
 * same lock and failure record. A failed write is remembered, and later lines are still attempted.
 */
#include "drive/command_trace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ostream>

#include "drive/atapi_device.h"
#include "platform/platform.h"
#include "platform/system_error.h"
#include "util/printable.h"

namespace zelta {

namespace {

const char* DirectionName(TransferDirection direction) {
  switch (direction) {
    case DataIn:
      return "in";
    case DataOut:
      return "out";
    // Any other value reads as no data phase, so the DIR field is never missing.
    default:
      return "none";
  }
}

void AppendHexBytes(std::string& line, const std::uint8_t* bytes, std::uint32_t count) {
  // Holds a space, two digits and the terminating zero: byte 0x0A becomes " 0A".
  char hex[4];
  for (std::uint32_t i = 0; i < count; ++i) {
    std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
    line += hex;
  }
}

// Sent and refused lines share these fields, so both read alike. The cdb parameter is a plain
// pointer despite its [12], so the caller must supply 12 bytes.
std::string CommandFields(const std::uint8_t cdb[12], TransferDirection direction,
                          std::uint32_t length) {
  std::string line = "CDB";
  AppendHexBytes(line, cdb, 12);
  line += " DIR ";
  line += DirectionName(direction);
  line += " LEN " + std::to_string(length);
  return line;
}

}  // namespace

// The file is not closed here, so it must stay open as long as lines are written.
TraceWriter::TraceWriter(std::FILE* file) : file_(file) {}

TraceWriter::TraceWriter(std::ostream& stream) : stream_(&stream) {}

std::string TraceWriter::SentLine(const std::uint8_t cdb[12], TransferDirection direction,
                                  std::uint32_t length, bool viaAspi, const CommandResult& result,
                                  const std::uint8_t* dataOut) {
  std::string line = CommandFields(cdb, direction, length);
  line += viaAspi ? " VIA aspi" : " VIA pt";
  // Masking the key with 0x0F keeps it to one hex digit. A refusal with key 5, asc 0x24 and ascq 0
  // gives " STATUS 2 SENSE 5/24/00 XFER 0".
  char fields[64];
  std::snprintf(fields, sizeof fields, " STATUS %u SENSE %X/%02X/%02X XFER %lu",
                static_cast<unsigned>(result.status), static_cast<unsigned>(result.senseKey & 0x0F),
                static_cast<unsigned>(result.asc), static_cast<unsigned>(result.ascq),
                static_cast<unsigned long>(result.transferLength));
  line += fields;
  if (direction == DataOut && dataOut != nullptr && length != 0) {
    // LEN still tells the full size: a 2048-byte write shows LEN 2048 and 16 bytes here.
    line += " DATA";
    AppendHexBytes(line, dataOut, std::min(length, kMaxDataBytes));
  }
  // Why a command failed without sense: the drive's status byte (BUSY, say), the system's error.
  if (result.status == 0 && result.scsiStatus != 0) {
    // DecideOutcome reports GOOD for a request that never completed, so a transport failure adds
    // nothing here, while a check condition without sense gives SCSI 02.
    std::snprintf(fields, sizeof fields, " SCSI %02X", static_cast<unsigned>(result.scsiStatus));
    line += fields;
  }
  if (result.systemError != 0) line += " ERROR " + SystemErrorText(result.systemError);
  return line;
}

std::string TraceWriter::RefusedLine(const std::uint8_t cdb[12], TransferDirection direction,
                                     std::uint32_t length) {
  return "REFUSED " + CommandFields(cdb, direction, length);
}

namespace {

// The line of a command sent, with what the system noted about it.
std::string SentWithNote(const std::uint8_t cdb[12], TransferDirection direction,
                         std::uint32_t length, bool viaAspi, const CommandResult& result,
                         const std::uint8_t* dataOut) {
  std::string line = TraceWriter::SentLine(cdb, direction, length, viaAspi, result, dataOut);
  // Callers build this text before the writer's lock is taken, so formatting in one session does
  // not hold up the others.
  if (const std::string note = Os().TakeCommandNote(); !note.empty()) line += " NOTE " + note;
  return line;
}

}  // namespace

void TraceWriter::CommandSent(const AtapiDevice& device, const std::uint8_t cdb[12],
                              TransferDirection direction, std::uint32_t length, bool viaAspi,
                              const CommandResult& result, const std::uint8_t* dataOut) {
  Write(device, SentWithNote(cdb, direction, length, viaAspi, result, dataOut));
}

void TraceWriter::CommandRefused(const AtapiDevice& device, const std::uint8_t cdb[12],
                                 TransferDirection direction, std::uint32_t length) {
  Write(device, RefusedLine(cdb, direction, length));
}

void TraceWriter::Note(const std::string& text) {
  // No device comes with a note, so a tagged trace gets a dash where the drive would stand. The
  // newline is added after Printable has run over the text.
  WriteText((driveTag_ != DriveTag::None ? "DRIVE - NOTE " : "NOTE ") + Printable(text) + '\n');
}

void TraceWriter::Write(const AtapiDevice& device, const std::string& line, int indexOffset) {
  std::string text;
  const int index = device.CurrentDriveIndex();
  const DriveInfo* info =
      index >= 0 ? device.GetDriveInfo(static_cast<std::uint32_t>(index)) : nullptr;
  // With indexOffset 32, index 1 is written as "DRIVE 33 ". Negative means no drive is current.
  if (driveTag_ == DriveTag::Index && index >= 0) {
    text = "DRIVE " + std::to_string(indexOffset + index) + " ";
  } else if (driveTag_ == DriveTag::Address && info != nullptr) {
    text = "DRIVE " + std::to_string(info->adapter) + "-" + std::to_string(info->path) + "-" +
           std::to_string(info->target) + "-" + std::to_string(info->lun) + " ";
  } else if (driveTag_ != DriveTag::None) {
    // Tagging is on but the drive has no index or no address to show, as for a command refused
    // because no drive was current.
    text = "DRIVE - ";
  }
  text += line;
  text += '\n';
  WriteText(text);
}

void TraceWriter::WriteText(const std::string& text) {
  // One write per line under the lock, so that lines of several sessions never mix; flushed per
  // line, so that the trace is complete up to the command a crash happened in.
  std::lock_guard lock(mutex_);
  if (file_ != nullptr) {
    // Cleared so that a value left by some earlier call is not recorded as the cause of this
    // failure.
    errno = 0;
    const bool whole = std::fwrite(text.data(), 1, text.size(), file_) == text.size();
    // fflush stands first in the test so that it runs even after a short write. Only the first
    // error is kept; an errno of 0 still counts as a failure, since just -1 means none.
    if ((std::fflush(file_) != 0 || !whole) && failureError_ < 0) failureError_ = errno;
  }
  if (stream_ != nullptr) {
    *stream_ << text;
    stream_->flush();
    // A stream gives no error number, so 0 is stored: Failed() then answers true while
    // FailureError() returns 0.
    if (!*stream_ && failureError_ < 0) failureError_ = 0;
  }
}

bool TraceWriter::Failed() const {
  std::lock_guard lock(mutex_);
  return failureError_ >= 0;
}

int TraceWriter::FailureError() const {
  std::lock_guard lock(mutex_);
  // 0 stands both for no failure and for one without a known error; Failed() tells them apart.
  return failureError_ < 0 ? 0 : failureError_;
}

void TableTrace::CommandSent(const AtapiDevice& device, const std::uint8_t cdb[12],
                             TransferDirection direction, std::uint32_t length, bool viaAspi,
                             const CommandResult& result, const std::uint8_t* dataOut) {
  // The offset shows only in lines tagged by index; address tags ignore it.
  writer_.Write(device, SentWithNote(cdb, direction, length, viaAspi, result, dataOut),
                firstIndex_);
}

void TableTrace::CommandRefused(const AtapiDevice& device, const std::uint8_t cdb[12],
                                TransferDirection direction, std::uint32_t length) {
  writer_.Write(device, TraceWriter::RefusedLine(cdb, direction, length), firstIndex_);
}

}  // namespace zelta

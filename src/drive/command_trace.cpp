#include "drive/command_trace.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "platform/platform.h"

namespace zelta {

namespace {

const char* DirectionName(TransferDirection direction) {
  switch (direction) {
    case DataIn:
      return "in";
    case DataOut:
      return "out";
    default:
      return "none";
  }
}

void AppendHexBytes(std::string& line, const std::uint8_t* bytes, std::uint32_t count) {
  char hex[4];
  for (std::uint32_t i = 0; i < count; ++i) {
    std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
    line += hex;
  }
}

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

TraceWriter::TraceWriter(std::FILE* file) : file_(file) {}

TraceWriter::TraceWriter(std::ostream& stream) : stream_(&stream) {}

std::string TraceWriter::SentLine(const std::uint8_t cdb[12], TransferDirection direction,
                                  std::uint32_t length, bool viaAspi, const CommandResult& result,
                                  const std::uint8_t* dataOut) {
  std::string line = CommandFields(cdb, direction, length);
  line += viaAspi ? " VIA aspi" : " VIA pt";
  char fields[64];
  std::snprintf(fields, sizeof fields, " STATUS %u SENSE %X/%02X/%02X XFER %lu",
                static_cast<unsigned>(result.status), static_cast<unsigned>(result.senseKey & 0x0F),
                static_cast<unsigned>(result.asc), static_cast<unsigned>(result.ascq),
                static_cast<unsigned long>(result.transferLength));
  line += fields;
  if (direction == DataOut && dataOut != nullptr && length != 0) {
    line += " DATA";
    AppendHexBytes(line, dataOut, std::min(length, kMaxDataBytes));
  }
  return line;
}

std::string TraceWriter::RefusedLine(const std::uint8_t cdb[12], TransferDirection direction,
                                     std::uint32_t length) {
  return "REFUSED " + CommandFields(cdb, direction, length);
}

void TraceWriter::CommandSent(const AtapiDevice& /*device*/, const std::uint8_t cdb[12],
                              TransferDirection direction, std::uint32_t length, bool viaAspi,
                              const CommandResult& result, const std::uint8_t* dataOut) {
  std::string line = SentLine(cdb, direction, length, viaAspi, result, dataOut);
  if (const std::string note = Os().TakeCommandNote(); !note.empty()) line += " NOTE " + note;
  Write(line);
}

void TraceWriter::CommandRefused(const AtapiDevice& /*device*/, const std::uint8_t cdb[12],
                                 TransferDirection direction, std::uint32_t length) {
  Write(RefusedLine(cdb, direction, length));
}

void TraceWriter::Write(const std::string& line) {
  // Flushed per line, so that the trace is complete up to the command a crash happened in.
  if (file_ != nullptr) {
    std::fputs(line.c_str(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
  }
  if (stream_ != nullptr) {
    *stream_ << line << '\n';
    stream_->flush();
  }
}

}  // namespace zelta

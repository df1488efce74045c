/*
 * Turns drive requests and answers into text and writes timed lines to a log. RequestText gives
 * the first part of a command's line, and AnswerText starts with a space so that it can follow.
 * Line flushes each time, so a run that is killed keeps the lines written before.
 */
#include "firmware_log.h"

#include <algorithm>

namespace zelta::kernel_drive {

// Standard error belongs to the process and stays open.
FirmwareLog::~FirmwareLog() {
  if (file_ != nullptr && file_ != stderr) std::fclose(file_);
}

// A failed open leaves file_ null, and Line then drops its text.
bool FirmwareLog::Open(const std::string& path) {
  if (path.empty()) return true;
  file_ = std::fopen(path.c_str(), "a");
  return file_ != nullptr;
}

void FirmwareLog::Line(double at, const std::string& text) {
  if (file_ == nullptr) return;
  std::fprintf(file_, "%9.3f %s\n", at, text.c_str());
  std::fflush(file_);
}

std::string Hex(const std::uint8_t* bytes, std::size_t n) {
  std::string text;
  // Room for a space, two digits and the terminator.
  char b[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += b;
  }
  return text;
}

namespace {

const char* DirectionName(sim::Direction direction) {
  return direction == sim::Direction::In ? "in" : direction == sim::Direction::Out ? "out" : "none";
}

}  // namespace

// Prints 12 CDB bytes whatever cdbLength says, so the columns line up.
std::string RequestText(const sim::DriveRequest& request) {
  std::string line = "CDB " + Hex(request.cdb.data(), 12) + " DIR " +
                     DirectionName(request.direction) + " LEN " + std::to_string(request.length);
  if (request.direction == sim::Direction::Out && request.data != nullptr) {
    line += " DATA " + Hex(request.data, request.length);
  }
  return line;
}

std::string AnswerText(const sim::DriveRequest& request, const sim::DriveAnswer& answer,
                       const sim::FirmwareDrive* firmware) {
  // Without a check condition the sense is not read and prints as 0/00/00.
  const bool check = answer.CheckCondition();
  char outcome[96];
  std::snprintf(outcome, sizeof outcome, " STATUS %u SENSE %X/%02X/%02X XFER %u BUSY %.3f",
                answer.Status(), check ? answer.SenseKey() : 0, check ? answer.sense[12] : 0,
                check ? answer.sense[13] : 0, answer.transferred, answer.seconds);
  std::string line = outcome;
  // The start of what went back, to tell a result or a page by.
  if (request.direction == sim::Direction::In && answer.transferred > 0 &&
      request.data != nullptr) {
    line += " IN " + Hex(request.data, std::min<std::size_t>(answer.transferred, 16));
  }
  if (firmware != nullptr) line += firmware->TrayOpen() ? " TRAY open" : " TRAY closed";
  return line;
}

}  // namespace zelta::kernel_drive

/*
 * Provides the start-up texts and the choice of drive without any window code. Drive texts are
 * measured by BoundedLength and printed with explicit lengths through Format, and IsSupported
 * makes the one model comparison that both IsSupportedIdentification and DefaultDriveIndex rely
 * on.
 */
#include "app/startup.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "drive/atapi_device.h"
#include "drive/command_trace.h"

namespace zelta {

namespace {

// The drive table's texts come from the drive: never assume their terminating zero.
int BoundedLength(const char* text, std::size_t capacity) {
  return static_cast<int>(text == nullptr ? 0 : strnlen(text, capacity));
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
  // The first call only measures; the second writes into a buffer with one more byte for the
  // terminating zero. An error or an empty result gives an empty string.
  const int length = std::snprintf(nullptr, 0, format, args...);
  if (length <= 0) return {};
  std::vector<char> text(static_cast<std::size_t>(length) + 1);
  std::snprintf(text.data(), text.size(), format, args...);
  return std::string(text.data(), static_cast<std::size_t>(length));
}

bool IsSupported(const char* identification, std::size_t capacity) {
  const int length = BoundedLength(identification, capacity);
  // Width 24 pads on the left but does not cut: a 20-character text gets four leading spaces,
  // while a longer one stays longer and cannot match.
  return Format("%24.*s", length, length == 0 ? "" : identification) == kSupportedIdentification;
}

bool IsBlankOrControl(char c) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and letters
  // outside ASCII would be trimmed.
  return static_cast<unsigned char>(c) <= ' ';
}

}  // namespace

void KeepSessionFailure(CommandObserver* trace) {
  std::string cause = "an unknown error";
  try {
    // Rethrows the exception being handled to learn its type. Called outside a catch block, this
    // would end the program through std::terminate.
    throw;
  } catch (const std::exception& e) {
    cause = e.what();
  } catch (...) {
  }
  const std::string line = "the drive session could not be made: " + cause;
  std::fprintf(stderr, "zelta: %s\n", line.c_str());
  if (trace != nullptr) trace->Note(line);
}

std::string WindowTitle() {
  return Format("ZELTA v%d.%d.%d ", kVersionMajor, kVersionMinor, kVersionRelease);
}

std::string FormatDriveLine(const DriveInfo& info) {
  // The limit of 2 keeps the drive letter and colon: "D:\" is shown as "D:".
  const int rootLength = BoundedLength(info.rootPath, 2);
  const int idLength = BoundedLength(info.identification, sizeof info.identification);
  const int revisionLength = BoundedLength(info.productRevision, sizeof info.productRevision);
  return Format("%2d-%d-%d-%d %.*s%24.*s %4.*s", info.adapter, info.path, info.target, info.lun,
                rootLength, info.rootPath, idLength, info.identification, revisionLength,
                info.productRevision);
}

bool IsSupportedIdentification(const char* identification) {
  // Longer than the model's 24 characters can never match; no need to look further.
  return IsSupported(identification, sizeof kSupportedIdentification);
}

int DefaultDriveIndex(const AtapiDevice& device) {
  int index = -1;
  for (std::uint32_t i = 0; i < device.GetDriveCount(); ++i) {
    const DriveInfo* info = device.GetDriveInfo(i);
    // The loop goes on after a match, so a later one replaces it: with supported drives at 0 and 2
    // the result is 2.
    if (info != nullptr && IsSupported(info->identification, sizeof info->identification)) {
      index = static_cast<int>(i);
    }
  }
  return index;
}

std::string TrimLogPath(const char* buffer, std::size_t size) {
  if (buffer == nullptr) return {};
  // The end is bounded by size when no zero is found. A text of blanks only makes begin meet end
  // and gives an empty string.
  std::size_t end = strnlen(buffer, size);
  std::size_t begin = 0;
  while (begin < end && IsBlankOrControl(buffer[begin])) ++begin;
  while (end > begin && IsBlankOrControl(buffer[end - 1])) --end;
  return std::string(buffer + begin, end - begin);
}

}  // namespace zelta

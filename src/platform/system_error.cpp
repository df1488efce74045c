/*
 * Turns a packed error value into text, with its high 16 bits choosing between errno, SG status
 * and a plain decimal number.
 */
#include "platform/system_error.h"

#include <cstdio>

namespace zelta {

std::string SystemErrorText(std::uint32_t lastError) {
  char text[40];
  const std::uint32_t base = lastError & 0xFFFF0000u;
  if (base == kErrnoErrorBase) {
    std::snprintf(text, sizeof text, "errno=%u", static_cast<unsigned>(lastError & 0xFFFFu));
  } else if (base == kSgStatusErrorBase) {
    // 0x20020300 carries host byte 3 and driver byte 0, giving "host=0x03,driver=0x00".
    std::snprintf(text, sizeof text, "host=0x%02X,driver=0x%02X",
                  static_cast<unsigned>((lastError >> 8) & 0xFFu),
                  static_cast<unsigned>(lastError & 0xFFu));
  } else {
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(lastError));
  }
  return text;
}

}  // namespace zelta

#include "app/record/json_text.h"

#include <cstdio>

namespace zelta {

namespace {

// The code point of the invisible control at `at` (UTF-8), with its length; 0 for anything else.
char32_t ControlAt(const std::string& text, std::size_t at, std::size_t* length) {
  const auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
  };
  if (byte(0) == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) {
    *length = 2;
    return byte(1);
  }
  if (byte(0) == 0xD8 && byte(1) == 0x9C) {
    *length = 2;
    return 0x061C;
  }
  if (byte(0) == 0xE2 && byte(1) >= 0x80 && byte(1) <= 0x81) {
    const char32_t code = 0x2000 + ((byte(1) & 0x3F) << 6) + (byte(2) & 0x3F);
    if ((byte(2) & 0xC0) == 0x80 &&
        (code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069))) {
      *length = 3;
      return code;
    }
  }
  return 0;
}

}  // namespace

std::string EscapeInvisibleControls(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t at = 0; at < json.size();) {
    std::size_t length = 0;
    // The writer puts such bytes only inside strings, where an escape means the same.
    if (const char32_t code = ControlAt(json, at, &length); code != 0) {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
      out += escape;
      at += length;
    } else {
      out += json[at++];
    }
  }
  return out;
}

}  // namespace zelta

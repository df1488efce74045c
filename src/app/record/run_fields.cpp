/*
 * Reads single fields out of a run's JSON object and turns them into text for reports. The readers
 * test the type before converting and fall back to an empty string, a null value or 0, so a
 * damaged line yields blanks and not an exception. Items and counts are found through NamedRow,
 * and text meant for a page passes through DisplayText, which HtmlText then escapes.
 */
#include "app/record/run_fields.h"

#include <cstdio>

#include "app/record/history.h"
#include "app/self_test_items.h"

namespace zelta {

namespace {

using nlohmann::json;

const json& Null() {
  // A static value lets the lookups return a reference that stays valid after they return.
  static const json null;
  return null;
}

// The array under `key` whose element names that row's item, or null.
const json& NamedRow(const json& run, const char* key, int itemIndex) {
  const json& rows = ObjectAt(run, key);
  if (!rows.is_array()) return Null();
  const std::string name = ItemAt(itemIndex).caption;
  // Rows are matched by caption and not by position, so a line whose items are ordered differently
  // still reads correctly; the first match wins.
  for (const json& row : rows) {
    if (TextAt(row, "name") == name) return row;
  }
  return Null();
}

bool Hidden(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x061C || code == 0x200E ||
         code == 0x200F || (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

// The code point of the UTF-8 sequence at `at` and its length; length 0 when it is not one.
std::size_t Decode(const std::string& text, std::size_t at, char32_t* code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t value = 0;
  // The smallest code point that needs this many bytes. It rejects overlong forms: C0 80 decodes
  // to 0, which is below 0x80.
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

}  // namespace

std::string AddressOf(const json& drive) {
  std::string address;
  for (const char* key : {"adapter", "path", "target", "lun"}) {
    const json& part = ObjectAt(drive, key);
    // One missing part empties the whole address, since a shortened one could be taken for another
    // drive's.
    if (!part.is_number_integer()) return {};
    if (!address.empty()) address += "-";
    address += std::to_string(part.get<long long>());
  }
  return address;
}

std::string LetterOf(const json& drive) {
  const std::string root = TextAt(drive, "root");
  return root.empty() ? root : root.substr(0, 1) + ":";
}

const json& ItemOf(const json& run, int itemIndex) {
  return NamedRow(run, "items", itemIndex);
}

const json& CountOf(const json& run, int itemIndex) {
  return NamedRow(run, "counts", itemIndex);
}

std::string CountText(const json& count, const char* key) {
  const json& value = ObjectAt(count, key);
  return value.is_number_integer() ? std::to_string(value.get<long long>()) : "";
}

std::string ReasonOf(const json& item) {
  return TextAt(ObjectAt(item, "reason"), "text");
}

std::string DecimalText(const json& value, int decimals) {
  if (!value.is_number()) return {};
  char text[32];
  // With one decimal, 12.34 becomes "12.3"; snprintf keeps the text within the buffer whatever the
  // number's size.
  std::snprintf(text, sizeof text, "%.*f", decimals, value.get<double>());
  return text;
}

long long RepeatedCycles(const json& run) {
  const json& cycles = ObjectAt(run, "cycles");
  // A single cycle counts as no repetition, so 1 gives 0 and 5 gives 5.
  return cycles.is_number_integer() && cycles.get<long long>() > 1 ? cycles.get<long long>() : 0;
}

std::string DisplayText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t code = 0;
    const std::size_t length = Decode(text, at, &code);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so good text after a broken sequence survives: E2 41 becomes
      // U+FFFD followed by "A".
      ++at;
    } else {
      if (Hidden(code)) {
        out += '?';
      } else {
        out.append(text, at, length);
      }
      at += length;
    }
  }
  return out;
}

std::string HtmlText(const std::string& text) {
  std::string out;
  const std::string shown = DisplayText(text);
  out.reserve(shown.size());
  // Going byte by byte is sound because every byte of a multi-byte UTF-8 sequence is 0x80 or above
  // and cannot equal one of the escaped characters.
  for (const char c : shown) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace zelta

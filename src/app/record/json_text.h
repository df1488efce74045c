#pragma once
// JSON as the program writes it, for a terminal as much as for another program: texts from a
// drive are bytes, not necessarily UTF-8, and may carry characters that steer what shows them.

#include <nlohmann/json.hpp>
#include <string>

namespace zelta {

// Escapes, inside the JSON text, what the format allows raw but a terminal or an editor acts on:
// the C1 controls (U+0080 to U+009F; U+009B starts an escape sequence on some terminals) and the
// bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069), which
// reorder the text around them. The C0 controls are escaped by the writer itself.
std::string EscapeInvisibleControls(const std::string& json);

// The JSON text; a byte sequence that is not UTF-8 comes out as U+FFFD instead of failing.
template <typename Json>
std::string JsonTextOf(const Json& value, int indent) {
  return EscapeInvisibleControls(value.dump(indent, ' ', false, Json::error_handler_t::replace));
}

}  // namespace zelta

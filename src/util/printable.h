#pragma once
// Texts that reach a terminal or a one-line record from a device or the system.

#include <string>
#include <string_view>

namespace zelta {

// Drive texts are bytes from the device: control bytes could move the cursor or reprogram the
// terminal, so each is shown as '?'. The width stays the same.
std::string Printable(std::string_view text);

}  // namespace zelta

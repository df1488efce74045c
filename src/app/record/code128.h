#pragma once
// Code 128 bar codes (ISO/IEC 15417) of a drive's serial number, for certificates that a scanner
// at the customer's desk reads back.

#include <optional>
#include <string>
#include <vector>

namespace zelta {

// The symbol as widths in modules, from the left: bar, space, bar, ... ending in the stop
// pattern's last bar; without the quiet zones (ten modules each side). Code sets B and C, with
// the fewest symbol characters. Empty when the text holds a character the sets cannot carry
// (outside printable ASCII) or is empty: a bar code that scans as another serial is worse than
// none.
std::optional<std::vector<int>> Code128Widths(const std::string& text);

// The quiet zone each side of the symbol, in modules.
inline constexpr int kCode128QuietModules = 10;

}  // namespace zelta

#include "util/printable.h"

namespace zelta {

std::string Printable(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    // Drive answers are plain ASCII; anything above it could start a terminal's control sequence
    // (0x9B is CSI to some) or break the line's encoding.
    if (byte < 0x20 || byte >= 0x7F) c = '?';
  }
  return shown;
}

}  // namespace zelta

#pragma once

#include <cstdint>

namespace zelta {

// RzBalloonHints1: the hints both windows show as balloons, in design pixels and 0xRRGGBB, so
// that a hint looks and stands the same on every system.
struct BalloonMetrics {
  static constexpr int kTextWidth = 220;
  // After the pointer comes to rest over a control.
  static constexpr int kDelayMs = 350;
  static constexpr int kShownMs = 10000;
  static constexpr int kPadding = 6;
  static constexpr int kTail = 8;
  static constexpr int kShadow = 3;
  static constexpr int kRadius = 6;
  // The tail's tip stands this far below the pointer (below the cursor's arrow); the balloon
  // hangs below it, or above the pointer where the screen ends first.
  static constexpr int kBelowPointer = 16;
  // The tail starts this far left of the tip.
  static constexpr int kTailLead = 4;
  // The hint background of the classic desktop, a grey edge and shadow, black text.
  static constexpr std::uint32_t kBackground = 0xFFFFE1;
  static constexpr std::uint32_t kEdge = 0x5A5A5A;
  static constexpr std::uint32_t kShadowColour = 0x8C8C8C;
  static constexpr std::uint32_t kText = 0x000000;
};

}  // namespace zelta

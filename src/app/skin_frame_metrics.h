#pragma once

namespace zelta {

// The skinned frame both windows draw around their client area, in design pixels, and the pace of
// its effects: one look on every system.
struct SkinFrameMetrics {
  static constexpr int kBorderLeft = 5;
  static constexpr int kBorderRight = 6;
  static constexpr int kBorderBottom = 6;
  static constexpr int kCaptionTop = 4;
  static constexpr int kCaptionHeight = 18;
  // The caption is part of the top.
  static constexpr int kBorderTop = kCaptionTop + kCaptionHeight + 1;
  // A box over the splash is at least this much larger than the splash on every side, so that
  // no sliver of the splash shows around it.
  static constexpr int kCoverMargin = 8;
  // Short enough not to hold the operator up.
  static constexpr int kFadeDurationMs = 160;
  static constexpr int kRollDurationMs = 180;
};

}  // namespace zelta

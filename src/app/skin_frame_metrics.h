#pragma once

namespace zelta {

// The skinned frame both windows draw around their client area: its caption's buttons, its sizes
// in design pixels and the pace of its effects. One look on every system.
struct SkinFrameMetrics {
  // The caption's buttons; a frame is given an or of those it shows.
  enum Button : int {
    kSystemMenu = 1,
    kRollUp = 2,
    kTray = 4,
    kMinimise = 8,
    kMaximise = 16,
    kClose = 32,
    kAllButtons = 63,
  };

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

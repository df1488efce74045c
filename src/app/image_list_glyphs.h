#pragma once
// ImageList1: the window's sixteen 16 x 16 glyphs by their index, and the glyph each lamp shows.
// Every window draws them in this order.

#include "app/window_view.h"

namespace zelta {

struct ImageListGlyphs {
  static constexpr int kCount = 16;

  enum Index : int {
    kPlay = 0,
    kPause = 1,
    kStop = 2,
    kRedLamp = 3,
    kGreenLamp = 4,
    kOrangeLamp = 5,
    kYellowLamp = 6,
    kGreyLamp = 7,
    kBlueLamp = 8,
    kPurpleLamp = 9,
    kGreenTick = 10,
    kBlueTick = 11,
    kRedCross = 12,
    kOpenFolder = 13,
    kBlueDoubleArrow = 14,
    kLightningBolt = 15,
  };
};

// The glyph an indicator shows for its lamp.
constexpr int LampGlyph(WindowView::Lamp lamp) {
  using Lamp = WindowView::Lamp;
  return lamp == Lamp::Green ? ImageListGlyphs::kGreenLamp
         : lamp == Lamp::Red ? ImageListGlyphs::kRedLamp
                             : ImageListGlyphs::kGreyLamp;
}

}  // namespace zelta

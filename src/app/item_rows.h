#pragma once
// Where the seven item rows stand on the test panel (TePanel1), in design pixels (96 per inch).
// Both windows lay their rows out from these, and each places its run marker beside a row with
// RunMarkerTop; nothing else knows the layout.

namespace zelta::item_rows {

inline constexpr int kFirstTop = 12;
inline constexpr int kStep = 26;
inline constexpr int kHeight = 33;
// A group box's frame starts this far below its top, where a caption would stand (the Qt style
// sheet's margin-top), so that the frames of the rows follow one another kStep apart.
inline constexpr int kFrameTop = 7;

// Each row is two group boxes side by side: gbox<N> with the check box, and the box with the
// Pass and Fail lamps.
struct Column {
  int left;
  int width;
};
inline constexpr Column kItemBox{30, 98};
inline constexpr Column kResultBox{127, 135};

// The marker (imgRunFlag) at design size.
inline constexpr int kMarkerHeight = 16;

constexpr int RowTop(int itemIndex) {
  return kFirstTop + kStep * itemIndex;
}

// The marker's top beside a row: the row's middle less half the marker, 5 lower; each half an
// integer division rounded toward zero.
constexpr int RunMarkerTop(int itemIndex, int markerHeight = kMarkerHeight) {
  return RowTop(itemIndex) + kHeight / 2 - markerHeight / 2 + 5;
}

static_assert(RunMarkerTop(0) == 25 && RunMarkerTop(6) == 181);

}  // namespace zelta::item_rows

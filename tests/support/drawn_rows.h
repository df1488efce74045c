#pragma once
// The item rows as the window drew them: a picture of the test panel (TePanel1), read the way an
// operator looks at it. Both windows' tests hand in their own picture (Qt's grab, the Windows
// screen) and get back what is wrong with it, one line per fault.

#include <cstdint>
#include <string>
#include <vector>

namespace zelta::testing {

// 0xRRGGBB per pixel, rows top to bottom.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t At(int x, int y) const;
};

// Faults of the rows drawn at scale (device pixels per design pixel): frames of unequal height,
// a caption whose ink runs over its frame, Pass and Fail labels off their lamps' middle. Empty
// when the rows look as the design has them.
std::vector<std::string> RowLayoutFaults(const Picture& panel, double scale);

// Where a button's label has ink (text much darker than the face), left and right, within the
// middle half of the face's height; -1 when there is none.
struct InkSpan {
  int left = -1;
  int right = -1;
  int Width() const { return left < 0 ? 0 : right - left + 1; }
};
InkSpan LabelInk(const Picture& face);

}  // namespace zelta::testing

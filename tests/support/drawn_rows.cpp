/*
 * Measures a picture's pixels and turns departures from the item rows' geometry into lines of
 * text. Design coordinates are scaled to device pixels and rounded, and colour tests sort the
 * pixels into dark and navy. RowLayoutFaults first follows one column down each half to check the
 * frame lines, then boxes the ink of captions and labels row by row. Its faults gather in one
 * vector, so a bad row does not hide the next. LabelInk works apart from this, on a button's
 * picture.
 */
#include "drawn_rows.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <tuple>

#include "app/item_rows.h"
#include "app/self_test_items.h"

namespace zelta::testing {

namespace {

int Red(std::uint32_t p) {
  return static_cast<int>((p >> 16) & 0xFF);
}
int Green(std::uint32_t p) {
  return static_cast<int>((p >> 8) & 0xFF);
}
int Blue(std::uint32_t p) {
  return static_cast<int>(p & 0xFF);
}
// The rows' frames and the labels' text: black, or nearly where edges are smoothed.
bool Dark(std::uint32_t p) {
  return Red(p) < 90 && Green(p) < 90 && Blue(p) < 90;
}
// The items' captions: navy.
bool Navy(std::uint32_t p) {
  // The lead of blue over red keeps dark greys out: 79, 79, 95 passes the first three tests but
  // leads by only 16.
  return Blue(p) >= 90 && Red(p) < 80 && Green(p) < 80 && Blue(p) - Red(p) > 50;
}

struct Run {
  int first;
  int last;
};

// Runs of dark pixels down one column.
std::vector<Run> DarkRuns(const Picture& picture, int x, int top, int bottom) {
  std::vector<Run> runs;
  for (int y = top; y < bottom; ++y) {
    if (!Dark(picture.At(x, y))) continue;
    // Only a dark pixel right below the last run lengthens it, so dark rows 5, 6 and 8 give {5, 6}
    // and {8, 8}.
    if (!runs.empty() && runs.back().last == y - 1) {
      runs.back().last = y;
    } else {
      runs.push_back({y, y});
    }
  }
  return runs;
}

// The rows between the frame lines down one column: their inner heights in device pixels.
void CheckFrames(const Picture& panel, double scale, int designX, const char* half,
                 std::vector<std::string>& faults) {
  const auto s = [scale](double design) { return static_cast<int>(std::lround(design * scale)); };
  const int x = s(designX);
  const std::vector<Run> runs =
      DarkRuns(panel, x, s(item_rows::RowTop(0)), s(item_rows::RowTop(6) + item_rows::kHeight + 2));
  // Neighbouring rows share a line, hence one more than the items. Another count ends the check,
  // since the steps below pair lines with rows by index.
  if (runs.size() != static_cast<std::size_t>(kItemCount) + 1) {
    std::ostringstream fault;
    fault << half << ": " << runs.size() << " frame lines down x=" << x << ", expected "
          << kItemCount + 1;
    faults.push_back(fault.str());
    return;
  }
  const int expectedTop = s(item_rows::RowTop(0) + item_rows::kFrameTop);
  if (std::abs(runs[0].first - expectedTop) > s(1)) {
    std::ostringstream fault;
    fault << half << ": the first frame line at y=" << runs[0].first << ", expected "
          << expectedTop;
    faults.push_back(fault.str());
  }
  for (std::size_t n = 0; n + 1 < runs.size(); ++n) {
    // Both ends of a run are dark, so a line ending at 10 and the next starting at 40 leave 29
    // pixels.
    const int inner = runs[n + 1].first - runs[n].last - 1;
    const int expected = s(item_rows::kStep) - 2 * s(1);
    if (std::abs(inner - expected) > s(1)) {
      std::ostringstream fault;
      fault << half << ": row " << n << " is " << inner
            << " pixels high inside its frame, expected " << expected;
      faults.push_back(fault.str());
    }
  }
}

// Where a colour has ink inside a rectangle.
struct Ink {
  int left = -1, right = -1, top = -1, bottom = -1;
  bool Any() const { return left >= 0; }
};

template <typename Is>
Ink InkOf(const Picture& picture, int left, int top, int right, int bottom, Is is) {
  Ink ink;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      if (!is(picture.At(x, y))) continue;
      // The first hit sets all four sides; starting from -1, std::min would never move left or
      // top.
      if (!ink.Any()) ink = {x, x, y, y};
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
    }
  }
  return ink;
}

}  // namespace

std::uint32_t Picture::At(int x, int y) const {
  // White is neither Dark nor Navy, so a search that leaves the picture finds no ink there.
  if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFF;
  return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x)];
}

std::vector<std::string> RowLayoutFaults(const Picture& panel, double scale) {
  using namespace item_rows;
  const auto s = [scale](double design) { return static_cast<int>(std::lround(design * scale)); };
  std::vector<std::string> faults;
  CheckFrames(panel, scale, kItemBox.left + 3, "items", faults);
  CheckFrames(panel, scale, kResultBox.left + 3, "lamps", faults);

  for (int n = 0; n < kItemCount; ++n) {
    const int top = s(RowTop(n) + kFrameTop) + 2;
    const int bottom = s(RowTop(n) + kHeight) - 2;
    // The caption stays inside its frame: no navy beyond the line the two halves share.
    const int sharedLine = s(kItemBox.left + kItemBox.width - 1);
    // The search goes on past the shared line, or an overrun could not be seen.
    const Ink caption =
        InkOf(panel, s(kItemBox.left + 8), top, s(kResultBox.left + 7), bottom, Navy);
    if (!caption.Any() || caption.right < s(kItemBox.left + 8 + 24)) {
      faults.push_back("row " + std::to_string(n) + ": no caption drawn");
    } else if (caption.right >= sharedLine - s(1) + 1) {
      // The line counts as s(1) thick, ending at sharedLine: at scale 2, ink at sharedLine - 1 is
      // already on it.
      faults.push_back("row " + std::to_string(n) +
                       ": the caption runs to x=" + std::to_string(caption.right) +
                       ", over its frame at x=" + std::to_string(sharedLine));
    }
    // Pass and Fail stand on their lamps' middle.
    const double lampMiddle = s(RowTop(n) + 12) + s(16) / 2.0;
    for (const auto& [name, left, right] :
         {std::tuple{"Pass", kResultBox.left + 32, kResultBox.left + 66},
          std::tuple{"Fail", kResultBox.left + 96, kResultBox.left + kResultBox.width - 2}}) {
      const Ink label = InkOf(panel, s(left), top, s(right), bottom, Dark);
      if (!label.Any()) {
        faults.push_back("row " + std::to_string(n) + ": no " + name + " label drawn");
        continue;
      }
      // Ink from 10 to 17 has its middle at 13.5; the tolerance of 1.5 design pixels is 3 device
      // pixels at scale 2.
      const double middle = (label.top + label.bottom) / 2.0;
      if (std::abs(middle - lampMiddle) > 1.5 * scale) {
        std::ostringstream fault;
        fault << "row " << n << ": " << name << "'s middle at y=" << middle
              << ", its lamp's at y=" << lampMiddle;
        faults.push_back(fault.str());
      }
    }
  }
  return faults;
}

InkSpan LabelInk(const Picture& face) {
  InkSpan span;
  // Inside the face's border and focus ring.
  const int margin = face.width / 10 + 2;
  for (int x = margin; x < face.width - margin; ++x) {
    // One dark pixel settles a column. Gaps between letters do no harm, since left keeps the first
    // such column and right moves on to the latest. A face 40 high is searched from row 10 to 29.
    for (int y = face.height / 4; y < face.height * 3 / 4; ++y) {
      if (!Dark(face.At(x, y))) continue;
      if (span.left < 0) span.left = x;
      span.right = x;
      break;
    }
  }
  return span;
}

}  // namespace zelta::testing

// The live lines of several runs, as a terminal would show them.

#include "views/cli/live_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace zelta::cli {
namespace {

// Plays the bytes on a screen that knows the few controls the board uses: carriage return, line
// feed, cursor up (ESC [ n A), clear to the end of the line (ESC [ K) and of the screen (ESC [ J).
std::vector<std::string> Screen(const std::string& bytes) {
  // The screen starts with one empty row, so row 0 exists before any text. Line feeds add rows,
  // and cursor up only moves back to ones that exist, so lines[row] stays in range.
  std::vector<std::string> lines(1);
  std::size_t row = 0;
  std::size_t column = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t end = i + 2;
      int count = 0;
      while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9') {
        count = count * 10 + (bytes[end++] - '0');
      }
      if (end >= bytes.size()) break;
      // The move is capped at the current row because row is unsigned: from row 1, a count of 3
      // ends at row 0 instead of wrapping around. The column is kept, as on a terminal.
      if (bytes[end] == 'A') row -= std::min<std::size_t>(row, static_cast<std::size_t>(count));
      if (bytes[end] == 'K') lines[row].resize(std::min(lines[row].size(), column));
      if (bytes[end] == 'J') {
        lines[row].resize(std::min(lines[row].size(), column));
        lines.resize(row + 1);
      }
      // end stands on the sequence's final letter, and the loop's ++i steps past it. Final letters
      // other than A, K and J are swallowed without effect.
      i = end;
    } else if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      ++row;
      column = 0;
      // A row is added only when the feed goes past the last one. A final line feed therefore
      // leaves an empty row, the "" that closes both expected screens.
      if (lines.size() <= row) lines.resize(row + 1);
    } else {
      if (lines[row].size() <= column) lines[row].resize(column + 1, ' ');
      lines[row][column++] = c;
    }
  }
  return lines;
}

std::string Contents(std::FILE* file) {
  // The stream was last written to, so it must be flushed or repositioned before it may be read.
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
  return text;
}

TEST(LiveBoard, RowsStayBelowThePrintedLinesAndKeepTheirLatestText) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    LiveBoard board(out, {"D: waiting ...", "E: waiting ..."});
    board.Set(1, "E: Laser  Tray out ...  1.2 s");
    board.Set(0, "D: Memory  4.0 s");
    board.Print(out, "D:   PASS  Laser  6.8 s");
    // At 8 characters this is shorter than the 16 of "D: Memory  4.0 s", so any of the old text
    // left uncleared would show in the expected row.
    board.Set(0, "D: short");
    board.Print(out, "E:   FAIL  Laser  7.0 s");
    board.Close();
    board.Print(out, "after the board");
  }
  EXPECT_EQ(Screen(Contents(out)), (std::vector<std::string>{
                                       "D:   PASS  Laser  6.8 s",
                                       "E:   FAIL  Laser  7.0 s",
                                       "D: short",
                                       "E: Laser  Tray out ...  1.2 s",
                                       "after the board",
                                       "",
                                   }));
  std::fclose(out);
}

TEST(LiveBoard, ClosedWithoutUpdatesStillShowsItsRows) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    LiveBoard board(out, {"D: waiting ...", "E: waiting ..."});
    board.Close();
  }
  EXPECT_EQ(Screen(Contents(out)),
            (std::vector<std::string>{"D: waiting ...", "E: waiting ...", ""}));
  std::fclose(out);
}

}  // namespace
}  // namespace zelta::cli

/*
 * Keeps a block of rows at the bottom of a terminal by moving the cursor back over it and writing
 * it again. Every row ends in a newline, so the cursor rests on the line below the block, and
 * Erase counts on finding it there.
 */
#include "views/cli/live_board.h"

#include <utility>

#include "views/cli/console.h"

namespace zelta::cli {

namespace {

constexpr char kClearToLineEnd[] = "\x1b[K";
constexpr char kClearToScreenEnd[] = "\x1b[J";

void Put(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

LiveBoard::LiveBoard(std::FILE* stream, std::vector<std::string> rows)
    : stream_(stream), rows_(std::move(rows)) {}

// Takes no lock, as the callers already hold the mutex. Three rows give "up 3 lines, to column
// one, clear the rest"; before the first drawing there is nothing to go back over.
std::string LiveBoard::Erase() const {
  if (!drawn_ || rows_.empty()) return {};
  return "\x1b[" + std::to_string(rows_.size()) + "A\r" + kClearToScreenEnd;
}

std::string LiveBoard::Rows() const {
  std::string text;
  for (const std::string& row : rows_) text += row + kClearToLineEnd + "\n";
  return text;
}

void LiveBoard::Set(std::size_t row, const std::string& text) {
  std::lock_guard lock(mutex_);
  if (row >= rows_.size()) return;
  rows_[row] = text;
  if (closed_) return;
  // One write per redraw, so that the terminal never shows half a board.
  Put(stream_, Erase() + Rows());
  drawn_ = true;
}

void LiveBoard::Print(std::FILE* stream, const std::string& line) {
  std::lock_guard lock(mutex_);
  if (closed_) {
    WriteLine(stream, line);
    return;
  }
  if (stream == stream_) {
    Put(stream_, Erase() + line + "\n" + Rows());
  } else {
    // The erase is flushed before the other stream writes, so that the line lands where the board
    // stood.
    Put(stream_, Erase());
    WriteLine(stream, line);
    Put(stream_, Rows());
  }
  drawn_ = true;
}

void LiveBoard::Close() {
  std::lock_guard lock(mutex_);
  // A board that was never drawn is drawn once here, so its rows still reach the screen.
  if (!closed_ && !drawn_) Put(stream_, Rows());
  closed_ = true;
}

}  // namespace zelta::cli

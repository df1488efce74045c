#pragma once
// Several live lines on a terminal, one per drive, each rewritten in place while other lines
// (verdicts, errors) are printed above them. Shared by the threads of several runs.

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace zelta::cli {

class LiveBoard {
 public:
  LiveBoard(std::FILE* stream, std::vector<std::string> rows);
  LiveBoard(const LiveBoard&) = delete;
  LiveBoard& operator=(const LiveBoard&) = delete;

  void Set(std::size_t row, const std::string& text);
  // A line above the board, on stream (the board's own or another one on the same terminal).
  void Print(std::FILE* stream, const std::string& line);
  // Leaves the rows on the screen as they stand; later calls print plain lines.
  void Close();

 private:
  std::string Erase() const;
  std::string Rows() const;

  std::mutex mutex_;
  std::FILE* stream_;
  std::vector<std::string> rows_;
  bool drawn_ = false;
  bool closed_ = false;
};

}  // namespace zelta::cli

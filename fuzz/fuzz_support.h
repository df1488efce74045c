#pragma once
// What several fuzz targets share.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// A broken promise: the input that got here is saved as a crash.
inline void Check(bool condition) {
  if (!condition) std::abort();
}

// A command line from fuzz input: the program's name, then the input's words, split at zero bytes.
inline std::vector<std::string> FuzzWords(const char* program, const std::uint8_t* data,
                                          std::size_t size) {
  std::vector<std::string> words{program};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

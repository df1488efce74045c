#pragma once
// What the terminal front end needs to know about its output streams.

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace zelta::cli {

// A terminal (a person watching), not a pipe or a file.
bool IsTerminal(std::FILE* stream);
// Colours on a terminal, unless NO_COLOR is set or the terminal is dumb.
bool WantsColour(std::FILE* stream);
// How many columns the terminal shows; 0 when the stream is no terminal or does not say.
std::size_t TerminalColumns(std::FILE* stream);

// Writes text and ends it with a line feed unless it ends in one already; then flushes, so that a
// reader at the other end of a pipe sees each line as it happens.
void WriteLine(std::FILE* stream, std::string_view text);

}  // namespace zelta::cli

/*
 * Tests output streams for a terminal, for colour and for width, and writes whole lines to them.
 * Except for colour on Windows, which is always refused, the answers start from IsTerminal, so a
 * pipe or a file gets no colour and a width of 0.
 */
#include "views/cli/console.h"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace zelta::cli {

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

bool WantsColour(std::FILE* stream) {
#ifdef _WIN32
  // The classic console shows escape sequences as text.
  (void)stream;
  return false;
#else
  if (!IsTerminal(stream)) return false;
  const char* noColour = std::getenv("NO_COLOR");
  // An empty NO_COLOR counts as unset.
  if (noColour != nullptr && noColour[0] != '\0') return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
#endif
}

std::size_t TerminalColumns(std::FILE* stream) {
  if (!IsTerminal(stream)) return 0;
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const auto console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (GetConsoleScreenBufferInfo(console, &info) == 0) return 0;
  // Both edges are inside the window: Left 0 and Right 119 make 120 columns.
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
#else
  winsize size{};
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  const int columns = size.ws_col;
#endif
  return columns > 0 ? static_cast<std::size_t>(columns) : 0;
}

void WriteLine(std::FILE* stream, std::string_view text) {
  // One write per line: lines that several threads write never mix.
  std::string line(text);
  // Empty text becomes a bare line feed; testing for it first also keeps back() off an empty
  // string.
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

}  // namespace zelta::cli

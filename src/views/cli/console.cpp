#include "views/cli/console.h"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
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
  if (noColour != nullptr && noColour[0] != '\0') return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
#endif
}

void WriteLine(std::FILE* stream, std::string_view text) {
  // One write per line: lines that several threads write never mix.
  std::string line(text);
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

}  // namespace zelta::cli

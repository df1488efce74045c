// Puts a library into the system folder, where the program looks for WNASPI32 (and nowhere else),
// or takes it out again: install-system-library SOURCE | --remove NAME. The tests' set-up and
// clean-up, run under Wine in the build's own prefix.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr int kAttempts = 50;  // a program that just ended may still hold the file a moment

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string InSystemFolder(const std::string& path) {
  char folder[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryA(folder, sizeof folder);
  if (length == 0 || length >= sizeof folder) return {};
  const std::size_t slash = path.find_last_of("\\/");
  return std::string(folder) + "\\" + (slash == std::string::npos ? path : path.substr(slash + 1));
}

template <typename Step>
bool Retried(Step step) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (step()) return true;
    Sleep(100);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bool remove = argc == 3 && std::strcmp(argv[1], "--remove") == 0;
  if (argc != 2 && !remove) {
    std::fprintf(stderr, "usage: install-system-library SOURCE | --remove NAME\n");
    return 2;
  }
  const std::string source = argv[argc - 1];
  const std::string target = InSystemFolder(source);
  if (target.empty()) return 1;
  if (remove) {
    if (GetFileAttributesA(target.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
    if (Retried([&] { return DeleteFileA(target.c_str()) != FALSE; })) return 0;
    std::fprintf(stderr, "install-system-library: cannot remove %s (error %lu)\n", target.c_str(),
                 static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  const std::string bytes = Contents(source);
  if (bytes.empty()) {
    std::fprintf(stderr, "install-system-library: cannot read %s\n", source.c_str());
    return 1;
  }
  if (Contents(target) == bytes) return 0;
  if (Retried([&] { return CopyFileA(source.c_str(), target.c_str(), FALSE) != FALSE; })) return 0;
  std::fprintf(stderr, "install-system-library: cannot copy %s to %s (error %lu)\n", source.c_str(),
               target.c_str(), static_cast<unsigned long>(GetLastError()));
  return 1;
}

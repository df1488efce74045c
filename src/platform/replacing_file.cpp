/*
 * Holds the parts of whole-file replacement that need no system calls of their own: a one-call
 * writer, and the making and recognising of temporary names.
 */
#include "platform/replacing_file.h"

#include <random>

namespace zelta {

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr char kSuffix[] = ".tmp";

}  // namespace

// Runs after a successful Commit too, so Discard must then leave the committed file alone.
ReplacingFile::~ReplacingFile() {
  Discard();
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* why) {
  ReplacingFile file;
  if (!file.Open(path, {}, why)) return false;
  file.Write(bytes);  // a failed write shows in the commit
  return file.Commit(why);
}

std::string NewReplacingName(const std::string& leaf) {
  std::random_device random;
  std::string name = leaf + ".";
  for (std::size_t i = 0; i < kReplacingNameDigits; ++i) name += kHex[random() & 0x0F];
  return name + kSuffix;
}

bool IsReplacingName(const std::string& name, const std::string& leaf) {
  // sizeof counts the closing NUL, so this is 4. For the leaf "a.cfg" a match has 5 + 1 + 12 + 4 =
  // 22 characters.
  const std::size_t suffix = sizeof kSuffix - 1;
  if (name.size() != leaf.size() + 1 + kReplacingNameDigits + suffix) return false;
  if (name.compare(0, leaf.size(), leaf) != 0 || name[leaf.size()] != '.') return false;
  if (name.compare(name.size() - suffix, suffix, kSuffix) != 0) return false;
  for (std::size_t i = leaf.size() + 1; i < leaf.size() + 1 + kReplacingNameDigits; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace zelta

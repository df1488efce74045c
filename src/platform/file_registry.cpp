#include "platform/file_registry.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zelta {

namespace {

constexpr char kHex[] = "0123456789abcdef";

std::string ToHex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 0x0F];
  }
  return text;
}

bool FromHex(const std::string& text, std::vector<std::uint8_t>* bytes) {
  if (text.size() % 2 != 0) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  bytes->clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = nibble(text[i]);
    const int lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes->push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return true;
}

bool WriteAll(const std::string& path, const std::string& content) {
#if defined(_WIN32)
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.flush();
  return static_cast<bool>(out);
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const char* data = content.data();
  std::size_t left = content.size();
  bool ok = true;
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written <= 0) {
      ok = false;
      break;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  return ok;
#endif
}

}  // namespace

std::string FileRegistry::DefaultPath() {
  if (const char* explicitPath = std::getenv("ZELTA_SETTINGS_FILE");
      explicitPath != nullptr && *explicitPath != '\0') {
    return explicitPath;
  }
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::filesystem::path(home) / ".config";
  } else {
    base = std::filesystem::temp_directory_path();
  }
  return (base / "zelta" / "registry.json").generic_string();
}

FileRegistry::FileRegistry(std::string path) : path_(std::move(path)) {
  std::ifstream in(path_, std::ios::binary);
  if (!in) return;
  Tree tree;
  try {
    const nlohmann::json doc = nlohmann::json::parse(in);
    for (const auto& [keyPath, values] : doc.at("keys").items()) {
      auto& key = tree[Normalize(keyPath)];
      for (const auto& [name, value] : values.items()) {
        Value v;
        v.type = value.at("type").get<std::uint32_t>();
        if (!FromHex(value.at("data").get<std::string>(), &v.data)) throw std::runtime_error("hex");
        key[name] = std::move(v);
      }
    }
  } catch (const std::exception&) {
    loadFailed_ = true;
    return;
  }
  ReplaceTree(std::move(tree));
}

bool FileRegistry::Persist(const Tree& tree) {
  nlohmann::json keys = nlohmann::json::object();
  for (const auto& [keyPath, values] : tree) {
    nlohmann::json entry = nlohmann::json::object();
    for (const auto& [name, value] : values) {
      entry[name] = {{"type", value.type}, {"data", ToHex(value.data)}};
    }
    keys[keyPath] = std::move(entry);
  }
  const nlohmann::json doc = {{"format", "zelta-registry"}, {"version", 1}, {"keys", keys}};

  std::error_code ec;
  const std::filesystem::path target(path_);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  const std::string temporary = path_ + ".tmp";
  if (!WriteAll(temporary, doc.dump(2) + "\n")) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  std::filesystem::rename(temporary, target, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  loadFailed_ = false;
  return true;
}

}  // namespace zelta

#include "platform/file_registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <random>
#include <vector>

#include "platform/linux/flock_wait.h"

namespace zelta {

namespace {

constexpr char kHex[] = "0123456789abcdef";
// Far more than any settings this program writes; a bigger file is not one of ours.
constexpr std::size_t kMaxFileSize = 1 << 20;
constexpr int kTemporaryNameAttempts = 16;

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

bool Parse(const std::string& text, RegistryStore::Tree* tree) {
  try {
    const nlohmann::json doc = nlohmann::json::parse(text);
    for (const auto& [keyPath, values] : doc.at("keys").items()) {
      auto& key = (*tree)[RegistryStore::Normalize(keyPath)];
      for (const auto& [name, value] : values.items()) {
        RegistryStore::Value v;
        v.type = value.at("type").get<std::uint32_t>();
        if (!FromHex(value.at("data").get<std::string>(), &v.data)) return false;
        key[name] = std::move(v);
      }
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

std::string Serialize(const RegistryStore::Tree& tree) {
  nlohmann::json keys = nlohmann::json::object();
  for (const auto& [keyPath, values] : tree) {
    nlohmann::json entry = nlohmann::json::object();
    for (const auto& [name, value] : values) {
      entry[name] = {{"type", value.type}, {"data", ToHex(value.data)}};
    }
    keys[keyPath] = std::move(entry);
  }
  const nlohmann::json doc = {{"format", "zelta-registry"}, {"version", 1}, {"keys", keys}};
  return doc.dump(2) + "\n";
}

enum class ReadOutcome { Missing, Read, Refused };

// Neither a link, nor a FIFO that would never answer, nor a file someone else put there is read.
ReadOutcome ReadOwnFile(const std::string& path, std::string* text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Refused;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      static_cast<std::size_t>(info.st_size) > kMaxFileSize) {
    ::close(fd);
    return ReadOutcome::Refused;
  }
  text->clear();
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || text->size() + static_cast<std::size_t>(got) > kMaxFileSize) {
      ::close(fd);
      return got == 0 ? ReadOutcome::Read : ReadOutcome::Refused;
    }
    text->append(buffer, static_cast<std::size_t>(got));
  }
}

bool OwnFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates the folder and any missing parents, each for the user alone; true when the folder is
// then the user's own, so that nobody else can put or swap files in it.
bool MakeOwnFolder(const std::string& folder) {
  for (std::size_t at = folder.find('/', 1); at != std::string::npos;
       at = folder.find('/', at + 1)) {
    ::mkdir(folder.substr(0, at).c_str(), 0700);
  }
  ::mkdir(folder.c_str(), 0700);
  return OwnFolder(folder);
}

bool WriteAll(int fd, const std::string& content) {
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return ::fsync(fd) == 0;
}

// Writes `content` to a new file of a name nobody can have chosen for us, then puts it in the
// place of `path`.
bool Replace(const std::string& path, const std::string& content) {
  std::random_device random;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    std::string temporary = path + ".";
    for (int i = 0; i < 12; ++i) temporary += kHex[random() & 0x0F];
    temporary += ".tmp";
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    const bool written = WriteAll(fd, content);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
      ::unlink(temporary.c_str());
      return false;
    }
    return true;
  }
  return false;
}

// An absolute path, or nothing: a relative one would depend on where the program was started.
std::string Absolute(const char* value) {
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string AccountHome() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr) {
    return {};
  }
  return found->pw_dir;
}

}  // namespace

std::string FileRegistry::ChoosePath(const char* settingsFile, const char* xdgConfigHome,
                                     const char* home, const std::string& accountHome,
                                     std::string* problem) {
  if (settingsFile != nullptr && *settingsFile != '\0') return settingsFile;
  constexpr char kFile[] = "/zelta/registry.json";
  // XDG_CONFIG_HOME is created when missing; one that is there must be the user's own.
  if (const std::string xdg = Absolute(xdgConfigHome); !xdg.empty()) {
    struct stat info {};
    if (::stat(xdg.c_str(), &info) != 0 || OwnFolder(xdg)) return xdg + kFile;
  }
  // A home folder of someone else's (sudo -E, su without -) is not one to keep settings in.
  for (const std::string& base : {Absolute(home), Absolute(accountHome.c_str())}) {
    if (!base.empty() && OwnFolder(base)) return (base == "/" ? "" : base) + "/.config" + kFile;
  }
  if (problem != nullptr) {
    *problem =
        "settings are kept only until the program ends: there is no home folder of your own to "
        "keep them in";
  }
  return {};
}

std::string FileRegistry::DefaultPath(std::string* problem) {
  return ChoosePath(std::getenv("ZELTA_SETTINGS_FILE"), std::getenv("XDG_CONFIG_HOME"),
                    std::getenv("HOME"), AccountHome(), problem);
}

FileRegistry::FileRegistry(std::string path) : path_(std::move(path)) {
  if (path_.empty()) return;
  std::string text;
  Tree tree;
  switch (ReadOwnFile(path_, &text)) {
    case ReadOutcome::Missing:
      return;
    case ReadOutcome::Refused:
      loadFailed_ = true;
      return;
    case ReadOutcome::Read:
      break;
  }
  if (!Parse(text, &tree)) {
    loadFailed_ = true;
    return;
  }
  saved_ = tree;
  ReplaceTree(std::move(tree));
}

bool FileRegistry::Persist(Tree& tree) {
  if (path_.empty()) return true;
  const std::string folder = FolderOf(path_);
  if (!MakeOwnFolder(folder)) return false;
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return false;
  if (linux_os::LockWithin(folderFd) == linux_os::LockResult::TimedOut) {
    ::close(folderFd);
    return false;
  }

  // What is in the file now, which another program may have written since we read it; a file
  // that cannot be understood gives way to ours.
  Tree merged;
  std::string text;
  if (ReadOwnFile(path_, &text) != ReadOutcome::Read || !Parse(text, &merged)) merged.clear();
  // Our changes since then go on top of it, and whatever of ours it lacks.
  for (const auto& [keyPath, values] : tree) {
    auto& key = merged[keyPath];
    const auto savedKey = saved_.find(keyPath);
    for (const auto& [name, value] : values) {
      const bool unchanged = savedKey != saved_.end() && savedKey->second.count(name) == 1 &&
                             savedKey->second.at(name) == value;
      if (!unchanged || key.count(name) == 0) key[name] = value;
    }
  }
  const bool stored = Replace(path_, Serialize(merged));
  if (stored) ::fsync(folderFd);  // the rename itself survives a crash too
  ::close(folderFd);              // and with it the lock
  if (!stored) return false;
  loadFailed_ = false;
  saved_ = merged;
  tree = std::move(merged);
  return true;
}

}  // namespace zelta

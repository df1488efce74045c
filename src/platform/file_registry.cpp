#include "platform/file_registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/linux/accounts.h"
#include "platform/linux/flock_wait.h"
#include "platform/private_folders.h"
#include "platform/replacing_file.h"

namespace zelta {

namespace {

constexpr char kHex[] = "0123456789abcdef";
// Far more than any settings this program writes; a bigger file is not one of ours.
constexpr std::size_t kMaxFileSize = 1 << 20;
// A write takes milliseconds; a new file older than this belongs to a writer that was killed.
constexpr std::chrono::seconds kStaleAfter{300};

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

bool Fail(std::string* problem, const std::string& text) {
  if (problem != nullptr) *problem = text;
  return false;
}

// Only the layout this program writes is read: a value of any other shape or type is refused as
// a whole, never converted on a guess.
bool Parse(const std::string& text, RegistryStore::Tree* tree, std::string* problem) {
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return Fail(problem, "it is not JSON");
  const auto keys = doc.is_object() ? doc.find("keys") : doc.end();
  if (keys == doc.end() || !keys->is_object()) return Fail(problem, "it has no \"keys\" object");
  for (const auto& [keyPath, values] : keys->items()) {
    if (!values.is_object()) return Fail(problem, keyPath + ": not an object of values");
    auto& key = (*tree)[RegistryStore::Normalize(keyPath)];
    for (const auto& [name, value] : values.items()) {
      std::string where = keyPath;
      where += "\\" + name + ": ";
      if (!value.is_object()) return Fail(problem, where + "not an object with a type and data");
      const auto type = value.find("type");
      if (type == value.end() || !type->is_number_unsigned() ||
          type->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
        where += "\"type\" is ";
        where += type == value.end() ? std::string("missing") : type->dump();
        return Fail(problem, where + ", not a value type (a whole number from 0 to 4294967295)");
      }
      const auto data = value.find("data");
      RegistryStore::Value v;
      v.type = static_cast<std::uint32_t>(type->get<std::uint64_t>());
      if (data == value.end() || !data->is_string() ||
          !FromHex(data->get<std::string>(), &v.data)) {
        return Fail(problem, where + "\"data\" is not a text of hexadecimal digit pairs");
      }
      key[name] = std::move(v);
    }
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
  return MakePrivateFolder(folder, nullptr) && OwnFolder(folder);
}

// Run as root, a folder is taken only where nobody else can steer the way to it.
bool Unsteered(const std::string& folder) {
  return !RunningAsRoot() || WayIsTrusted(folder, nullptr);
}

// The new store takes the old one's place whole or not at all; whatever is in that place gives
// way (a link or a FIFO there was never read).
bool Replace(const std::string& path, const std::string& content) {
  ReplacingFile file;
  const ReplaceRules rules{.onlyRegular = false, .mode = 0600, .keepMode = false};
  return file.Open(path, rules, nullptr) && file.Write(content) && file.Commit(nullptr);
}

// An absolute path, or nothing: a relative one would depend on where the program was started.
std::string Absolute(const char* value) {
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

}  // namespace

bool FileRegistry::FromText(const std::string& text, Tree* tree, std::string* problem) {
  tree->clear();
  return Parse(text, tree, problem);
}

std::string FileRegistry::ToText(const Tree& tree) {
  return Serialize(tree);
}

std::string FileRegistry::ChoosePath(const char* settingsFile, const char* xdgConfigHome,
                                     const char* home, const std::string& accountHome,
                                     std::string* problem) {
  if (settingsFile != nullptr && *settingsFile != '\0') return settingsFile;
  constexpr char kFile[] = "/zelta/registry.json";
  // XDG_CONFIG_HOME is created when missing; one that is there must be the user's own.
  if (const std::string xdg = Absolute(xdgConfigHome); !xdg.empty()) {
    struct stat info {};
    if ((::stat(xdg.c_str(), &info) != 0 || OwnFolder(xdg)) && Unsteered(xdg + "/zelta")) {
      return xdg + kFile;
    }
  }
  // A home folder of someone else's (sudo -E, su without -) is not one to keep settings in.
  for (const std::string& base : {Absolute(home), Absolute(accountHome.c_str())}) {
    const std::string config = (base == "/" ? "" : base) + "/.config";
    if (!base.empty() && OwnFolder(base) && Unsteered(config + "/zelta")) return config + kFile;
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
                    std::getenv("HOME"), linux_os::AccountHome(), problem);
}

FileRegistry::FileRegistry(std::string path) : path_(std::move(path)) {
  if (path_.empty()) return;
  std::string text;
  Tree tree;
  std::string problem;
  switch (ReadOwnFile(path_, &text)) {
    case ReadOutcome::Missing:
      return;
    case ReadOutcome::Refused:
      problem = "it is not a regular file of your own of at most 1 MiB";
      break;
    case ReadOutcome::Read:
      Parse(text, &tree, &problem);
      break;
  }
  if (!problem.empty()) {
    loadFailed_ = true;
    loadProblem_ = "the settings in " + path_ + " were not read (" + problem +
                   "); they start empty, and the next change of a setting replaces the file";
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
  // Within the turn no other writer is at work: a new file of ours that is old was left by a kill.
  ReplacingFile::RemoveStale(path_, kStaleAfter);

  // What is in the file now, which another program may have written since we read it; a file
  // that cannot be understood gives way to ours.
  Tree merged;
  std::string text;
  if (ReadOwnFile(path_, &text) != ReadOutcome::Read || !Parse(text, &merged, nullptr)) {
    merged.clear();
  }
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
  ::close(folderFd);  // and with it the lock
  if (!stored) return false;
  loadFailed_ = false;
  loadProblem_.clear();
  saved_ = merged;
  tree = std::move(merged);
  return true;
}

}  // namespace zelta

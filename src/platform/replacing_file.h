#pragma once
// A file written whole or not at all: the new content goes into a file of its own beside the old
// one, under a name nobody can have chosen for it, and takes the old one's place only once all of
// it is stored. A failure (a full disk, a kill) leaves the old file as it was.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zelta {

struct ReplaceRules {
  // Only a regular file gives way: a symbolic link, a FIFO, a device or a folder in the path's
  // place is refused (and never opened). Otherwise whatever is there is replaced.
  bool onlyRegular = true;
  // Permission bits of the new file (less the umask); with keepMode, those of the regular file it
  // replaces, when there is one.
  unsigned mode = 0666;
  bool keepMode = true;
};

class ReplacingFile {
 public:
  ReplacingFile() = default;
  // A file that was not committed is thrown away.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Starts the new file for `path`, in the same folder. False, with why, when it cannot.
  bool Open(const std::string& path, const ReplaceRules& rules, std::string* why);
  // Adds to the new file; false once a write has failed (nothing more is written then).
  bool Write(const char* data, std::size_t size);
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }
  // Stores what was written and puts it in the place of the path; false, with why, leaves the
  // file there as it was.
  bool Commit(std::string* why);
  void Discard();

  // Removes files that writers of `path` left behind when they were killed: only names of this
  // class's own pattern for that path, only regular files of the user's own, only those older
  // than `age`.
  static void RemoveStale(const std::string& path, std::chrono::seconds age);

 private:
  std::intptr_t handle_ = -1;  // the new file
  int folder_ = -1;            // where both files are (Linux)
  std::string temporary_;      // the new file's name
  std::string leaf_;           // the name it is to take
  std::string target_;         // the path as given
  int error_ = 0;              // the first write's failure
};

// Writes `bytes` as the whole of `path` with a ReplacingFile of the default rules: a regular file
// replaced whole or not at all, never through a link or into a FIFO or device in its place.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* why);

// The name pattern of the new files: "<name>." + this many hexadecimal digits + ".tmp"; a name
// already taken is tried again this often with other digits.
inline constexpr std::size_t kReplacingNameDigits = 12;
inline constexpr int kReplacingNameAttempts = 16;

// A fresh name of that pattern, and whether `name` is of it (both without a folder).
std::string NewReplacingName(const std::string& leaf);
bool IsReplacingName(const std::string& name, const std::string& leaf);

}  // namespace zelta

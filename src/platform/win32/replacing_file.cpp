/*
 * Replaces a file by writing a new one beside it and then moving that over the old name, so the
 * target keeps its old contents while data is being written. Open makes the temporary file, Write
 * fills it, and Commit flushes, closes and moves it; Discard drops it at any point. The first
 * write error is kept in error_ and makes Commit fail. A handle_ of -1 means that no file is open.
 */
#include "platform/replacing_file.h"

#include <windows.h>

#include <cstdio>

namespace zelta {

namespace {

bool Fail(std::string* why, const std::string& text) {
  if (why != nullptr) *why = text;
  return false;
}

std::string ErrorText(DWORD error) {
  char text[256] = {};
  // Inserts are ignored because no arguments are passed for placeholders in the system's text.
  if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                     text, sizeof text, nullptr) == 0) {
    std::snprintf(text, sizeof text, "system error %lu", static_cast<unsigned long>(error));
  }
  std::string message = text;
  // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
  // is denied", fit to stand inside a longer line.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

HANDLE HandleOf(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

bool ReplacingFile::Open(const std::string& path, const ReplaceRules& rules, std::string* why) {
  // An earlier file that was never committed is closed and deleted first, so an object can be
  // opened again.
  Discard();
  target_ = path;
  // A target that does not exist yet has no attributes and passes.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && rules.onlyRegular &&
      (attributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return Fail(why, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? "it is a folder"
                                                                  : "it is not a regular file");
  }
  // The colon counts as a separator, so "C:name" splits into "C:" and "name". The temporary file
  // goes into the target's own folder, which keeps the final move on one volume.
  const std::size_t slash = path.find_last_of("\\/:");
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  leaf_ = slash == std::string::npos ? path : path.substr(slash + 1);
  for (int attempt = 0; attempt < kReplacingNameAttempts; ++attempt) {
    const std::string name = folder + NewReplacingName(leaf_);
    // CREATE_NEW never opens an existing file, so a name already taken costs one attempt and
    // nothing is overwritten. Share mode 0 keeps others from opening the file until it is closed.
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) continue;
    if (file == INVALID_HANDLE_VALUE) break;
    handle_ = reinterpret_cast<std::intptr_t>(file);
    temporary_ = name;
    error_ = 0;
    return true;
  }
  return Fail(why, ErrorText(GetLastError()));
}

bool ReplacingFile::Write(const char* data, std::size_t size) {
  if (handle_ == -1 || error_ != 0) return false;
  while (size > 0) {
    // WriteFile counts in 32 bits, so large data goes out in pieces of at most 256 MiB: 600 MiB
    // takes 256, 256 and 88.
    const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    // Writing nothing counts as failure; otherwise the loop would never end.
    if (WriteFile(HandleOf(handle_), data, chunk, &written, nullptr) == FALSE || written == 0) {
      error_ = static_cast<int>(GetLastError() != 0 ? GetLastError() : ERROR_DISK_FULL);
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool ReplacingFile::Commit(std::string* why) {
  if (handle_ == -1) return Fail(why, ErrorText(ERROR_INVALID_HANDLE));
  DWORD error = static_cast<DWORD>(error_);
  // The data is flushed before the move, so that the target's name does not come to stand for
  // contents still in the cache.
  if (error == 0 && FlushFileBuffers(HandleOf(handle_)) == FALSE) error = GetLastError();
  // Closed even after an error, and before the move, which an open handle without delete sharing
  // would block. The earliest error is the one kept.
  if (CloseHandle(HandleOf(handle_)) == FALSE && error == 0) error = GetLastError();
  handle_ = -1;
  if (error == 0 && MoveFileExA(temporary_.c_str(), target_.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == FALSE) {
    error = GetLastError();
    // The 9x family has no MoveFileEx: the old file goes first there.
    if (error == ERROR_CALL_NOT_IMPLEMENTED) {
      DeleteFileA(target_.c_str());
      error = MoveFileA(temporary_.c_str(), target_.c_str()) != FALSE ? 0 : GetLastError();
    }
  }
  if (error != 0) {
    // The cause is already held in error, so the calls made by Discard cannot replace it.
    Discard();
    return Fail(why, ErrorText(error));
  }
  temporary_.clear();
  return true;
}

void ReplacingFile::Discard() {
  if (handle_ != -1) CloseHandle(HandleOf(handle_));
  handle_ = -1;
  // Deleted after the handle is closed, as the open file allows no deletion. With no name stored
  // there is nothing to delete, so repeated calls do no harm.
  if (!temporary_.empty()) DeleteFileA(temporary_.c_str());
  temporary_.clear();
}

void ReplacingFile::RemoveStale(const std::string& /*path*/, std::chrono::seconds /*age*/) {
  // Only the settings file of Linux asks for it: on Windows the registry keeps the settings.
}

}  // namespace zelta

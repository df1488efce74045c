/*
 * Makes an unnamed-to-the-caller temporary stream: tmpfile where that serves, and on Windows a
 * file in the user's temporary folder, passed from handle to descriptor to FILE.
 */
#include "platform/scratch_file.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace zelta {

std::FILE* OpenScratchFile(std::string* why) {
#ifdef _WIN32
  // The C library's own puts it in the root of the drive, where users may not write.
  char folder[MAX_PATH + 1] = {};
  char name[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(sizeof folder, folder);
  // With 0 as its number, GetTempFileNameA creates the file as well as naming it. That is why
  // CREATE_ALWAYS opens it below and a failed open has to delete it.
  if (length == 0 || length > MAX_PATH || GetTempFileNameA(folder, "zel", 0, name) == 0) {
    if (why != nullptr) *why = "no folder for temporary files";
    return nullptr;
  }
  const HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DeleteFileA(name);
    if (why != nullptr) *why = "cannot make a temporary file in " + std::string(folder);
    return nullptr;
  }
  // On success the descriptor owns the handle, so later failures close only the descriptor, which
  // also deletes the file.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    if (why != nullptr) *why = "cannot make a temporary file";
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "w+b");
  if (file == nullptr) {
    _close(fd);
    if (why != nullptr) *why = std::strerror(errno);
  }
  return file;
#else
  std::FILE* file = std::tmpfile();
  if (file == nullptr && why != nullptr) *why = std::strerror(errno);
  return file;
#endif
}

}  // namespace zelta

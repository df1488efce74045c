#pragma once
// MinGW's C library has no setenv() and unsetenv(), which test suites written on POSIX systems use
// to prepare their environment. The cross-build gives them to the test programs through _putenv_s;
// the program itself does not get them.

#ifdef __cplusplus
#include <cerrno>
#include <cstdlib>
#include <cstring>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr || value == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (overwrite == 0 && std::getenv(name) != nullptr) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) {
  if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr) {
    errno = EINVAL;
    return -1;
  }
  return _putenv_s(name, "") == 0 ? 0 : -1;  // an empty value removes the variable
}
#endif

/*
 * Gives tests a private folder, whole-file helpers that keep bytes unchanged, and a temporary
 * override of one environment variable. Both classes work by scope: the constructor changes the
 * disk or the environment and the destructor undoes it. Copying is off, since a second owner would
 * undo the same thing twice.
 */
#pragma once
// A fresh folder per test for log files, removed afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zelta::testing {

class TempDir {
 public:
  TempDir() {
    // Null outside a running test, so a TempDir has to be a local of a test or a fixture member.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("zelta-app-") + test->test_suite_name() + "-" + test->name();
    // Names of parameterized tests hold slashes, which would make nested folders: Cases/Suite
    // becomes Cases_Suite.
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    path_ = std::filesystem::temp_directory_path() / name;
    // Leftovers of a run that was cut short would otherwise mix with this test's files.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // With an error_code a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The history of runs in a place of the test's own while the object lives: the variable the
// system's place for it is read from (HistoryFilePath) points at `folder`.
class ScopedStateHome {
 public:
  explicit ScopedStateHome(const std::string& folder) {
    const char* saved = std::getenv(kVariable);
    had_ = saved != nullptr;
    // Copied before Set, which may invalidate the pointer from getenv.
    if (had_) saved_ = saved;
    Set(folder.c_str());
  }
  ~ScopedStateHome() { Set(had_ ? saved_.c_str() : nullptr); }
  ScopedStateHome(const ScopedStateHome&) = delete;
  ScopedStateHome& operator=(const ScopedStateHome&) = delete;

 private:
#ifdef _WIN32
  static constexpr char kVariable[] = "LOCALAPPDATA";
  static void Set(const char* value) {
    _putenv_s(kVariable, value != nullptr ? value : "");
  }
#else
  static constexpr char kVariable[] = "XDG_STATE_HOME";
  static void Set(const char* value) {
    if (value != nullptr) {
      setenv(kVariable, value, 1);
    } else {
      unsetenv(kVariable);
    }
  }
#endif
  bool had_ = false;
  std::string saved_;
};

inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

}  // namespace zelta::testing

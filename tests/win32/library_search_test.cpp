// WNASPI32 comes from the system folder only: on a machine without ASPI (the system folder holds
// none, as the set-up leaves it for this program), a WNASPI32.dll planted in the current folder or
// on PATH is never loaded, with the process-wide restriction and with the full path alone (98,
// XP). The planted one leaves a file when it is loaded (planted_wnaspi32.cpp). That the system
// folder's own is loaded, the ASPI tests show (aspi_transport_test.cpp).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/win32/windows_platform.h"
#include "win32_test_support.h"

namespace zelta {
namespace {

namespace fs = std::filesystem;
using Search = windows_os::WindowsPlatform::LibrarySearch;

class LibrarySearchTest : public ::testing::TestWithParam<Search> {
 protected:
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() / ("zelta-planted-" + std::to_string(win32_testing::ProcessId()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::copy_file(ZELTA_PLANTED_WNASPI32, folder_ / "WNASPI32.dll");
    marker_ = (folder_ / "planted-dll-ran").string();
    win32_testing::SetEnvironment("ZELTA_PLANTED_MARKER", marker_.c_str());
    saved_ = fs::current_path();
    fs::current_path(folder_);
    path_ = win32_testing::Environment("PATH");
    win32_testing::SetEnvironment("PATH", (folder_.string() + ";" + path_).c_str());
  }
  void TearDown() override {
    win32_testing::SetEnvironment("PATH", path_.c_str());
    win32_testing::SetEnvironment("ZELTA_PLANTED_MARKER", nullptr);
    fs::current_path(saved_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path folder_;
  fs::path saved_;
  std::string marker_;
  std::string path_;
};

TEST_P(LibrarySearchTest, APlantedWnaspi32IsNeverLoaded) {
  windows_os::WindowsPlatform platform(GetParam());
  HMODULE module = platform.LoadLibraryA("WNASPI32");
  if (module != nullptr) platform.FreeLibrary(module);
  EXPECT_EQ(module, nullptr) << "a WNASPI32 was loaded, but the system folder holds none";
  // Where the system has it, the restriction holds for every load by a bare name in the process.
  if (GetParam() == Search::SystemFolder) {
    EXPECT_FALSE(win32_testing::BareNameLoads("WNASPI32"));
  }
  EXPECT_FALSE(fs::exists(marker_)) << "the planted WNASPI32.dll ran";
}

INSTANTIATE_TEST_SUITE_P(Searches, LibrarySearchTest,
                         ::testing::Values(Search::SystemFolder, Search::SystemFolderPathOnly),
                         [](const ::testing::TestParamInfo<Search>& info) {
                           return info.param == Search::SystemFolder ? "Restricted"
                                                                     : "FullPathOnly";
                         });

}  // namespace
}  // namespace zelta

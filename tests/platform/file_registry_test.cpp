#include "platform/file_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zelta {
namespace {

namespace fs = std::filesystem;
using Value = RegistryStore::Value;

class FileRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("zelta-registry-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    path_ = (dir_ / "nested" / "registry.json").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  static bool Store(RegistryStore& store, const char* subKey, const char* name, std::uint32_t type,
                    const std::string& bytes) {
    HKEY key = nullptr;
    if (store.CreateKey(HKEY_LOCAL_MACHINE, subKey, &key) != ERROR_SUCCESS) return false;
    const bool ok =
        store.SetValue(key, name, type, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                       static_cast<std::uint32_t>(bytes.size())) == ERROR_SUCCESS;
    store.CloseKey(key);
    return ok;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(FileRegistryTest, ValuesSurviveAReloadByteForByteWithTheirType) {
  const std::string binary("a\0b\xff\r\n", 6);
  {
    FileRegistry registry(path_);
    EXPECT_FALSE(registry.LoadFailed());
    ASSERT_TRUE(Store(registry, "SOFTWARE\\ZELTA\\", "LOG_PATH", REG_SZ, "/tmp/zelta.log"));
    ASSERT_TRUE(Store(registry, "SOFTWARE\\ZELTA\\", "RAW", REG_BINARY, binary));
  }
  FileRegistry reloaded(path_);
  Value value;
  ASSERT_TRUE(reloaded.Get("HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELTA", "LOG_PATH", &value));
  EXPECT_EQ(value.type, REG_SZ);
  EXPECT_EQ(std::string(value.data.begin(), value.data.end()), "/tmp/zelta.log");
  ASSERT_TRUE(reloaded.Get("HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELTA", "raw", &value));
  EXPECT_EQ(value.type, REG_BINARY);
  EXPECT_EQ(std::string(value.data.begin(), value.data.end()), binary);

  // The Reg* calls see the same through a handle; names are not case-sensitive.
  HKEY key = nullptr;
  ASSERT_EQ(reloaded.OpenKey(HKEY_LOCAL_MACHINE, "software\\zelta\\", KEY_QUERY_VALUE, &key),
            ERROR_SUCCESS);
  std::uint8_t buffer[4];
  std::uint32_t size = sizeof buffer;
  EXPECT_EQ(reloaded.QueryValue(key, "LOG_PATH", nullptr, buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 14u);
  reloaded.CloseKey(key);
}

TEST_F(FileRegistryTest, AFailedWriteLeavesTheOldStoreWhole) {
  {
    FileRegistry registry(path_);
    ASSERT_TRUE(Store(registry, "SOFTWARE\\ZELTA\\", "LOG_PATH", REG_SZ, "first"));
  }
  std::ifstream before(path_);
  const std::string original((std::istreambuf_iterator<char>(before)), {});

  FileRegistry registry(path_);
  // The temporary file cannot be created: a folder is in its way.
  fs::create_directories(path_ + ".tmp");
  EXPECT_FALSE(Store(registry, "SOFTWARE\\ZELTA\\", "LOG_PATH", REG_SZ, "second"));
  Value value;
  ASSERT_TRUE(registry.Get("HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELTA", "LOG_PATH", &value));
  EXPECT_EQ(std::string(value.data.begin(), value.data.end()), "first");

  std::ifstream after(path_);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), original);
}

TEST_F(FileRegistryTest, AMalformedFileReadsAsEmptyAndIsNotTouchedByReading) {
  fs::create_directories(fs::path(path_).parent_path());
  std::ofstream(path_) << "{ not json";
  FileRegistry registry(path_);
  EXPECT_TRUE(registry.LoadFailed());
  EXPECT_FALSE(registry.HasKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELTA"));
  std::ifstream in(path_);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "{ not json");
}

TEST_F(FileRegistryTest, DefaultPathHonoursTheOverrideThenXdg) {
  const char* savedOverride = std::getenv("ZELTA_SETTINGS_FILE");
  const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
  const std::string keepOverride = savedOverride ? savedOverride : "";
  const std::string keepXdg = savedXdg ? savedXdg : "";

  ::setenv("ZELTA_SETTINGS_FILE", "/somewhere/settings.json", 1);
  EXPECT_EQ(FileRegistry::DefaultPath(), "/somewhere/settings.json");
  ::unsetenv("ZELTA_SETTINGS_FILE");
  ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(FileRegistry::DefaultPath(), "/xdg/zelta/registry.json");

  if (savedOverride) ::setenv("ZELTA_SETTINGS_FILE", keepOverride.c_str(), 1);
  if (savedXdg) {
    ::setenv("XDG_CONFIG_HOME", keepXdg.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace zelta

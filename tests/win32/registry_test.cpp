// OSInfo's settings against the system's registry (Wine's, on the build machine).

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/records.h"
#include "util/os_info.h"
#include "win32_test_support.h"

namespace zelta {
namespace {

using win32_testing::RawValue;

class RegistryTest : public ::testing::Test {
 protected:
  RegistryTest()
      : key_("ZELTA-TEST-" + std::to_string(win32_testing::ProcessId())),
        path_("SOFTWARE\\" + key_) {
    win32_testing::DeleteKeyTree(path_);
  }
  ~RegistryTest() override { win32_testing::DeleteKeyTree(path_); }

  std::string key_;   // as OSInfo is given it
  std::string path_;  // under HKEY_LOCAL_MACHINE
  OSInfo os_;
};

TEST_F(RegistryTest, WrittenTextsReadBackAsTheyWereStored) {
  const std::string texts[] = {"C:\\logs\\zelta.log", "", std::string(255, 'p')};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    // The first write creates the key, the later ones open it.
    ASSERT_TRUE(os_.WriteRegistryString(key_.c_str(), "LOG_PATH", text.c_str()));

    RawValue stored;
    ASSERT_TRUE(win32_testing::QueryRawValue(path_, "LOG_PATH", &stored));
    EXPECT_EQ(stored.type, REG_SZ);
    // The system may add the terminating zero the program left out; the text itself is unchanged.
    const std::string storedText(stored.bytes.begin(), stored.bytes.end());
    EXPECT_EQ(storedText.substr(0, text.size()), text);
    EXPECT_LE(stored.bytes.size(), text.size() + 1);

    char destination[256] = {};
    ASSERT_TRUE(os_.ReadRegistryString(key_.c_str(), "LOG_PATH", destination));
    EXPECT_EQ(std::string(destination), text);
  }
}

TEST_F(RegistryTest, FailedReadsLeaveTheDestinationUntouched) {
  char destination[256];
  std::memset(destination, 'x', sizeof destination);

  EXPECT_FALSE(os_.ReadRegistryString(key_.c_str(), "LOG_PATH", destination));  // no key
  ASSERT_TRUE(os_.WriteRegistryString(key_.c_str(), "OTHER", "x"));
  EXPECT_FALSE(os_.ReadRegistryString(key_.c_str(), "LOG_PATH", destination));  // no value
  // Longer than the 256-byte work buffer: stored, but not handed out.
  const std::string longText(300, 'l');
  ASSERT_TRUE(os_.WriteRegistryString(key_.c_str(), "LOG_PATH", longText.c_str()));
  EXPECT_FALSE(os_.ReadRegistryString(key_.c_str(), "LOG_PATH", destination));

  for (char c : destination) ASSERT_EQ(c, 'x');
}

TEST_F(RegistryTest, ValuesOfOtherTypesAreReadAsTheirBytes) {
  ASSERT_TRUE(win32_testing::SetRawValue(path_, "LOG_PATH", RawValue{REG_DWORD, {0x2A, 0, 0, 0}}));
  char destination[256];
  std::memset(destination, 'x', sizeof destination);
  ASSERT_TRUE(os_.ReadRegistryString(key_.c_str(), "LOG_PATH", destination));
  EXPECT_EQ(std::string(destination, 5), std::string("\x2A\0\0\0x", 5));
}

}  // namespace
}  // namespace zelta

/*
 * Checks how OSInfo tells the system family and how it reads and writes registry strings, using
 * the simulated PC's registry. Read tests plant values directly in the store and write tests
 * inspect the store directly, so a matching mistake in both directions cannot hide. The open key
 * count at the end of the registry tests shows that failed calls release their keys too.
 */
#include "util/os_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/sim_fixture.h"

namespace zelta {
namespace {

using OSInfoTest = testing::SimTest;
using Value = RegistryStore::Value;

// The full path that OSInfo reaches when the tests pass it just "ZELTA".
constexpr char kKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELTA";

// Stores the text's bytes without a terminating zero; zeros inside the text are kept.
Value Bytes(std::uint32_t type, const std::string& text) {
  return Value{type, std::vector<std::uint8_t>(text.begin(), text.end())};
}

TEST_F(OSInfoTest, FamilyFollowsThePlatformId) {
  pc().SetFamily(sim::Family::NT);
  EXPECT_TRUE(OSInfo().IsNT());
  pc().SetFamily(sim::Family::Win9x);
  EXPECT_FALSE(OSInfo().IsNT());
  // A failing probe is taken for a modern system.
  pc().SetVersionProbeFails(true);
  // The family is still Win9x here, so a true answer can come only from the failed probe.
  EXPECT_TRUE(OSInfo().IsNT());
}

TEST_F(OSInfoTest, ReadFailuresLeaveTheDestinationUntouched) {
  OSInfo os;
  char destination[256];
  // The fill makes any stray write visible, even a single terminating zero.
  std::memset(destination, 'x', sizeof destination);

  EXPECT_FALSE(os.ReadRegistryString("ZELTA", "LOG_PATH", destination));  // no key
  // Another value creates the key, so the next read fails for the missing value alone.
  pc().Registry().Put(kKey, "OTHER", Bytes(REG_SZ, "x"));
  EXPECT_FALSE(os.ReadRegistryString("ZELTA", "LOG_PATH", destination));  // no value
  // 257 bytes is one more than the destination holds.
  pc().Registry().Put(kKey, "LOG_PATH", Bytes(REG_SZ, std::string(257, 'a')));
  EXPECT_FALSE(os.ReadRegistryString("ZELTA", "LOG_PATH", destination));  // too long

  for (char c : destination) ASSERT_EQ(c, 'x');
  EXPECT_EQ(pc().Registry().OpenKeyCount(), 0u);
}

TEST_F(OSInfoTest, ReadCopiesExactlyTheStoredBytes) {
  OSInfo os;
  struct Case {
    Value stored;
    std::string expected;  // what the zero-filled destination reads as text
  };
  // The DWORD's four bytes are copied raw and read as one character, because the text ends at the
  // first zero. 255 characters is the longest text that still leaves a zero from the fill.
  const Case cases[] = {
      {Bytes(REG_SZ, "C:\\logs\\zelta.log"), "C:\\logs\\zelta.log"},
      {Bytes(REG_SZ, ""), ""},
      {Bytes(REG_DWORD, std::string("\x2A\x00\x00\x00", 4)), "\x2A"},
      {Bytes(REG_SZ, std::string(255, 'p')), std::string(255, 'p')},
  };
  for (const Case& c : cases) {
    pc().Registry().Put(kKey, "LOG_PATH", c.stored);
    // A fresh zeroed buffer each round supplies the terminator that the read does not add.
    char destination[256] = {};
    ASSERT_TRUE(os.ReadRegistryString("ZELTA", "LOG_PATH", destination));
    EXPECT_EQ(std::string(destination), c.expected);
  }
  // Exactly 256 bytes fill the destination without a terminating zero.
  pc().Registry().Put(kKey, "LOG_PATH", Bytes(REG_BINARY, std::string(256, 'q')));
  char destination[256] = {};
  ASSERT_TRUE(os.ReadRegistryString("ZELTA", "LOG_PATH", destination));
  // The explicit length is needed: with no zero in the array, a plain conversion would run past
  // its end.
  EXPECT_EQ(std::string(destination, sizeof destination), std::string(256, 'q'));
  EXPECT_EQ(pc().Registry().OpenKeyCount(), 0u);
}

TEST_F(OSInfoTest, WriteCreatesTheKeyAndStoresTheTextWithoutItsZero) {
  OSInfo os;
  ASSERT_FALSE(pc().Registry().HasKey(kKey));
  ASSERT_TRUE(os.WriteRegistryString("ZELTA", "LOG_PATH", "D:\\test.log"));
  Value stored;
  ASSERT_TRUE(pc().Registry().Get(kKey, "LOG_PATH", &stored));
  EXPECT_EQ(stored, Bytes(REG_SZ, "D:\\test.log"));

  ASSERT_TRUE(os.WriteRegistryString("ZELTA", "LOG_PATH", ""));
  ASSERT_TRUE(pc().Registry().Get(kKey, "LOG_PATH", &stored));
  EXPECT_EQ(stored, Bytes(REG_SZ, ""));
  char destination[256] = {};
  ASSERT_TRUE(os.ReadRegistryString("ZELTA", "LOG_PATH", destination));
  EXPECT_EQ(destination[0], '\0');

  // Longer than a read can return: still written whole.
  const std::string longText(400, 'L');
  // 400 bytes exceed the 256-byte read buffer, so the store is inspected instead of reading back.
  ASSERT_TRUE(os.WriteRegistryString("ZELTA", "LOG_PATH", longText.c_str()));
  ASSERT_TRUE(pc().Registry().Get(kKey, "LOG_PATH", &stored));
  EXPECT_EQ(stored.data.size(), 400u);
  EXPECT_EQ(pc().Registry().OpenKeyCount(), 0u);
}

TEST_F(OSInfoTest, WriteFailsWhenTheKeyCanBeNeitherOpenedNorCreated) {
  OSInfo os;
  pc().Registry().SetWritesFail(true);
  EXPECT_FALSE(os.WriteRegistryString("ZELTA", "LOG_PATH", "x"));
  EXPECT_FALSE(pc().Registry().HasKey(kKey));

  // An existing key without write access, and no way to create it.
  pc().Registry().SetWritesFail(false);
  pc().Registry().Put(kKey, "LOG_PATH", Bytes(REG_SZ, "old"));
  // Full access is refused and creation fails, so both ways to a writable key are closed and the
  // old value must survive.
  pc().Registry().SetFullAccessDenied(true);
  pc().Registry().SetWritesFail(true);
  EXPECT_FALSE(os.WriteRegistryString("ZELTA", "LOG_PATH", "new"));
  Value stored;
  ASSERT_TRUE(pc().Registry().Get(kKey, "LOG_PATH", &stored));
  EXPECT_EQ(stored, Bytes(REG_SZ, "old"));
  EXPECT_EQ(pc().Registry().OpenKeyCount(), 0u);
}

}  // namespace
}  // namespace zelta

// The drive session over ASPI for Win32 through the system's own loader: WNASPI32.dll is the test
// fixture built beside this program (wnaspi32_fixture/), found by LoadLibraryA like the real one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "drive/atapi_device.h"
#include "platform/application.h"
#include "platform/platform.h"
#include "platform/win32/windows_platform.h"
#include "win32_test_support.h"

namespace zelta {
namespace {

constexpr char kModule[] = "WNASPI32";

std::vector<std::string> found;  // what the discovery callback was given
void OnDriveFound(const char* identification) {
  found.emplace_back(identification);
}

// The real system, except that it cannot create events: ASPI must then be polled.
class NoEventsPlatform : public windows_os::WindowsPlatform {
 public:
  HANDLE CreateEventA(void*, bool, bool, const char*) override { return nullptr; }
};

// The real system with two more CD-ROM drive letters, which have no device behind them.
class ExtraCdromLettersPlatform : public windows_os::WindowsPlatform {
 public:
  ExtraCdromLettersPlatform() {
    const std::uint32_t needed = WindowsPlatform::GetLogicalDriveStringsA(0, nullptr);
    list_.resize(needed);
    WindowsPlatform::GetLogicalDriveStringsA(needed, list_.data());
    list_.pop_back();  // the final zero, put back below
    for (char letter = 'Z'; letter > 'C' && extra_.size() < 2; --letter) {
      if (WindowsPlatform::GetDriveTypeA(std::string{letter, ':', '\\'}.c_str()) ==
          DRIVE_NO_ROOT_DIR) {
        extra_.push_back(letter);
        list_.insert(list_.end(), {letter, ':', '\\', '\0'});
      }
    }
    list_.push_back('\0');
  }
  std::uint32_t GetLogicalDriveStringsA(std::uint32_t bufferLength, char* buffer) override {
    const auto needed = static_cast<std::uint32_t>(list_.size());
    if (buffer == nullptr || bufferLength < needed) return needed;
    std::memcpy(buffer, list_.data(), needed);
    return needed - 1;
  }
  std::uint32_t GetDriveTypeA(const char* root) override {
    if (std::find(extra_.begin(), extra_.end(), root[0]) != extra_.end()) return DRIVE_CDROM;
    return WindowsPlatform::GetDriveTypeA(root);
  }
  std::uint32_t CdromLetters() {
    std::uint32_t count = 0;
    for (const char* root = list_.data(); *root != '\0'; root += std::strlen(root) + 1) {
      if (GetDriveTypeA(root) == DRIVE_CDROM) ++count;
    }
    return count;
  }

 private:
  std::vector<char> list_;
  std::vector<char> extra_;
};

class AspiTransportTest : public ::testing::Test {
 protected:
  AspiTransportTest() {
    found.clear();
    Application::SetTag(0x7FFF);
  }
  void SetUp() override {
    ASSERT_TRUE(win32_testing::FixtureIsTheAspiModule())
        << "LoadLibraryA(\"WNASPI32\") does not give the test fixture; under Wine run with "
           "WINEDLLOVERRIDES=wnaspi32=n (cmake/toolchains/wine-run.sh does)";
  }
  ~AspiTransportTest() override {
    Application::SetTag(0);
    win32_testing::SetEnvironment(fixture::kConfigVariable, nullptr);
    // Whoever loaded the fixture has let it go again.
    EXPECT_TRUE(win32_testing::WaitUntilUnloaded(kModule, 5000));
  }

  void Configure(const std::string& config) {
    win32_testing::SetEnvironment(fixture::kConfigVariable, config.c_str());
  }

  static fixture::Stats Stats() {
    fixture::Stats stats{};
    EXPECT_TRUE(win32_testing::FixtureStats(&stats));
    return stats;
  }
};

TEST_F(AspiTransportTest, SupportStatusDecidesWhetherAspiStaysLoaded) {
  struct Case {
    const char* config;
    bool tag;  // the application asks for ASPI
    bool loaded;
  };
  // One ASPI drive, so that ASPI sees as many drives as the system has CD-ROM letters (none or D:).
  const Case cases[] = {
      {"devices=0.0.0:cdrom support=01", true, true},
      {"devices=0.0.0:cdrom support=E8", true, false},   // no adapters: not ready
      {"devices=0.0.0:cdrom support=01", false, false},  // asked anyway, but pass-through chosen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.config) + (c.tag ? " tag" : " no tag"));
    Configure(c.config);
    Application::SetTag(c.tag ? 0x7FFF : 0);
    {
      AtapiDevice session(nullptr);
      EXPECT_EQ(session.AspiLoaded(), c.loaded);
      EXPECT_EQ(session.AspiMode(), c.loaded);
      EXPECT_EQ(win32_testing::ModuleLoaded(kModule), c.loaded);
      EXPECT_EQ(session.IsAspiAvailable(), std::string(c.config).ends_with("support=01"));
      EXPECT_EQ(win32_testing::ModuleLoaded(kModule), c.loaded);
    }
    EXPECT_FALSE(win32_testing::ModuleLoaded(kModule));
  }
}

TEST_F(AspiTransportTest, DiscoveryWalksHostAdaptersAndDeviceTypes) {
  Configure("devices=1.0.0:kd4411r,0.1.0:cdrom,0.2.0:disk,1.3.0:unknown-model");
  AtapiDevice session(&OnDriveFound);

  ASSERT_TRUE(session.AspiMode());
  ASSERT_EQ(session.GetDriveCount(), 2);
  const DriveInfo* first = session.GetDriveInfo(0);
  const DriveInfo* second = session.GetDriveInfo(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ((std::vector<int>{first->adapter, first->target, second->adapter, second->target}),
            (std::vector<int>{0, 1, 1, 0}));
  for (const DriveInfo* drive : {first, second}) {
    EXPECT_EQ(drive->viaAspi, 1);
    EXPECT_EQ(drive->path, 0);
    EXPECT_STREQ(drive->rootPath, "");
  }
  // Identification and class come from INQUIRY and MODE SENSE answered through the DLL.
  EXPECT_STREQ(second->identification, kSupportedIdentification);
  EXPECT_STREQ(first->className, "CD-ROM   ");
  EXPECT_STREQ(second->className, "CD-RW    ");
  EXPECT_THAT(found, ::testing::ElementsAre(std::string(first->identification),
                                            std::string(kSupportedIdentification)));
}

// The system has more CD-ROM letters than ASPI has drives: the session falls back to pass-through
// and lets WNASPI32 go. Only the machine's own CD-ROM letters (D: under scripts/windows.sh) remain.
TEST_F(AspiTransportTest, FewerAspiDrivesThanCdromLettersFallsBackToPassThrough) {
  ExtraCdromLettersPlatform system;
  ASSERT_GE(system.CdromLetters(), 2u);
  const std::uint32_t ownLetters = system.CdromLetters() - 2;
  ScopedPlatform installed(system);
  Configure("devices=0.0.0:kd4411r");
  AtapiDevice session(&OnDriveFound);

  EXPECT_FALSE(session.AspiMode());
  EXPECT_FALSE(session.AspiLoaded());
  EXPECT_FALSE(win32_testing::ModuleLoaded(kModule));
  EXPECT_EQ(session.GetDriveCount(), ownLetters);
  for (std::uint16_t i = 0; i < session.GetDriveCount(); ++i) {
    EXPECT_EQ(session.GetDriveInfo(i)->viaAspi, 0);
  }
  EXPECT_THAT(found, ::testing::IsEmpty());  // the KALDOR drive was only seen through ASPI
}

enum class Completion { Immediate, DeferredWithEvent, DeferredPolled };

class AspiCompletionTest : public AspiTransportTest,
                           public ::testing::WithParamInterface<Completion> {};

// Every kind of command crosses the DLL boundary under each way ASPI can complete a request.
TEST_P(AspiCompletionTest, CommandsReachTheDriveAndReportItsAnswer) {
  const Completion completion = GetParam();
  NoEventsPlatform noEvents;
  windows_os::WindowsPlatform system;
  ScopedPlatform installed(completion == Completion::DeferredPolled
                               ? static_cast<Platform&>(noEvents)
                               : static_cast<Platform&>(system));
  Configure(std::string("devices=0.0.0:kd4411r completion=") +
            (completion == Completion::Immediate ? "immediate" : "deferred"));
  AtapiDevice session(nullptr);
  ASSERT_EQ(session.GetDriveCount(), 1);
  ASSERT_TRUE(session.SelectDrive(0));
  const fixture::Stats before = Stats();

  // Data in.
  ASSERT_TRUE(session.Inquiry(0, 0, 0, 96, 0));
  EXPECT_EQ(session.LastResult().status, 1);
  EXPECT_EQ(session.LastResult().transferLength, 96u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(session.ReadBuffer()) + 8, 24),
            kSupportedIdentification);
  EXPECT_EQ(Stats().lastFlags & ~SRB_EVENT_NOTIFY, SRB_DIR_IN);

  // Data out: the drive checks the request packet byte by byte. Test 1 (Memory) passes.
  const std::uint8_t request[12] = {0x00, 0x0A, 0x00, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
  std::memcpy(session.WriteBuffer(), request, sizeof request);
  ASSERT_TRUE(session.SendSelfTestRequest(12));
  EXPECT_EQ(Stats().lastFlags & ~SRB_EVENT_NOTIFY, SRB_DIR_OUT);
  ASSERT_TRUE(session.ReadSelfTestResult());
  EXPECT_EQ(session.ReadBuffer()[5], 1);

  // A check condition: a packet asking for no test is refused with its sense data.
  std::memset(session.WriteBuffer() + 4, 0, 8);
  EXPECT_FALSE(session.SendSelfTestRequest(12));
  EXPECT_EQ(session.LastResult().status, 2);
  EXPECT_EQ(session.LastResult().senseKey, 0x05);
  EXPECT_EQ(session.LastResult().asc, 0x26);
  EXPECT_EQ(session.LastResult().transferLength, 0u);

  const fixture::Stats after = Stats();
  const int commands = after.executed - before.executed;
  EXPECT_EQ(commands, 4);
  EXPECT_EQ(after.selfTestRuns - before.selfTestRuns, 1);
  const int onThread = after.completedOnThread - before.completedOnThread;
  const int signalled = after.eventsSignalled - before.eventsSignalled;
  switch (completion) {
    case Completion::Immediate:
      EXPECT_EQ(onThread, 0);
      EXPECT_EQ(signalled, commands);
      break;
    case Completion::DeferredWithEvent:
      EXPECT_EQ(onThread, commands);
      EXPECT_EQ(signalled, commands);
      EXPECT_NE(after.lastFlags & SRB_EVENT_NOTIFY, 0);
      break;
    case Completion::DeferredPolled:
      EXPECT_EQ(onThread, commands);
      EXPECT_EQ(signalled, 0);
      EXPECT_EQ(after.lastFlags & SRB_EVENT_NOTIFY, 0);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Completions, AspiCompletionTest,
                         ::testing::Values(Completion::Immediate, Completion::DeferredWithEvent,
                                           Completion::DeferredPolled),
                         [](const ::testing::TestParamInfo<Completion>& info) {
                           switch (info.param) {
                             case Completion::Immediate:
                               return "Immediate";
                             case Completion::DeferredWithEvent:
                               return "DeferredWithEvent";
                             case Completion::DeferredPolled:
                               return "DeferredPolled";
                           }
                           return "";
                         });

}  // namespace
}  // namespace zelta

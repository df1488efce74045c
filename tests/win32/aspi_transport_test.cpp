// The drive session over ASPI for Win32 through the system's own loader: WNASPI32.dll is the test
// fixture built beside this program (wnaspi32_fixture/), found by LoadLibraryA like the real one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

// The real system with two CD-ROM drive letters that have no device behind them.
class TwoCdromLettersPlatform : public windows_os::WindowsPlatform {
 public:
  std::uint32_t GetLogicalDriveStringsA(std::uint32_t bufferLength, char* buffer) override {
    static const char kList[] = "C:\\\0D:\\\0E:\\\0";  // and the final zero of the literal
    if (buffer == nullptr || bufferLength < sizeof kList) return sizeof kList;
    std::memcpy(buffer, kList, sizeof kList);
    return sizeof kList - 1;
  }
  std::uint32_t GetDriveTypeA(const char* root) override {
    if (root[0] == 'D' || root[0] == 'E') return DRIVE_CDROM;
    return WindowsPlatform::GetDriveTypeA(root);
  }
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
  const Case cases[] = {
      {"support=01", true, true},
      {"support=E8", true, false},   // no adapters: not ready
      {"support=01", false, false},  // asked anyway, but pass-through was chosen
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
      EXPECT_EQ(session.GetDriveCount(), 0);
      EXPECT_EQ(session.IsAspiAvailable(), std::string(c.config) == "support=01");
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
// and lets WNASPI32 go. Neither letter has a device here, so no drive remains.
TEST_F(AspiTransportTest, FewerAspiDrivesThanCdromLettersFallsBackToPassThrough) {
  TwoCdromLettersPlatform system;
  ScopedPlatform installed(system);
  Configure("devices=0.0.0:kd4411r");
  AtapiDevice session(&OnDriveFound);

  EXPECT_FALSE(session.AspiMode());
  EXPECT_FALSE(session.AspiLoaded());
  EXPECT_FALSE(win32_testing::ModuleLoaded(kModule));
  EXPECT_EQ(session.GetDriveCount(), 0);
  EXPECT_THAT(found, ::testing::IsEmpty());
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

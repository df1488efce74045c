// Which transport a new session takes, and that WNASPI32 is loaded only where it is used.

#include <string>

#include "drive_fixture.h"
#include "support/pass_through_block.h"

namespace zelta {
namespace {

using sim::AspiState;
using sim::Family;
using testing::DriveTest;

// Builds sessions on a simulated PC and checks which transport they settle on and whether the ASPI
// module is held. A table of Windows family, tag and ASPI state drives the first test: the PC is
// set up first, since the session decides while it is constructed, and the module count is read
// during its life and after it. The remaining tests load and unload by hand, then let discovery
// throw, and require in each case that no module stays behind.
struct ChoiceCase {
  const char* name;
  Family family;
  std::int32_t tag;
  AspiState aspi;
  bool aspiMode;
  bool loaded;
  int loadCalls;  // IsAspiAvailable always asks once; LoadAspi asks again only in ASPI mode
};

class TransportChoice : public DriveTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(TransportChoice, FollowsFamilyTagAndAspiState) {
  const ChoiceCase& c = GetParam();
  pc().SetFamily(c.family);
  pc().SetAspi(c.aspi);
  Application::SetTag(c.tag);
  {
    // Lives in a block of its own so that its destructor has run before the last check, which
    // wants the module freed.
    auto session = Session();
    EXPECT_EQ(session->AspiMode(), c.aspiMode);
    // Mode and loading are separate: on Win9x without a usable module the session stays in ASPI
    // mode with nothing loaded.
    EXPECT_EQ(session->AspiLoaded(), c.loaded);
    EXPECT_EQ(pc().LoadLibraryCalls(), c.loadCalls);
    EXPECT_EQ(pc().LoadedModuleCount(), c.loaded ? 1 : 0);
    EXPECT_EQ(session->GetDriveCount(), 0);
    EXPECT_EQ(session->CommandTimeout(), testing::kSessionTimeoutSeconds);
    EXPECT_EQ(session->CurrentDriveIndex(), -1);
    EXPECT_EQ(session->DeviceHandle(), INVALID_HANDLE_VALUE);
    const CommandResult& r = session->LastResult();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.transferLength, 0u);
    EXPECT_EQ(r.elapsedSeconds, 0.0);
    EXPECT_EQ(r.cdb, testing::Cdb{});
  }
  EXPECT_EQ(pc().LoadedModuleCount(), 0);
}

// On NT only this tag asks for ASPI; the row with 0x7FFE, one less, stays on pass-through.
constexpr std::int32_t kAsk = 0x7FFF;

// NT takes ASPI only with both the tag and a working module: NtTagPresent probes, then loads,
// which makes 2 calls, while NtTagAbsent stops after the failed probe with 1. Win9x is in ASPI
// mode whatever the tag or module, so it makes 2 calls even when both fail.
INSTANTIATE_TEST_SUITE_P(
    AllCombinations, TransportChoice,
    ::testing::Values(
        ChoiceCase{"NtNoTagAbsent", Family::NT, 0, AspiState::Absent, false, false, 1},
        ChoiceCase{"NtNoTagPresent", Family::NT, 0, AspiState::Present, false, false, 1},
        ChoiceCase{"NtOtherTagPresent", Family::NT, 0x7FFE, AspiState::Present, false, false, 1},
        ChoiceCase{"NtNoTagNotReady", Family::NT, 0, AspiState::NotReady, false, false, 1},
        ChoiceCase{"NtTagAbsent", Family::NT, kAsk, AspiState::Absent, false, false, 1},
        ChoiceCase{"NtTagPresent", Family::NT, kAsk, AspiState::Present, true, true, 2},
        ChoiceCase{"NtTagNotReady", Family::NT, kAsk, AspiState::NotReady, false, false, 1},
        ChoiceCase{"NtTagNoSupportInfo", Family::NT, kAsk, AspiState::MissingSupportInfo, false,
                   false, 1},
        ChoiceCase{"NtTagNoSendCommand", Family::NT, kAsk, AspiState::MissingSendCommand, false,
                   false, 1},
        ChoiceCase{"NinexNoTagAbsent", Family::Win9x, 0, AspiState::Absent, true, false, 2},
        ChoiceCase{"NinexNoTagPresent", Family::Win9x, 0, AspiState::Present, true, true, 2},
        ChoiceCase{"NinexTagPresent", Family::Win9x, kAsk, AspiState::Present, true, true, 2},
        ChoiceCase{"NinexTagAbsent", Family::Win9x, kAsk, AspiState::Absent, true, false, 2},
        ChoiceCase{"NinexNoTagNotReady", Family::Win9x, 0, AspiState::NotReady, true, false, 2},
        ChoiceCase{"NinexNoTagNoSupportInfo", Family::Win9x, 0, AspiState::MissingSupportInfo, true,
                   false, 2},
        ChoiceCase{"NinexNoTagNoSendCommand", Family::Win9x, 0, AspiState::MissingSendCommand, true,
                   false, 2}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

using AspiLoading = DriveTest;

TEST_F(AspiLoading, LoadAndUnloadKeepTheThreeFieldsTogether) {
  auto session = Session();  // NT, no tag: nothing loaded
  pc().SetAspi(AspiState::Present);
  EXPECT_TRUE(session->IsAspiAvailable());
  EXPECT_EQ(pc().LoadedModuleCount(), 0);  // the probe keeps nothing

  EXPECT_TRUE(session->LoadAspi());
  EXPECT_TRUE(session->LoadAspi());  // loading again does not take a second reference
  EXPECT_TRUE(session->AspiLoaded());
  EXPECT_EQ(pc().LoadedModuleCount(), 1);
  session->UnloadAspi();
  EXPECT_FALSE(session->AspiLoaded());
  EXPECT_EQ(pc().LoadedModuleCount(), 0);
  session->UnloadAspi();  // nothing loaded: nothing to free
  EXPECT_EQ(pc().LoadedModuleCount(), 0);

  // A failure may come after the module itself was opened, for example when an entry point is
  // missing. The count must still be 0, so LoadAspi has to release what it opened before it
  // returns false.
  for (AspiState broken : {AspiState::Absent, AspiState::NotReady, AspiState::MissingSupportInfo,
                           AspiState::MissingSendCommand}) {
    pc().SetAspi(broken);
    EXPECT_FALSE(session->IsAspiAvailable());
    EXPECT_FALSE(session->LoadAspi());
    EXPECT_FALSE(session->AspiLoaded());
    EXPECT_EQ(pc().LoadedModuleCount(), 0);
  }
}

// Stands in for a message callback that fails, so that an exception passes through the session's
// constructor.
void ThrowingCallback(const char*) {
  throw std::runtime_error("window gone");
}

TEST_F(AspiLoading, ExceptionDuringDiscoveryLeavesNothingBehind) {
  pc().SetAspi(AspiState::Present);
  Application::SetTag(0x7FFF);
  // Gives discovery a supported drive to find; with the module loaded and the drive in use, there
  // is something to clean up when the callback throws.
  AddDrive('D')->SetHandler(testing::NamedDrive(kSupportedIdentification));
  // C++ does not run the destructor of an object whose constructor threw, so the session's own
  // destructor cannot do the cleaning up. The module, drive handles and events must be released as
  // the exception unwinds.
  EXPECT_THROW(Session(&ThrowingCallback), std::runtime_error);
  EXPECT_EQ(pc().LoadedModuleCount(), 0);
  EXPECT_EQ(pc().OpenHandleCount(), 0u);
  EXPECT_EQ(pc().OpenEventCount(), 0u);
}

}  // namespace
}  // namespace zelta

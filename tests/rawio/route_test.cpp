// The Linux backend and the command helper: a command the kernel refuses goes through the helper
// when this process lacks CAP_SYS_RAWIO, and what could not be done is noted and advised.

#include <gtest/gtest.h>
#include <scsi/sg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "drive/atapi_device.h"
#include "drive/command_trace.h"
#include "helper_process.h"
#include "platform/linux/helper/rawio_protocol.h"
#include "platform/linux/linux_platform.h"
#include "platform/sim/sim_pc.h"
#include "support/pass_through_block.h"

namespace zelta::linux_os {
namespace {

using testing::TempTree;

// Runs the Linux platform on a fake kernel that answers each SG_IO with EPERM, so a command can
// succeed only through the helper program. A test picks the helper, which may be a script with
// prepared frames, a file that cannot be started or the real program, and hands it to
// MakePlatform, which also opens the drive. Commands then go out through Send, and the tests
// compare the returned data, the note, the advice and the number of helper starts. MakePlatform
// must come before Send, which uses the platform and the handle it stores.
constexpr char kGroup[] = "zelta-test";

class HelperRouteTest : public ::testing::Test {
 protected:
  // Prepares one drive, sr250, in a false sysfs tree and lets the fake kernel open its device as
  // descriptor 30. The target given for /proc/self/exe is the path that the setcap advice must
  // name later.
  HelperRouteTest() {
    tree_.MakeDir("sys/class/block/sr250");
    kernel_.openResults = {{"/dev/sr250", 30}};
    kernel_.links["/proc/self/exe"] = "/opt/zelta/bin/zelta";
    // The fake kernel reports failure as a negated errno. The count shows whether a command was
    // tried on the kernel before it went to the helper.
    kernel_.ioctl = [this](int, unsigned long request, void*) {
      EXPECT_EQ(request, static_cast<unsigned long>(SG_IO));
      ++kernelCommands_;
      return -EPERM;  // the kernel's command filter
    };
  }

  // Each call builds a new platform and opens the drive on it, so platform_ and device_ always
  // belong together. A failed ASSERT_NE ends only this function, and the calling test runs on.
  void MakePlatform(const std::string& helper, bool holdsRawio) {
    platform_ = std::make_unique<LinuxPlatform>(
        LinuxPlatformOptions{.settingsPath = tree_.Root() + "/registry.json",
                             .sysfsRoot = tree_.Root() + "/sys",
                             .devRoot = "/dev",
                             .kernel = &kernel_,
                             .helperPath = helper,
                             .helperGroup = kGroup,
                             .holdsRawio = [holdsRawio] { return holdsRawio; }});
    device_ = platform_->CreateFileA("\\\\.\\D:", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                     nullptr);
    ASSERT_NE(device_, INVALID_HANDLE_VALUE);
  }

  // Sends `cdb` with `length` bytes in (or out, with the bytes of data_).
  bool Send(std::vector<std::uint8_t> cdb, std::uint8_t direction, std::uint32_t length) {
    // A length of zero goes out without a buffer. Otherwise data_ serves both directions, so
    // length must not exceed its 64 bytes.
    block_ =
        zelta::testing::PassThroughBlock(cdb, direction, length, length != 0 ? data_ : nullptr);
    return zelta::testing::SendPassThrough(*platform_, device_, block_);
  }

  // A helper that greets and gives one answer.
  std::string AnsweringHelper(const rawio::Answer& answer) {
    // The greeting and the answer are joined into one run of bytes that the script writes as soon
    // as it starts, without looking at the request. The answer waits in the channel until the
    // platform reads it. There is just one, so such a helper serves a single command.
    std::vector<std::uint8_t> says = rawio::EncodeHello({true, ""});
    const std::vector<std::uint8_t> frame = rawio::EncodeAnswer(answer);
    says.insert(says.end(), frame.begin(), frame.end());
    return testing::ScriptedHelper(tree_, "helper", says, true);
  }

  TempTree tree_;
  testing::FakeKernel kernel_;
  int kernelCommands_ = 0;
  // Declared after tree_ and kernel_ and therefore destroyed before them. The platform holds a
  // pointer to kernel_, which has to outlive it.
  std::unique_ptr<LinuxPlatform> platform_;
  HANDLE device_ = INVALID_HANDLE_VALUE;
  PassThroughRequest block_{};
  std::uint8_t data_[64] = {};
};

const std::vector<std::uint8_t> kSelfTestResult = {0xE6, 0x03};

TEST_F(HelperRouteTest, ARefusedCommandGoesThroughTheHelperAndBack) {
  rawio::Answer drive;
  drive.outcome = rawio::Outcome::Completed;
  drive.data = {0x00, 0x0A, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0};
  MakePlatform(AnsweringHelper(drive), false);

  ASSERT_TRUE(Send(kSelfTestResult, SCSI_IOCTL_DATA_IN, 12));
  // One command on the kernel means that it was tried there first and not tried again after the
  // helper had answered.
  EXPECT_EQ(kernelCommands_, 1);
  EXPECT_EQ(block_.spt.ScsiStatus, 0);
  EXPECT_EQ(block_.spt.DataTransferLength, 12u);
  EXPECT_EQ(std::vector<std::uint8_t>(data_, data_ + 12), drive.data);
  EXPECT_EQ(platform_->TakeCommandNote(), "through the command helper");
  // Taking the note also clears it, so a later command cannot show the note of an earlier one.
  EXPECT_EQ(platform_->TakeCommandNote(), "");
  EXPECT_EQ(platform_->TakeCommandRefusalAdvice(), "");
  EXPECT_EQ(testing::Starts(tree_), 1);
}

TEST_F(HelperRouteTest, AProcessWithTheCapabilityNeverStartsTheHelper) {
  rawio::Answer drive;
  drive.outcome = rawio::Outcome::Completed;
  // The helper offered here would answer with success. The failure of Send and the count of 0
  // starts together show that it was passed over.
  MakePlatform(AnsweringHelper(drive), true);
  EXPECT_FALSE(Send(kSelfTestResult, SCSI_IOCTL_DATA_IN, 12));
  EXPECT_EQ(testing::Starts(tree_), 0);
  EXPECT_EQ(platform_->TakeCommandNote(), "");
  // The session derives the advice from the error the system gave the command.
  const std::string advice = platform_->CommandRefusalAdvice(platform_->GetLastError());
  EXPECT_NE(advice.find("sudo setcap cap_sys_rawio+ep /opt/zelta/bin/zelta"), std::string::npos)
      << advice;
}

TEST_F(HelperRouteTest, AMissingOrForbiddenHelperLeavesTheRefusalWithAdviceForIt) {
  // The script is sound, but the mode 0644 set next has no execute bit. The system then refuses to
  // run it even for root, so the case gives the same message for each user.
  testing::ScriptedHelper(tree_, "locked", {}, false);
  ::chmod((tree_.Root() + "/locked").c_str(), 0644);
  const struct {
    std::string helper;
    std::string note;
    std::string advice;
  } cases[] = {
      {tree_.Root() + "/none", "helper unavailable: " + tree_.Root() + "/none is not installed",
       "sudo install -D -m 0750 -g zelta-test zelta-rawio-helper " + tree_.Root() +
           "/none && sudo setcap cap_sys_rawio=p " + tree_.Root() + "/none"},
      {tree_.Root() + "/locked",
       "helper unavailable: " + tree_.Root() + "/locked: Permission denied",
       "Add yourself to it (sudo usermod -aG zelta-test $USER) and log in again"},
  };
  for (const auto& c : cases) {
    MakePlatform(c.helper, false);
    EXPECT_FALSE(Send(kSelfTestResult, SCSI_IOCTL_DATA_IN, 12));
    EXPECT_EQ(platform_->TakeCommandNote(), c.note);
    const std::string advice = platform_->CommandRefusalAdvice(platform_->GetLastError());
    EXPECT_NE(advice.find(c.advice), std::string::npos) << advice;
    // Where a helper is configured, the advice must concern the helper and not propose giving the
    // capability to the main program, whose path begins with /opt.
    EXPECT_EQ(advice.find("sudo setcap cap_sys_rawio+ep /opt"), std::string::npos) << advice;
  }
}

TEST_F(HelperRouteTest, WhatTheHelperWouldNotOrCouldNotDoIsNotedNotAdvised) {
  if (::geteuid() != 0) GTEST_SKIP() << "the helper as built holds no capability";
  MakePlatform(testing::BuiltHelper(), false);
  EXPECT_FALSE(Send(kSelfTestResult, SCSI_IOCTL_DATA_IN, 12));
  // The helper is a process of its own, out of the fake kernel's reach. It looks for the real
  // /dev/sr250, so the test counts on a machine that has no such device.
  EXPECT_EQ(platform_->TakeCommandNote(),
            "helper: cannot open /dev/sr250: No such file or directory");
  // This command is turned down by the helper's own rules, before the missing device could matter,
  // so the note speaks of a refusal and not of a failed open.
  EXPECT_FALSE(Send({0x2A, 0, 0, 0, 0, 0, 0, 0, 1}, SCSI_IOCTL_DATA_OUT, 64));
  EXPECT_EQ(platform_->TakeCommandNote(),
            "helper refused: opcode 2A is not one this program sends");
  EXPECT_EQ(platform_->TakeCommandRefusalAdvice(), "");
}

// Sends the self-test result command on `device` with a block and buffer of the caller's own.
bool ReadResultOn(Platform& platform, HANDLE device) {
  // Two threads run this function at the same time, so they cannot share the fixture's block_ and
  // data_.
  std::uint8_t data[12] = {};
  const std::uint8_t result[] = {0xE6, 0x03};
  PassThroughRequest block =
      zelta::testing::PassThroughBlock(result, SCSI_IOCTL_DATA_IN, sizeof data, data);
  return zelta::testing::SendPassThrough(platform, device, block);
}

TEST_F(HelperRouteTest, EachDriveHasAHelperOfItsOwnAndNoneWaitsForAnother) {
  tree_.MakeDir("sys/class/block/sr251");
  kernel_.openResults["/dev/sr251"] = 31;
  // The first helper to start answers only once the gate opens (or after ten seconds); any other
  // answers at once. Each says two answers, enough for both drives should one helper serve both.
  rawio::Answer drive;
  drive.outcome = rawio::Outcome::Completed;
  drive.data.assign(12, 0);
  auto octal = [](const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::uint8_t byte : bytes) {
      char escaped[8];
      // The shell's printf reads a backslash and octal digits as one byte: 0xE6 becomes \346.
      // Three digits each time keep a digit that follows from being taken into the escape. With
      // the closing null that is five characters, within the buffer of eight.
      std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
      text += escaped;
    }
    return text;
  };
  const std::string root = tree_.Root();
  const std::string answer = octal(rawio::EncodeAnswer(drive));
  const std::string helper = root + "/gated-helper";
  // mkdir succeeds for just one process, which decides without a race which helper is held up.
  // That one looks for the gate up to 100 times at 0.1 seconds each, the ten seconds named above,
  // so a failing test still ends.
  std::ofstream(helper) << "#!/bin/sh\n"
                        << "echo started >> '" << root << "/starts'\n"
                        << "printf '" << octal(rawio::EncodeHello({true, ""})) << "'\n"
                        << "if /bin/mkdir '" << root << "/first' 2>/dev/null; then\n"
                        << "  i=0; while [ ! -e '" << root << "/gate' ] && [ $i -lt 100 ]; do\n"
                        << "    sleep 0.1; i=$((i + 1)); done\n"
                        << "fi\n"
                        << "printf '" << answer << answer << "'\n"
                        << "exec /bin/cat > /dev/null\n";
  ::chmod(helper.c_str(), 0755);
  MakePlatform(helper, false);
  const HANDLE second = platform_->CreateFileA("\\\\.\\E:", GENERIC_READ | GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);

  // Atomic because it is read while the thread may still be writing it. firstOk can be a plain
  // bool, as it is read only after join.
  std::atomic<bool> firstDone{false};
  bool firstOk = false;
  // Until the join below only EXPECT checks will do. A failed ASSERT would return with the thread
  // still joinable, and its destructor would then end the whole program.
  std::thread first([&] {
    firstOk = ReadResultOn(*platform_, device_);
    firstDone = true;
  });
  // Waits up to five seconds, 500 times 10 ms, until the helper of D: has made its folder. If E:
  // were sent earlier, its helper might make the folder first and be the one held up.
  for (int i = 0; i < 500 && !std::filesystem::exists(root + "/first"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // D: is held up in its helper; E: goes through its own meanwhile.
  EXPECT_TRUE(ReadResultOn(*platform_, second));
  EXPECT_FALSE(firstDone) << "E: waited for D:";
  std::ofstream(root + "/gate") << "open";
  first.join();
  EXPECT_TRUE(firstOk);
  // One start for each drive. A shared helper would have left the count at 1, though its two
  // answers would have satisfied both commands.
  EXPECT_EQ(testing::Starts(tree_), 2);
  platform_->CloseHandle(second);
}

TEST_F(HelperRouteTest, TheTraceCarriesTheNoteOfItsCommand) {
  rawio::Answer drive;
  drive.outcome = rawio::Outcome::Completed;
  drive.data.assign(12, 0);
  MakePlatform(AnsweringHelper(drive), false);
  sim::SimPc pc;  // a machine without drives, for a session that sends nothing
  ScopedPlatform onSim(pc);
  AtapiDevice session(nullptr);
  // The session was built while the simulated machine was the current platform. From here the
  // Linux platform is current, so the trace writer, which is given no platform, finds the note
  // that the Send below leaves. The scopes end in reverse order.
  ScopedPlatform onLinux(*platform_);
  std::ostringstream out;
  TraceWriter trace(out);
  const std::uint8_t cdb[12] = {0xE6, 0x03};
  CommandResult result{};
  result.status = 1;
  result.transferLength = 12;

  ASSERT_TRUE(Send(kSelfTestResult, SCSI_IOCTL_DATA_IN, 12));
  trace.CommandSent(session, cdb, DataIn, 12, false, result, nullptr);
  trace.CommandSent(session, cdb, DataIn, 12, false, result, nullptr);  // a note is told once
  EXPECT_EQ(out.str(),
            "CDB E6 03 00 00 00 00 00 00 00 00 00 00 DIR in LEN 12 VIA pt STATUS 1 SENSE 0/00/00 "
            "XFER 12 NOTE through the command helper\n"
            "CDB E6 03 00 00 00 00 00 00 00 00 00 00 DIR in LEN 12 VIA pt STATUS 1 SENSE 0/00/00 "
            "XFER 12\n");
}

}  // namespace
}  // namespace zelta::linux_os

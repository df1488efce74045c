// The helper's side of the machine's own kernel: what it will open, and the rights it opens with.
// There is no optical drive here, so files and devices that are not drives stand in.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "fake_kernel.h"
#include "platform/linux/helper/rawio_system.h"

namespace zelta::linux_os::rawio {
namespace {

using linux_os::testing::TempTree;

struct stat Node(mode_t type, unsigned major, unsigned minor) {
  struct stat info {};
  info.st_mode = type | 0660;
  info.st_rdev = ::makedev(major, minor);
  return info;
}

TEST(RawioSystem, OnlyBlockDevicesOfTheCdromDriverAreDrives) {
  EXPECT_EQ(CheckOpticalDevice(Node(S_IFBLK, 11, 0)), "");
  EXPECT_EQ(CheckOpticalDevice(Node(S_IFBLK, 11, 3)), "");
  EXPECT_EQ(CheckOpticalDevice(Node(S_IFBLK, 8, 0)), "block device 8:0 is not an optical drive");
  EXPECT_EQ(CheckOpticalDevice(Node(S_IFCHR, 11, 0)), "not a block device");  // not sr, whatever
  EXPECT_EQ(CheckOpticalDevice(Node(S_IFCHR, 21, 0)), "not a block device");  // an sg node
  EXPECT_EQ(CheckOpticalDevice(Node(S_IFREG, 0, 0)), "not a block device");
}

TEST(RawioSystem, FilesThatAreNotDrivesAreOpenedAndRefused) {
  TempTree tree;
  tree.MakeFile("plain");
  std::filesystem::create_symlink("/dev/null", tree.Root() + "/link");
  struct {
    std::string path;
    int error;
    std::string reason;
  } cases[] = {
      {"/dev/null", ENODEV, "/dev/null: not a block device"},
      {tree.Root() + "/plain", ENODEV, tree.Root() + "/plain: not a block device"},
      {tree.Root() + "/link", ELOOP, tree.Root() + "/link is a symbolic link"},
      {tree.Root() + "/none", ENOENT, ""},
  };
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_EQ(OpenOpticalDrive(c.path, &reason), -c.error) << c.path;
    EXPECT_EQ(reason, c.reason);
  }
  // A block device of another driver, where the machine has one.
  if (std::filesystem::is_block_file("/dev/loop0")) {
    std::string reason;
    EXPECT_EQ(OpenOpticalDrive("/dev/loop0", &reason), -ENODEV);
    EXPECT_EQ(reason, "/dev/loop0: block device 7:0 is not an optical drive");
  }
}

// Runs `body` in a child process and returns its exit status (or 128 + the signal).
int InChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A file only its owner, another user, may open.
class ForeignFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a file to another user";
    tree_.MakeFile("theirs");
    path_ = tree_.Root() + "/theirs";
    ASSERT_EQ(::chown(path_.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
    ::chmod(tree_.Root().c_str(), 0755);
  }
  static constexpr uid_t kOtherUser = 65534;
  TempTree tree_;
  std::string path_;
};

TEST_F(ForeignFileTest, AfterDroppingPrivilegesEvenRootOpensWithItsOwnRightsOnly) {
  // Root's own rights: without CAP_DAC_OVERRIDE the other user's file stays shut, whatever the
  // helper keeps for SG_IO.
  const int status = InChild([this] {
    if (!DropPrivileges().empty()) return 10;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return 11;
    if (data[0].permitted != (1u << CAP_SYS_RAWIO) || data[1].permitted != 0) return 12;
    if (data[0].effective != 0 || data[0].inheritable != 0) return 13;
    if (::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) != 1) return 14;
    std::string reason;
    return OpenOpticalDrive(path_, &reason) == -EACCES && reason.empty() ? 0 : 15;
  });
  EXPECT_EQ(status, 0);
}

TEST_F(ForeignFileTest, AnotherCallerCannotOpenWhatItMayNot) {
  const int status = InChild([this] {
    if (::setresgid(1, 1, 1) != 0 || ::setresuid(1, 1, 1) != 0) return 10;  // daemon
    std::string reason;
    const int opened = OpenOpticalDrive(path_, &reason);
    // Without CAP_SYS_RAWIO at all the helper can do nothing, and says so.
    return opened == -EACCES && DropPrivileges() == "it does not hold the capability CAP_SYS_RAWIO"
               ? 0
               : 11;
  });
  EXPECT_EQ(status, 0);
}

TEST(RawioSystem, ASetIdInstallIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to take on another effective user";
  const int status = InChild([] {
    if (::setresuid(1, 0, 0) != 0) return 10;  // a caller's real id, root's effective one
    return DropPrivileges().find("set-user-ID") != std::string::npos ? 0 : 11;
  });
  EXPECT_EQ(status, 0);
}

TEST(RawioSystem, OnlyTheMachinesOwnUserNamespaceCountsAsReady) {
  EXPECT_TRUE(IsInitialUidMap("         0          0 4294967295\n"));
  for (const char* map : {"         0       1000          1\n", "0 0 65536\n", "1000 1000 1\n",
                          "0 0 4294967295\n1 1 1\n", ""}) {
    EXPECT_FALSE(IsInitialUidMap(map)) << map;
  }
  EXPECT_EQ(UserNamespaceProblem(), "");
  // Inside a namespace of its own even a helper holding CAP_SYS_RAWIO there says it cannot work.
  const int status = InChild([] {
    if (::unshare(CLONE_NEWUSER) != 0) return 77;
    return UserNamespaceProblem().find("user namespace") != std::string::npos ? 0 : 11;
  });
  if (status == 77) GTEST_SKIP() << "this machine allows no user namespaces";
  EXPECT_EQ(status, 0);
}

// Capability calls that record what was set, and fail the call numbered `failing` (from 1).
struct FakeCaps {
  static inline int calls = 0;
  static inline int failing = 0;
  static inline std::uint32_t effective[3] = {};
  static int Get(__user_cap_data_struct data[2]) {
    data[0] = {0, 1u << CAP_SYS_RAWIO, 0};
    data[1] = {};
    return 0;
  }
  static int Set(const __user_cap_data_struct data[2]) {
    const int call = ++calls;
    if (call <= 2) effective[call] = data[0].effective;
    return call == failing ? -1 : 0;
  }
};

TEST(RawioSystem, TheCapabilityIsInEffectForTheOneCallAndAFailedRestoreIsTold) {
  const CapabilityCalls calls{FakeCaps::Get, FakeCaps::Set};
  const struct {
    int failing;
    bool restored;
  } cases[] = {{0, true}, {2, false}, {1, true}};  // fine, restore fails, raise fails
  for (const auto& c : cases) {
    FakeCaps::calls = 0;
    FakeCaps::failing = c.failing;
    bool restored = !c.restored;
    const int result = WithRawioInEffect(
        calls, [] { return 42; }, &restored);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(restored, c.restored) << c.failing;
    EXPECT_EQ(FakeCaps::effective[1], 1u << CAP_SYS_RAWIO);
    if (c.failing != 1) {
      EXPECT_EQ(FakeCaps::effective[2], 0u);
    }
    EXPECT_EQ(FakeCaps::calls, c.failing == 1 ? 1 : 2);  // nothing raised, nothing to put back
  }
}

TEST(RawioSystem, NoInheritedDescriptorStaysOpen) {
  const int status = InChild([] {
    const int inherited = ::open("/dev/null", O_RDONLY);  // without O_CLOEXEC, as a caller might
    if (inherited < 3) return 10;
    if (!CloseInheritedDescriptors().empty()) return 11;
    return ::fcntl(inherited, F_GETFD) == -1 && errno == EBADF ? 0 : 12;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace zelta::linux_os::rawio

/*
 * Checks the advice texts shown when Linux denies access to optical drives or to their commands.
 * Each text is compared in full or by its ending, since users copy the command inside it into a
 * shell.
 */
#include "platform/linux/access_advice.h"

#include <gtest/gtest.h>

namespace zelta::linux_os {
namespace {

TEST(AccessAdviceTest, DeviceAdviceNamesEveryDeviceAndEveryGroupOnce) {
  struct Case {
    std::vector<RefusedDevice> devices;
    const char* advice;
  };
  // Groups keep the order of first appearance: cdrom, optical, cdrom becomes "cdrom,optical". When
  // no device has a group, no usermod command can be given, so the text only asks for access.
  const Case cases[] = {
      {{}, ""},
      {{{"/dev/sr0", "cdrom"}},
       "/dev/sr0 is not accessible: add yourself to the group cdrom (sudo usermod -aG cdrom "
       "$USER) and log in again"},
      {{{"/dev/sr0", "cdrom"}, {"/dev/sr1", "optical"}, {"/dev/sr3", "cdrom"}},
       "/dev/sr0, /dev/sr1 and /dev/sr3 are not accessible: add yourself to the groups cdrom and "
       "optical (sudo usermod -aG cdrom,optical $USER) and log in again"},
      {{{"/dev/sr0", "24"}},  // a group without a name
       "/dev/sr0 is not accessible: add yourself to the group 24 (sudo usermod -aG 24 $USER) and "
       "log in again"},
      {{{"/dev/sr0", ""}, {"/dev/sr1", ""}},
       "/dev/sr0 and /dev/sr1 are not accessible: your account needs read and write access to "
       "them"},
  };
  for (const Case& c : cases) EXPECT_EQ(DeviceAccessAdvice(c.devices), c.advice);
}

TEST(AccessAdviceTest, CommandAdviceGivesACommandTheShellTakesAsItStands) {
  EXPECT_EQ(CommandRefusalAdvice("/usr/bin/zelta"),
            "The system refused the drive's self-test commands: sending them needs the capability "
            "CAP_SYS_RAWIO. Run the program with sudo, or allow it once with: sudo setcap "
            "cap_sys_rawio+ep /usr/bin/zelta");
  // A space or an apostrophe would split the shell word, so the path is put in single quotes and
  // the apostrophe written as '\'' (close, escaped quote, reopen).
  const std::string quoted = CommandRefusalAdvice("/home/o'neil/my tools/zelta");
  EXPECT_TRUE(quoted.ends_with("cap_sys_rawio+ep '/home/o'\\''neil/my tools/zelta'")) << quoted;
  // Without a path a placeholder stands in its place.
  EXPECT_TRUE(CommandRefusalAdvice("").ends_with("cap_sys_rawio+ep <path of the program>"));
}

}  // namespace
}  // namespace zelta::linux_os

// The folders of the user's own files, and, run as root, the ways nobody else can steer.

#include "platform/private_folders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/temp_dir.h"
#include "platform/state_place.h"

namespace zelta {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Lays out folders and links with chosen owners and modes in a temporary directory, then checks
// which folders get made, which ways are trusted and where the history file goes. Folder and Link
// prepare the scene, and Mode reads the result back. Giving things to another user takes root, so
// the two tests that do so skip themselves otherwise. The expected messages hold both this uid and
// the account name nobody, so they need a system that gives the uid that name.
constexpr uid_t kOtherUser = 65534;

class PrivateFoldersTest : public ::testing::Test {
 protected:
  std::string File(const std::string& name) const { return dir_.File(name); }
  // The mode is set by chmod once the folder exists, because the umask would cut down a mode given
  // at creation: 0775 under 022 would end as 0755, and the group-writable case would test nothing.
  // An owner other than the caller's own needs root.
  std::string Folder(const std::string& name, uid_t owner = 0, ::mode_t mode = 0755) const {
    std::string path = File(name);
    fs::create_directories(path);
    EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }
  // lchown hands over the link itself. chown would follow it and give the target away, so a link
  // of the other user to a folder of root's could not be set up.
  std::string Link(const std::string& name, const std::string& target, uid_t owner) const {
    std::string path = File(name);
    fs::create_symlink(target, path);
    EXPECT_EQ(::lchown(path.c_str(), owner, owner), 0);
    return path;
  }
  // Keeps the set-id and sticky bits along with the permissions. A path that cannot be examined
  // gives 0, so a missing folder fails a comparison with 0700.
  static unsigned Mode(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }

  testing::TempDir dir_;
};

TEST_F(PrivateFoldersTest, EachMissingFolderIsMadeForTheUserAlone) {
  // With a fixed umask the result does not depend on who runs the test. Folders made with the
  // usual 0777 would come out as 0755 here, so 0700 shows that the mode was asked for.
  const ::mode_t saved = ::umask(022);
  std::string why;
  const bool made = MakePrivateFolder(File("a/b/c"), &why);
  ::umask(saved);
  ASSERT_TRUE(made) << why;
  for (const char* folder : {"a", "a/b", "a/b/c"}) EXPECT_EQ(Mode(File(folder)), 0700u) << folder;
  // A file in the way: nothing can be made there, and the reason says so.
  std::FILE* blocking = std::fopen(File("file").c_str(), "w");
  // The file only has to exist. Being a regular file, it makes the system refuse any path that
  // goes on below it.
  std::fclose(blocking);
  EXPECT_FALSE(MakePrivateFolder(File("file/zelta"), &why));
  EXPECT_THAT(why, HasSubstr("Not a directory"));
}

TEST_F(PrivateFoldersTest, RunAsRootOnlyAWayNobodyElseCanSteerIsTaken) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand folders and links to another user";
  const std::string mine = Folder("mine");
  const std::string theirs = Folder("theirs", kOtherUser);
  const std::string shared = Folder("shared", 0, 01777);
  const struct {
    std::string way;
    const char* why;  // empty: trusted
  } cases[] = {
      {mine + "/zelta", ""},    // root's, missing below
      {shared + "/zelta", ""},  // a sticky folder such as /tmp
      {Folder("group", 0, 0775) + "/zelta", "may be written by others than its owner"},
      {theirs + "/state/zelta", "belongs to nobody (uid 65534)"},
      {Link("their-link", mine, kOtherUser) + "/zelta", "belongs to nobody (uid 65534)"},
      {Link("my-link", mine, 0) + "/zelta", ""},
      {Link("my-link-to-theirs", theirs, 0) + "/zelta", "belongs to nobody (uid 65534)"},
      {mine + "/../theirs/zelta", "goes up a folder"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(WayIsTrusted(c.way, &why), std::string(c.why).empty()) << c.way;
    EXPECT_THAT(why, HasSubstr(c.why)) << c.way;
  }

  std::string why;
  EXPECT_FALSE(MakePrivateFolder(theirs + "/state/zelta", &why));
  // Not even the folder state, the first missing one on the way, may be left in the other user's
  // folder by the refused call.
  EXPECT_TRUE(fs::is_empty(theirs));
  EXPECT_TRUE(MakePrivateFolder(mine + "/state/zelta", &why)) << why;
}

TEST_F(PrivateFoldersTest, RunAsRootTheHistoryStaysOutOfOtherUsersFolders) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand folders to another user";
  const std::string mine = Folder("mine");
  const std::string theirs = Folder("theirs", kOtherUser);
  const std::string link = Link("link", mine, kOtherUser);
  const std::string kFile = "/zelta/history.jsonl";
  const struct {
    const char* xdg;
    std::string home;
    std::string account;
    std::string expected;
  } cases[] = {
      {nullptr, mine, "", mine + "/.local/state" + kFile},
      // sudo -E, su without -: the account's own place, as for the settings
      {nullptr, theirs, mine, mine + "/.local/state" + kFile},
      {nullptr, link, mine, mine + "/.local/state" + kFile},
      // a place named on purpose is that place or none
      {"", mine, "", mine + "/.local/state" + kFile},
  };
  for (const auto& c : cases) {
    std::string problem;
    EXPECT_EQ(ChooseHistoryPath(c.xdg, c.home.c_str(), c.account, &problem), c.expected)
        << c.home << " " << problem;
  }
  // Home and account both point to a folder that the cases above accept, so a silent fallback
  // would show as a path under it.
  for (const std::string& xdg : {theirs + "/state", link + "/state"}) {
    std::string problem;
    EXPECT_EQ(ChooseHistoryPath(xdg.c_str(), mine.c_str(), mine, &problem), "") << xdg;
    EXPECT_THAT(problem, HasSubstr("belongs to nobody (uid 65534)")) << xdg;
  }
}

}  // namespace
}  // namespace zelta

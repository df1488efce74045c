// A file written whole or not at all, and what it refuses to replace.

#include "platform/replacing_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "app/temp_dir.h"
#include "support/file_size_limit.h"

namespace zelta {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Takes ReplacingFile through its cycle of Open, Write and Commit, and through the ways it can end
// without a commit. After each step the tests read the target and list the whole directory, so a
// changed target or a forgotten temporary file is noticed. The last test leaves the cycle and
// checks RemoveStale, which clears temporary files that earlier writers left beside the target.
// Each test has a directory of its own, which is what makes exact listings possible.
class ReplacingFileTest : public ::testing::Test {
 protected:
  std::string File(const std::string& name) const { return dir_.File(name); }
  static std::string Read(const std::string& path) { return testing::ReadAll(path); }
  static void Write(const std::string& path, const std::string& text) {
    testing::WriteAll(path, text);
  }
  // directory_iterator gives names in no particular order, so they are sorted to allow comparison
  // with a fixed list. Hidden files are listed too, so a temporary file shows up whatever its
  // name.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(File(""))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempDir dir_;
};

TEST_F(ReplacingFileTest, TheNewFileTakesThePlaceWholeKeepingTheOldOnesMode) {
  const std::string path = File("report.csv");
  Write(path, "old");
  // 0640 is set before Open, so that the file that takes the place has a mode to carry over. It
  // differs from 0600 and from the common default 0644, so a match is no accident.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ReplacingFile file;
  std::string why;
  ASSERT_TRUE(file.Open(path, {}, &why)) << why;
  ASSERT_TRUE(file.Write("new, "));
  EXPECT_EQ(Read(path), "old");  // nothing shows before the end
  ASSERT_TRUE(file.Write(std::string(100000, 'x')));
  ASSERT_TRUE(file.Commit(&why)) << why;
  EXPECT_EQ(Read(path), "new, " + std::string(100000, 'x'));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_THAT(Entries(), ElementsAre("report.csv"));
}

TEST_F(ReplacingFileTest, AFailedWriteLeavesThePreviousFileWholeAndNothingBeside) {
  const std::string path = File("report.csv");
  Write(path, "previous report");
  ReplacingFile file;
  ASSERT_TRUE(file.Open(path, {}, nullptr));
  std::string why;
  {
    // The write below is 131072 bytes against a limit of 65536, so it cannot be completed.
    testing::FileSizeLimit full(64 * 1024ul);
    EXPECT_FALSE(file.Write(std::string(128 * 1024ul, 'x')));
    // Write only says that it failed. Commit must fail after it as well, and it is the call that
    // hands out the reason, here the system's text for EFBIG.
    EXPECT_FALSE(file.Commit(&why));
  }
  EXPECT_EQ(why, "File too large");
  EXPECT_EQ(Read(path), "previous report");
  EXPECT_THAT(Entries(), ElementsAre("report.csv"));

  // Thrown away unfinished, too.
  {
    // The block ends without a Commit, so it is the destructor that has to remove the unfinished
    // file before the directory is listed.
    ReplacingFile abandoned;
    ASSERT_TRUE(abandoned.Open(path, {}, nullptr));
    abandoned.Write("half");
  }
  EXPECT_EQ(Read(path), "previous report");
  EXPECT_THAT(Entries(), ElementsAre("report.csv"));
}

TEST_F(ReplacingFileTest, OnlyARegularFileGivesWayAndNothingIsOpenedToFindOut) {
  const std::string victim = File("victim");
  Write(victim, "root's own");
  fs::create_symlink(victim, File("link"));
  ASSERT_EQ(::mkfifo(File("fifo").c_str(), 0600), 0);
  fs::create_directory(File("folder"));
  const struct {
    const char* name;
    const char* why;
  } cases[] = {{"link", "it is a symbolic link, not a regular file"},
               {"fifo", "it is a FIFO, not a regular file"},
               {"folder", "it is a folder, not a regular file"}};
  for (const auto& c : cases) {
    // A FIFO that nobody reads must not hold the writer up.
    auto opening = std::async(std::launch::async, [&] {
      ReplacingFile file;
      std::string why;
      const bool opened = file.Open(File(c.name), {}, &why);
      return std::make_pair(opened, why);
    });
    ASSERT_EQ(opening.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.name;
    const auto [opened, why] = opening.get();
    EXPECT_FALSE(opened) << c.name;
    EXPECT_EQ(why, c.why);
  }
  EXPECT_EQ(Read(victim), "root's own");
  // The list holds just what the test made, so none of the refused calls left a temporary file.
  EXPECT_THAT(Entries(), ElementsAre("fifo", "folder", "link", "victim"));

  // Where the rules let anything give way, a link is replaced, not written through.
  ReplacingFile file;
  // The link gives way as a directory entry: its name now holds a file with the new text, while
  // the file it pointed to keeps its own.
  ASSERT_TRUE(file.Open(File("link"), {.onlyRegular = false}, nullptr));
  ASSERT_TRUE(file.Write("mine"));
  ASSERT_TRUE(file.Commit(nullptr));
  EXPECT_EQ(Read(victim), "root's own");
  EXPECT_EQ(Read(File("link")), "mine");
}

TEST_F(ReplacingFileTest, OnlyStaleFilesOfOurOwnPatternAreRemoved) {
  const std::string path = File("registry.json");
  Write(path, "{}");
  // AT_SYMLINK_NOFOLLOW sets the times of the link itself. Without it the call would age
  // registry.json, the link's target, and leave the link fresh, so the link would survive for its
  // age and not for its type. ASSERT_EQ leaves only this lambda, not the test.
  const auto old = [](const std::string& name) {
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};  // 2001
    ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
  };
  // The order matters: the first entry is the one left fresh below. The prefixes fedcba and aaaa
  // pick the link and the folder, so a new name must not begin with them unless it is meant to be
  // one.
  const std::vector<std::string> kept = {
      "registry.json.0123456789ab.tmp",   // fresh: a writer may be at work
      "registry.json.0123456789AB.tmp",   // not our pattern (upper case)
      "registry.json.0123456789a.tmp",    // one digit short
      "registry.json.0123456789abc.tmp",  // one digit too many
      "other.json.0123456789ab.tmp",      // another file's
      "registry.json.fedcba987654.tmp",   // a link, not a file
      "registry.json.aaaaaaaaaaaa.tmp",   // a folder
  };
  for (const std::string& name : kept) {
    // rfind with position 0 can only match at the start, so this is a test for a prefix.
    if (name.rfind("registry.json.fedcba", 0) == 0) {
      fs::create_symlink(path, File(name));
    } else if (name.rfind("registry.json.aaaa", 0) == 0) {
      fs::create_directory(File(name));
    } else {
      Write(File(name), "x");
    }
    // The others are made old, so they must survive because of their name or type and not because
    // they are young.
    if (name != kept[0]) old(File(name));
  }
  // Meets every condition at once: twelve lower-case hex digits, the right file name before them,
  // a regular file, our own, and old.
  const std::string stale = "registry.json.5a5a5a5a5a5a.tmp";
  Write(File(stale), "left by a kill");
  old(File(stale));
  if (::geteuid() == 0) {
    // Another user's file of the pattern is not ours to remove.
    const std::string theirs = "registry.json.0000000000ff.tmp";
    Write(File(theirs), "x");
    // Ownership changes after the write and before the ageing. The file then differs from the
    // stale one only in its owner and its digits.
    ASSERT_EQ(::chown(File(theirs).c_str(), 65534, 65534), 0);
    old(File(theirs));
  }

  // The limit of 300 seconds lies far from both sides: the aged files are years old, the fresh one
  // was written a moment ago.
  ReplacingFile::RemoveStale(path, std::chrono::seconds(300));
  EXPECT_FALSE(fs::exists(File(stale)));
  // symlink_status looks at the entry itself, so the link counts as kept on its own account and
  // not because its target exists.
  for (const std::string& name : kept)
    EXPECT_TRUE(fs::exists(fs::symlink_status(File(name)))) << name;
  if (::geteuid() == 0) {
    EXPECT_TRUE(fs::exists(File("registry.json.0000000000ff.tmp")));
  }
  EXPECT_EQ(Read(path), "{}");
}

}  // namespace
}  // namespace zelta

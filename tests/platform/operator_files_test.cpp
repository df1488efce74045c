// The files the operator names, opened for writing: what the program itself refuses beside what
// the system refuses, and the name of the file it really writes.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/temp_dir.h"
#include "platform/file_lock.h"

namespace zelta {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Puts two openers through files in a temporary directory and checks the returned stream, errno,
// the reason text and the bytes left on disk. The fixture owns the directory and builds paths in
// it, and the table of openers lets the refusal tests run the same steps for both functions. The
// other checks use the appending opener alone, once to follow a link and once to create a file
// with a given mode.
class OperatorFilesTest : public ::testing::Test {
 protected:
  std::string File(const std::string& name) const { return dir_.File(name); }

  testing::TempDir dir_;
};

using Opener = std::FILE* (*)(const char*, const WriteRules&, std::string*);
const struct {
  const char* name;
  Opener open;
} kOpeners[] = {{"appending (log, history)", &OpenForAppending},
                {"writing (trace)", &OpenForWriting}};

TEST_F(OperatorFilesTest, RootWritesNothingThroughASecondNameOfAFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "the rule is for a program run as root";
  const std::string victim = File("shadow");
  for (const auto& opener : kOpeners) {
    SCOPED_TRACE(opener.name);
    // The stream truncates and rewrites the file, so the second opener starts from the same bytes
    // whatever the first one did to them.
    std::ofstream(victim) << "root:secret\n";
    const std::string path = File("zelta.trace");
    // create_hard_link throws when the name exists, so the link of the round before has to go
    // first.
    fs::remove(path);
    fs::create_hard_link(victim, path);
    std::string why;
    errno = 0;
    EXPECT_EQ(opener.open(path.c_str(), {}, &why), nullptr);
    EXPECT_EQ(errno, EMLINK);
    EXPECT_EQ(why, "it has 2 hard links, and a program run as root writes only to a file with one");
    // Not even emptied on the way.
    EXPECT_EQ(testing::ReadAll(victim), "root:secret\n");
  }
}

TEST_F(OperatorFilesTest, ALinkIsRefusedWithItsReasonUnlessTheRulesFollowTheUsersOwn) {
  const std::string real = File("real");
  std::ofstream(real) << "kept\n";
  const std::string link = File("link");
  fs::create_symlink(real, link);
  for (const auto& opener : kOpeners) {
    SCOPED_TRACE(opener.name);
    std::string why;
    EXPECT_EQ(opener.open(link.c_str(), {}, &why), nullptr);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(why, "it is a symbolic link, and this file is never written through one");
    EXPECT_EQ(testing::ReadAll(real), "kept\n");
  }
  // Followed, the stream writes to the link's target and is named by it.
  std::FILE* file = OpenForAppending(link.c_str(), {.followOwnLinks = true}, nullptr);
  ASSERT_NE(file, nullptr);
  // canonical also resolves links in the temporary directory's own path, so the comparison holds
  // when that directory is reached through one.
  EXPECT_EQ(NameOfOpenFile(file, link), fs::canonical(real).string());
  std::fputs("more\n", file);
  std::fclose(file);
  EXPECT_EQ(testing::ReadAll(real), "kept\nmore\n");
}

TEST_F(OperatorFilesTest, AFileIsCreatedWithTheModeAskedFor) {
  // The umask belongs to the whole process, so it is put back before the first assertion can leave
  // the test. Under 022 a file asked for with 0666 would get 0644, which the check for 0600 would
  // catch.
  const ::mode_t saved = ::umask(022);
  const std::string path = File("history.jsonl");
  std::FILE* file = OpenForAppending(path.c_str(), {.createMode = 0600}, nullptr);
  ::umask(saved);
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace zelta

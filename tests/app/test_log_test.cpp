/*
 * Checks the text of a log record and the way WriteTestLog adds it to a file. The formatting tests
 * use a fixed time; the writing tests work on real files in a temporary folder and compare the
 * returned outcome, the box shown by the view and the bytes left on disk. A failure should show
 * one box and leave earlier contents untouched. The later tests cover competing writers, locks
 * held by others, a record that is cut short, and links. Those that need POSIX calls are left out
 * on Windows.
 */
#include "app/test_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/file_size_limit.h"
#endif

#include "fake_run_view.h"
#include "platform/file_lock.h"
#include "temp_dir.h"

namespace zelta::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// Holds each kind of result: 1 is written as PASS, 0 as FAIL and 255 as N/A.
constexpr std::uint8_t kMixed[7] = {1, 1, 0, 255, 1, 1, 1};
constexpr std::uint8_t kAllPassed[7] = {1, 1, 1, 1, 1, 1, 1};

// Sets the time zone for one test: the record carries local time.
class ZoneGuard {
 public:
  // Copies the old value before setenv, which may invalidate the pointer getenv returned. The
  // tzset call makes the C library take up the new zone.
  explicit ZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ"); old != nullptr) saved_ = old;
    hadZone_ = std::getenv("TZ") != nullptr;
    setenv("TZ", zone, 1);
    tzset();
  }
  // Puts back the old value, or removes the variable if there was none, and reads the zone again
  // so that later tests are not left in this one's.
  ~ZoneGuard() {
    if (hadZone_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string saved_;
  // Tells an unset TZ from one set to an empty string; saved_ is empty in both cases.
  bool hadZone_ = false;
};

// 15 March 2004, 14:05:09 UTC.
constexpr std::time_t kWhen = 1079359509;

TEST(LogRecordTest, HasTheFourLinesWithCrLf) {
  ZoneGuard zone("UTC0");
  // The zone is UTC, so the hour in the record is that of kWhen without any offset. N/A gets two
  // spaces after it and so fills five characters like PASS and FAIL with their one.
  const std::string record = FormatLogRecord(kMixed, 7, kWhen);
  // The C locale's short date and long time, as a front end that never set LC_TIME gets them.
  EXPECT_EQ(record,
            "TEST DATE - 03/15/04 14:05:09\r\n"
            "------------------------------------\r\n"
            "PASS PASS FAIL N/A  PASS PASS PASS \r\n"
            "\r\n");
}

TEST(LogRecordTest, NotRunLastKeepsItsTwoSpaces) {
  const std::uint8_t results[7] = {0, 1, 1, 1, 1, 1, 255};
  const std::string record = FormatLogRecord(results, 7, kWhen);
  // The date line is matched loosely because no zone is set here.
  EXPECT_THAT(record, MatchesRegex("[^\n]+\r\n-{36}\r\nFAIL (PASS ){5}N/A  \r\n\r\n"));
  // With no results the result line is empty but keeps its line end, which makes three line ends
  // in a row after the dashes.
  EXPECT_THAT(FormatLogRecord(results, 0, kWhen), MatchesRegex("[^\n]+\r\n-{36}\r\n\r\n\r\n"));
}

// The name goes together with the space that joins it to the time, whether it stands before or
// after. A name that does not occur, or an empty one, leaves the text as it is.
TEST(LogRecordTest, LeavesOutTheZoneNameSomeLocalesPutIntoTheTime) {
  EXPECT_EQ(WithoutZoneName("PST 02:05:09 PM", "PST"), "02:05:09 PM");
  EXPECT_EQ(WithoutZoneName("14:05:09 CET", "CET"), "14:05:09");
  EXPECT_EQ(WithoutZoneName("14:05:09", "UTC"), "14:05:09");
  EXPECT_EQ(WithoutZoneName("14:05:09", ""), "14:05:09");
}

// Each test gets its own folder and view. The view plays two parts: Target() hands over the tick
// and the path, and its calls record the boxes.
class WriteTestLogTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeRunView view;
};

TEST_F(WriteTestLogTest, UntickedTouchesNothing) {
  view.saveLog = false;
  view.logPath = dir.File("zelta.log");
  EXPECT_EQ(WriteTestLog(view.Target(), kAllPassed, 7, view), LogOutcome::NotTicked);
  EXPECT_FALSE(std::filesystem::exists(view.logPath));
  EXPECT_THAT(view.calls, IsEmpty());
}

TEST_F(WriteTestLogTest, TickedWithoutPathWarns) {
  view.saveLog = true;
  // The path is left as the view starts out with it, unset.
  EXPECT_EQ(WriteTestLog(view.Target(), kAllPassed, 7, view), LogOutcome::PathNotSet);
  EXPECT_THAT(view.calls, ElementsAre("warning Log file path not set yet !"));
}

TEST_F(WriteTestLogTest, NewFileHoldsExactlyOneRecord) {
  view.saveLog = true;
  view.logPath = dir.File("zelta.log");
  EXPECT_EQ(WriteTestLog(view.Target(), kMixed, 7, view), LogOutcome::Written);
  EXPECT_THAT(view.calls, IsEmpty());
  // The pattern has to match the whole file, so a second record or a stray byte would fail. The
  // date is left open since WriteTestLog is given no time.
  EXPECT_THAT(ReadAll(view.logPath), MatchesRegex("TEST DATE - [^\r\n]+\r\n-{36}\r\n"
                                                  "PASS PASS FAIL N/A  PASS PASS PASS \r\n\r\n"));
}

TEST_F(WriteTestLogTest, ExistingFileKeepsItsBytesEvenWithoutAFinalLineEnd) {
  view.saveLog = true;
  view.logPath = dir.File("zelta.log");
  WriteAll(view.logPath, "earlier run\r\nno line end");
  ASSERT_EQ(WriteTestLog(view.Target(), kAllPassed, 7, view), LogOutcome::Written);
  ASSERT_EQ(WriteTestLog(view.Target(), kMixed, 7, view), LogOutcome::Written);

  const std::string log = ReadAll(view.logPath);
  // The first record follows "no line end" directly: the writer adds no line break of its own to
  // an unfinished file.
  EXPECT_THAT(log, MatchesRegex("earlier run\r\nno line endTEST DATE - [^\r\n]+\r\n-{36}\r\n"
                                "(PASS ){7}\r\n\r\n"
                                "TEST DATE - [^\r\n]+\r\n-{36}\r\n"
                                "PASS PASS FAIL N/A  PASS PASS PASS \r\n\r\n"));
  EXPECT_THAT(view.calls, IsEmpty());
}

TEST_F(WriteTestLogTest, PathsThatCannotBeCreated) {
  view.saveLog = true;
  // The first path is the folder itself, the second lies in a folder that does not exist. Neither
  // may be changed or created by the attempt.
  for (const std::string& path : {dir.File(""), dir.File("missing/zelta.log")}) {
    view.calls.clear();
    view.logPath = path;
    EXPECT_EQ(WriteTestLog(view.Target(), kAllPassed, 7, view), LogOutcome::CreateFailed) << path;
    EXPECT_THAT(view.calls, ElementsAre("error Unable to create file !")) << path;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

TEST_F(WriteTestLogTest, ExistingFileThatCannotBeOpenedIsLeftAlone) {
  view.saveLog = true;
  view.logPath = dir.File("locked.log");
  WriteAll(view.logPath, "kept");
  // The file is there but refuses to open, as a locked or read-only one does.
  const LogFileOpener refuse = [](const char*, std::string*) -> std::FILE* { return nullptr; };

  // The file exists, so the failure is reported as one of opening; a path with no file behind it
  // gives CreateFailed and another text.
  EXPECT_EQ(WriteTestLog(view.Target(), kAllPassed, 7, view, refuse), LogOutcome::OpenFailed);
  EXPECT_THAT(view.calls, ElementsAre("error Unable to open file !"));
  EXPECT_EQ(ReadAll(view.logPath), "kept");
}

TEST_F(WriteTestLogTest, FailedWriteIsReported) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  view.saveLog = true;
  view.logPath = "/dev/full";  // opens, then every write finds the disk full

  // A short record can sit in the stream's buffer, so the error may come up only when the buffer
  // is flushed. The outcome has to cover that too.
  EXPECT_EQ(WriteTestLog(view.Target(), kAllPassed, 7, view), LogOutcome::WriteFailed);
  EXPECT_THAT(view.calls, ElementsAre("error Unable to write file !"));
}

TEST_F(WriteTestLogTest, FailedAppendIsReported) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  view.saveLog = true;
  view.logPath = dir.File("zelta.log");
  WriteAll(view.logPath, "kept\r\n");
  // The existing log's stream runs into a full disk.
  const LogFileOpener full = [](const char*, std::string*) {
    // The path still names the ordinary file, so WriteTestLog treats it as an existing log while
    // the bytes go to the full device.
    return std::fopen("/dev/full", "ab");
  };

  EXPECT_EQ(WriteTestLog(view.Target(), kAllPassed, 7, view, full), LogOutcome::WriteFailed);
  EXPECT_THAT(view.calls, ElementsAre("error Unable to write file !"));
}

TEST_F(WriteTestLogTest, WritersOnSeveralThreadsLoseAndSplitNoRecord) {
  constexpr int kWriters = 8;
  constexpr int kRecordsEach = 25;
  const std::string path = dir.File("shared.log");
  std::vector<std::thread> writers;
  // Sized before the threads start, so that each one writes only its own elements and nothing is
  // reallocated meanwhile: writer 3 stores its record 4 at 3 * 25 + 4 = 79. The initial NotTicked
  // would expose a call that never took place.
  std::vector<LogOutcome> outcomes(kWriters * kRecordsEach, LogOutcome::NotTicked);
  for (int w = 0; w < kWriters; ++w) {
    // w is captured by value because the loop goes on changing it while the thread runs.
    writers.emplace_back([&, w] {
      // Each thread has a view of its own; the file is the only thing they compete for.
      FakeRunView own;
      own.saveLog = true;
      own.logPath = path;
      // Odd writers fail their third test, so that records of different writers differ.
      std::uint8_t results[7] = {1, 1, static_cast<std::uint8_t>(w % 2 == 0 ? 1 : 0), 1, 1, 1, 1};
      for (int r = 0; r < kRecordsEach; ++r) {
        outcomes[static_cast<std::size_t>(w * kRecordsEach + r)] =
            WriteTestLog(own.Target(), results, 7, own);
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  for (const LogOutcome outcome : outcomes) EXPECT_EQ(outcome, LogOutcome::Written);

  const std::string log = ReadAll(path);
  // The pattern covers the file from end to end, so a record split by another one breaks the
  // match. It would not notice a lost record, which is why they are counted below: 8 * 25 = 200.
  EXPECT_THAT(log, MatchesRegex("(TEST DATE - [^\r\n]+\r\n-{36}\r\n"
                                "PASS PASS (PASS|FAIL) PASS PASS PASS PASS \r\n\r\n)+"));
  std::size_t records = 0;
  for (std::size_t at = log.find("TEST DATE - "); at != std::string::npos;
       at = log.find("TEST DATE - ", at + 1)) {
    ++records;
  }
  EXPECT_EQ(records, static_cast<std::size_t>(kWriters * kRecordsEach));
}

// Another of the program's writers is waited for as long as it writes (a slow disk or share),
// longer than someone else's lock would be.
TEST_F(WriteTestLogTest, AnotherWriterIsWaitedForHoweverLongItTakes) {
  view.saveLog = true;
  view.logPath = dir.File("zelta.log");
  // Set once the other thread holds the lock, so that the write below is sure to find the file
  // taken.
  std::promise<void> holding;
  std::thread other([&] {
    std::FILE* file = OpenForAppending(view.logPath.c_str());
    if (file == nullptr) {
      ADD_FAILURE() << "cannot open " << view.logPath;
      // Must be set on failure too, or the main thread would wait for ever.
      holding.set_value();
      return;
    }
    {
      ScopedFileLock turn(file);
      holding.set_value();
      std::this_thread::sleep_for(std::chrono::milliseconds(5500));
      std::fputs("other\r\n", file);
    }
    std::fclose(file);
  });
  holding.get_future().wait();
  EXPECT_EQ(WriteTestLog(view.Target(), kAllPassed, 7, view), LogOutcome::Written);
  other.join();
  EXPECT_THAT(view.calls, IsEmpty());
  const std::string log = ReadAll(view.logPath);
  // The record stands behind the other writer's line, so it waited its turn and was then appended
  // to the new end.
  EXPECT_EQ(log.rfind("other\r\nTEST DATE - ", 0), 0u) << log;
}

#if !defined(_WIN32)
TEST_F(WriteTestLogTest, ARecordThatDoesNotFitWholeLeavesNothingOfItself) {
  view.saveLog = true;
  view.logPath = dir.File("zelta.log");
  WriteAll(view.logPath, "kept\r\n");
  LogOutcome outcome = LogOutcome::NotTicked;
  {
    // The file already holds 6 bytes. The date line takes 31 of the remaining 46 in the C locale,
    // so the record breaks off after 15 of its 36 dashes.
    FileSizeLimit full(6 + 46);  // room for 46 bytes of the record
    outcome = WriteTestLog(view.Target(), kAllPassed, 7, view);
  }
  EXPECT_EQ(outcome, LogOutcome::WriteFailed);
  EXPECT_THAT(view.calls, ElementsAre("error Unable to write file !"));
  // The part that did fit has been taken away again; a log must not end in half a record.
  EXPECT_EQ(ReadAll(view.logPath), "kept\r\n");
}

TEST_F(WriteTestLogTest, AReaderHoldingALockDelaysTheWriterOnlyAFewSeconds) {
  view.saveLog = true;
  view.logPath = dir.File("zelta.log");
  WriteAll(view.logPath, "kept\r\n");
  // A flock lock belongs to the open file and not to the process, so this second opening blocks
  // the writer although both are in the same program.
  const int reader = ::open(view.logPath.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(::flock(reader, LOCK_SH), 0);

  // Runs in a thread of its own so that the test can give up on a writer that never returns. The
  // unlock after 60 seconds then lets it finish, since get() would otherwise block.
  auto writing = std::async(std::launch::async,
                            [this] { return WriteTestLog(view.Target(), kMixed, 7, view); });
  if (writing.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "the writer waits for the reader without end";
    ::flock(reader, LOCK_UN);
  }
  // The lock is not obtained, so nothing is written and the outcome is a failure to open, not to
  // write.
  EXPECT_EQ(writing.get(), LogOutcome::OpenFailed);
  EXPECT_THAT(view.calls, ElementsAre("error Unable to open file !"));
  ::close(reader);
  EXPECT_EQ(ReadAll(view.logPath), "kept\r\n");
}

// The uid usually given to "nobody", the name the refusal text below is expected to show.
constexpr uid_t kOtherUser = 65534;

TEST_F(WriteTestLogTest, ALinkOfTheUsersOwnIsFollowedAndTheRealFileNamed) {
  view.saveLog = true;
  const std::string real = dir.File("real.log");
  WriteAll(real, "earlier\r\n");
  view.logPath = dir.File("zelta.log");
  // The target is relative, so it is resolved from the folder of the link.
  std::filesystem::create_symlink("real.log", view.logPath);

  LogWriteDetails details;
  EXPECT_EQ(WriteTestLog(view.Target(), kAllPassed, 7, view, &details), LogOutcome::Written);
  EXPECT_THAT(view.calls, IsEmpty());
  EXPECT_THAT(ReadAll(real), MatchesRegex("earlier\r\nTEST DATE - [^\r\n]+\r\n-{36}\r\n"
                                          "(PASS ){7}\r\n\r\n"));
  // The details name the file that was really written, with the link resolved, and the link itself
  // must still be there afterwards.
  EXPECT_EQ(details.file, std::filesystem::canonical(real).string());
  EXPECT_TRUE(std::filesystem::is_symlink(view.logPath));
}

// A folder for links: shared (sticky, writable by all, as /tmp is) or not, with an owner.
std::string LinkFolder(const TempDir& dir, bool shared, uid_t owner) {
  std::string folder = dir.File(shared ? "shared" : "plain");
  std::filesystem::create_directory(folder);
  // The mode is set separately because the umask would cut down the one given at creation. The
  // leading 1 in 01777 is the sticky bit.
  EXPECT_EQ(::chmod(folder.c_str(), shared ? 01777 : 0755), 0);
  EXPECT_EQ(::chown(folder.c_str(), owner, owner), 0);
  return folder;
}

TEST_F(WriteTestLogTest, LinksOfOthersAreFollowedOnlyAsTheKernelsProtectedSymlinksWould) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand links to another user";
  // A link is followed if it belongs to the user who runs the program, or if it lies in a shared
  // folder and belongs to that folder's owner. Rows two and three have the same owners and differ
  // only in the folder being shared, which is what turns the answer.
  const struct {
    bool shared;
    uid_t folderOwner;
    uid_t linkOwner;
    bool followed;
  } cases[] = {
      {true, 0, kOtherUser, false},            // another user's link in /tmp
      {true, kOtherUser, kOtherUser, true},    // the shared folder's owner's link
      {false, kOtherUser, kOtherUser, false},  // another user's link in their own folder
      {false, 0, 0, true},                     // the user's own
  };
  view.saveLog = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.shared) + " " + std::to_string(c.folderOwner) + " " +
                 std::to_string(c.linkOwner));
    view.calls.clear();
    const std::string victim = dir.File("victim");
    WriteAll(victim, "root's own\n");
    const std::string folder = LinkFolder(dir, c.shared, c.folderOwner);
    view.logPath = folder + "/zelta.log";
    std::filesystem::create_symlink(victim, view.logPath);
    // Changes the owner of the link itself; chown would follow it and give away the victim file.
    ASSERT_EQ(::lchown(view.logPath.c_str(), c.linkOwner, c.linkOwner), 0);

    LogWriteDetails details;
    const LogOutcome outcome = WriteTestLog(view.Target(), kAllPassed, 7, view, &details);
    if (c.followed) {
      EXPECT_EQ(outcome, LogOutcome::Written);
      EXPECT_NE(ReadAll(victim), "root's own\n");
    } else {
      EXPECT_EQ(outcome, LogOutcome::OpenFailed);
      EXPECT_THAT(view.calls, ElementsAre("error Unable to open file !"));
      EXPECT_EQ(ReadAll(victim), "root's own\n");
      // Marks that the file was turned down by rule, with a reason naming the link's owner. The
      // box for the operator is the same as for other failures to open.
      EXPECT_TRUE(details.refused);
      EXPECT_THAT(details.reason, ::testing::HasSubstr("symbolic link of nobody (uid 65534)"));
    }
    // Two rows share each folder name, so a leftover link would make the next create_symlink fail.
    // Only the link is removed, not the file it points to.
    std::filesystem::remove_all(folder);
  }
}

TEST_F(WriteTestLogTest, RootRefusesALogWithSeveralHardLinks) {
  if (::geteuid() != 0) GTEST_SKIP() << "the rule is for a program run as root";
  view.saveLog = true;
  const std::string victim = dir.File("victim");
  WriteAll(victim, "root's own\n");
  view.logPath = dir.File("zelta.log");
  // A hard link is the same file under a second name, with no link owner to look at. The number of
  // names, 2 here, is the only sign of it.
  std::filesystem::create_hard_link(victim, view.logPath);

  LogWriteDetails details;
  EXPECT_EQ(WriteTestLog(view.Target(), kAllPassed, 7, view, &details), LogOutcome::OpenFailed);
  EXPECT_THAT(view.calls, ElementsAre("error Unable to open file !"));
  EXPECT_EQ(ReadAll(victim), "root's own\n");
  EXPECT_TRUE(details.refused);
  EXPECT_THAT(details.reason, ::testing::HasSubstr("it has 2 hard links"));
}
#endif

}  // namespace
}  // namespace zelta::testing

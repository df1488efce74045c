// The helper program over its pipe, and the backend's client that starts and talks to it. There is
// no optical drive here: requests for one end at the open, which is as far as a test can follow.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "helper_process.h"
#include "platform/linux/helper/rawio_protocol.h"
#include "platform/linux/rawio_client.h"

namespace zelta::linux_os {
namespace {

using namespace rawio;
using testing::BuiltHelper;
using testing::TempTree;

// No machine running these tests has that many drives.
constexpr char kAbsentDrive[] = "/dev/sr250";

// Builds a request for the absent drive. `cdb` must fit in the request's CDB field, as it is
// copied without a check. A data-out request gets `length` zero bytes, so its data and its length
// agree: 2048 for the write command below.
Request Make(std::vector<std::uint8_t> cdb, std::uint8_t direction, std::uint32_t length) {
  Request request;
  request.device = kAbsentDrive;
  std::memcpy(request.cdb, cdb.data(), cdb.size());
  request.direction = direction;
  request.length = length;
  request.timeoutSeconds = 30;
  if (direction == kDataOut) request.data.assign(length, 0);
  if (cdb.size() > 1 && cdb[0] == 0xE6 && cdb[1] == 0x02) {
    request.data = {0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};  // Spindle Motor
    request.data.resize(length);
  }
  return request;
}

// Asks for 12 bytes in. The test of a lying helper depends on that number: it answers with 13.
const Request kSelfTestResult = Make({0xE6, 0x03}, kDataIn, 12);

// Transact returns true whenever an answer came back, even if that answer is a failure, so the
// result of each request is read from `answer`. All three requests go through one client, which
// shows that a failed open and a refusal leave the helper able to answer the next request.
TEST(RawioHelperProgram, ChecksEachRequestAndTriesOnlyTheDeviceItWasAsked) {
  if (::geteuid() != 0) GTEST_SKIP() << "the helper as built holds no capability";
  RawioClient client(BuiltHelper());
  Answer answer;
  ASSERT_TRUE(client.Transact(kSelfTestResult, &answer)) << client.Problem();
  EXPECT_EQ(client.State(), HelperState::Ready);
  EXPECT_EQ(answer.outcome, Outcome::SystemError);
  EXPECT_EQ(answer.error, ENOENT);
  EXPECT_EQ(answer.reason, "cannot open /dev/sr250: No such file or directory");

  ASSERT_TRUE(client.Transact(Make({0x2A, 0, 0, 0, 0, 0, 0, 0, 1}, kDataOut, 2048), &answer));
  EXPECT_EQ(answer.outcome, Outcome::Refused);
  EXPECT_EQ(answer.reason, "opcode 2A is not one this program sends");

  // Only the device differs from the request that got as far as the open, so the refusal can come
  // from nothing but the path.
  Request elsewhere = kSelfTestResult;
  elsewhere.device = "/dev/null";
  ASSERT_TRUE(client.Transact(elsewhere, &answer));
  EXPECT_EQ(answer.reason, "\"/dev/null\" is not an optical drive's device");
}

TEST(RawioHelperProgram, OutlivesTheThreadsThatUseIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "the helper as built holds no capability";
  // Each drive of a run may have its own thread; the helper is the client's, not theirs. More turns
  // than the client would start a helper again.
  RawioClient client(BuiltHelper());
  // On Linux a parent-death signal follows the thread that created the child, not the whole
  // process. If the helper were started by one of these short-lived threads, it would be killed
  // when that thread ended, and later turns would use up the client's restarts.
  for (int turn = 0; turn < 5; ++turn) {
    bool answered = false;
    std::thread([&] {
      Answer answer;
      answered = client.Transact(kSelfTestResult, &answer);
    }).join();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // for a signal on its way
    EXPECT_TRUE(answered) << "turn " << turn << ": " << client.Problem();
  }
}

// The helper started by hand, its greeting read.
class HelperPipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, but TearDown still runs; it then finds
    // both descriptors at -1 and closes nothing.
    if (::geteuid() != 0) GTEST_SKIP() << "the helper as built holds no capability";
    // The close-on-exec flag matters: the helper keeps only the copies made as its descriptors 0
    // and 1. If it also inherited pair_[0], it would hold the caller's end open itself and never
    // see the end of its input.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair_), 0);
  }
  void TearDown() override {
    for (int fd : pair_) {
      if (fd >= 0) ::close(fd);
    }
  }
  // Must come before any other read from pair_[0], because the greeting is the first frame in the
  // stream and a read for an Answer would meet it instead. It also proves that the helper is up
  // and willing before a test disturbs it.
  void ReadGreeting() {
    std::vector<std::uint8_t> body;
    std::string problem;
    ASSERT_EQ(ReadFrame(pair_[0], Kind::Hello, &body, &problem), ReadStatus::Frame) << problem;
    Hello hello;
    ASSERT_EQ(DecodeHello(body.data(), body.size(), &hello), "");
    ASSERT_TRUE(hello.ready) << hello.reason;
  }
  // A well-formed beginning with the rest left out, so the helper has to wait for more bytes and
  // is caught in the middle of a request.
  std::vector<std::uint8_t> HalfARequest() const {
    const std::vector<std::uint8_t> frame = EncodeRequest(kSelfTestResult);
    return {frame.begin(), frame.begin() + static_cast<long>(frame.size() / 2)};
  }

  int pair_[2] = {-1, -1};
};

TEST_F(HelperPipeTest, SomethingThatIsNotARequestIsAnsweredAndEndsTheHelper) {
  const pid_t helper = testing::SpawnWithPipe(BuiltHelper(), pair_[1]);
  ASSERT_GT(helper, 0);
  ReadGreeting();
  // WriteFrame sends these bytes as they are, without adding a header, so the helper sees plain
  // text where a header should be.
  ASSERT_TRUE(WriteFrame(pair_[0], {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '\n'}));
  std::vector<std::uint8_t> body;
  std::string problem;
  ASSERT_EQ(ReadFrame(pair_[0], Kind::Answer, &body, &problem), ReadStatus::Frame) << problem;
  Answer answer;
  // An answer is decoded against the request it belongs to. No request was understood here, so any
  // valid one serves; a refusal without data fits it.
  ASSERT_EQ(DecodeAnswer(body.data(), body.size(), kSelfTestResult, &answer), "");
  EXPECT_EQ(answer.outcome, Outcome::Refused);
  EXPECT_EQ(answer.reason, "malformed request: not a frame of this program");
  // If the helper did not end in time the status is -1. Its low seven bits are all set, which is
  // neither a normal exit nor a death by signal, so the check below fails as it should.
  const int status = testing::WaitBounded(helper);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

TEST_F(HelperPipeTest, ACallerThatClosesInsideARequestEndsTheHelper) {
  const pid_t helper = testing::SpawnWithPipe(BuiltHelper(), pair_[1]);
  ASSERT_GT(helper, 0);
  ReadGreeting();
  ASSERT_TRUE(WriteFrame(pair_[0], HalfARequest()));
  ::close(pair_[0]);
  ::close(pair_[1]);
  // Marks both ends as closed for TearDown, which would otherwise close the numbers a second time,
  // perhaps after something else has been given them.
  pair_[0] = pair_[1] = -1;
  const int status = testing::WaitBounded(helper);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

TEST_F(HelperPipeTest, AParentThatDiesInsideARequestTakesTheHelperAlong) {
  // This process adopts the orphaned helper and keeps the pipe open, so that only the parent's
  // death can end it.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
  // Carries the helper's process id back from the forked parent, which is the only process that
  // learns it.
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t parent = ::fork();
  if (parent == 0) {
    // Spawned from the forked process so that this one, and not the test, is the helper's parent.
    const pid_t helper = testing::SpawnWithPipe(BuiltHelper(), pair_[1]);
    // _exit and not exit: the fork must not run the test program's exit handlers or flush its
    // copied buffers.
    if (::write(report[1], &helper, sizeof helper) != sizeof helper) ::_exit(1);
    // The parent has to stay alive until the test kills it, or the helper would end too early.
    for (;;) ::pause();
  }
  ::close(report[1]);
  // The write end was closed here first, so if the parent dies without reporting, this read
  // returns end of file instead of blocking forever.
  pid_t helper = -1;
  ASSERT_EQ(::read(report[0], &helper, sizeof helper), static_cast<ssize_t>(sizeof helper));
  ::close(report[0]);
  ASSERT_GT(helper, 0);
  ReadGreeting();  // by now it watches its parent
  // The helper is now waiting for the second half, and this process still holds both ends of the
  // pair, so no end of input can release it.
  ASSERT_TRUE(WriteFrame(pair_[0], HalfARequest()));
  ::kill(parent, SIGKILL);
  ::waitpid(parent, nullptr, 0);
  const int status = testing::WaitBounded(helper);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
  // Death by SIGKILL is the proof: an exit with status 1 would mean that the helper had noticed a
  // broken pipe instead.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

TEST(RawioClient, AHelperThatIsMissingOrNotAllowedIsNotStarted) {
  TempTree tree;
  // ScriptedHelper makes the file executable and the chmod below takes every execute bit away.
  // Without any such bit not even root may run it, so this test needs no check of the user.
  const std::string locked = testing::ScriptedHelper(tree, "locked", EncodeHello({true, ""}), true);
  ::chmod(locked.c_str(), 0644);
  const struct {
    std::string path;
    HelperState state;
  } cases[] = {
      {tree.Root() + "/none", HelperState::Missing},
      {locked, HelperState::NotPermitted},
  };
  for (const auto& c : cases) {
    RawioClient client(c.path);
    Answer answer;
    EXPECT_FALSE(client.Transact(kSelfTestResult, &answer));
    EXPECT_EQ(client.State(), c.state) << c.path;
  }
  // Either script would have noted its start before doing anything else, so an empty count rules
  // out a launch that failed later.
  EXPECT_EQ(testing::Starts(tree), 0);
}

TEST(RawioClient, AHelperThatIsNotReadyOrNeverGreetsIsNotStartedAgain) {
  TempTree tree;
  const struct {
    std::vector<std::uint8_t> says;
    HelperState state;
    const char* problem;
  } cases[] = {
      {EncodeHello({false, "it does not hold the capability CAP_SYS_RAWIO"}), HelperState::NotReady,
       "it does not hold the capability CAP_SYS_RAWIO"},
      {{'n', 'o', '\n'}, HelperState::Failed, nullptr},
  };
  int name = 0;
  for (const auto& c : cases) {
    // The cases share one tree and so one `starts` file; only the difference from this count
    // belongs to the current case.
    const int before = testing::Starts(tree);
    RawioClient client(testing::ScriptedHelper(tree, std::to_string(name++), c.says, false));
    Answer answer;
    EXPECT_FALSE(client.Transact(kSelfTestResult, &answer));
    // The second call must fail from what the client remembers. A new launch would make the
    // difference below 2.
    EXPECT_FALSE(client.Transact(kSelfTestResult, &answer));
    EXPECT_EQ(client.State(), c.state);
    if (c.problem != nullptr) {
      EXPECT_EQ(client.Problem(), c.problem);
    }
    EXPECT_EQ(testing::Starts(tree) - before, 1);
  }
}

TEST(RawioClient, AHelperThatEndsAfterGreetingIsStartedAgainAFewTimesOnly) {
  TempTree tree;
  RawioClient client(testing::ScriptedHelper(tree, "brief", EncodeHello({true, ""}), false));
  Answer answer;
  // Six tries are more than the four starts expected, so the count shows a limit kept by the
  // client and not just the end of this loop.
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(client.Transact(kSelfTestResult, &answer));
  EXPECT_EQ(client.State(), HelperState::Failed);
  EXPECT_EQ(testing::Starts(tree), 4);  // the first start and three more
}

TEST(RawioClient, AnAnswerThatDoesNotFitItsRequestIsNotBelieved) {
  TempTree tree;
  Answer tooMuch;
  tooMuch.outcome = Outcome::Completed;
  // One byte more than the 12 that kSelfTestResult asks for, the smallest excess.
  tooMuch.data.assign(13, 0xEE);
  std::vector<std::uint8_t> says = EncodeHello({true, ""});
  const std::vector<std::uint8_t> answer = EncodeAnswer(tooMuch);
  says.insert(says.end(), answer.begin(), answer.end());
  // The script writes greeting and answer together, before it has read any request; the answer
  // waits in the pipe. It then stays alive, so the failure comes from the answer's size and not
  // from a helper that ended.
  RawioClient client(testing::ScriptedHelper(tree, "liar", says, true));
  Answer got;
  EXPECT_FALSE(client.Transact(kSelfTestResult, &got));
  EXPECT_EQ(client.State(), HelperState::Failed);
  EXPECT_NE(client.Problem().find("more data than asked for"), std::string::npos)
      << client.Problem();
}

}  // namespace
}  // namespace zelta::linux_os

// Several sessions over one discovered drive table, each testing its own drive on its own thread,
// sharing one command trace.

#include <gmock/gmock.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "drive/command_trace.h"
#include "drive_fixture.h"

namespace {

// Threads meet here before any goes on. std::barrier (an atomic wait) hung in the MinGW build under
// Wine; a mutex and a condition variable work everywhere.
class InStep {
 public:
  explicit InStep(int count) : count_(count) {}
  void ArriveAndWait() {
    std::unique_lock lock(mutex_);
    const long generation = generation_;
    if (++arrived_ == count_) {
      arrived_ = 0;
      ++generation_;
      woken_.notify_all();
      return;
    }
    woken_.wait(lock, [&] { return generation_ != generation; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  const int count_;
  int arrived_ = 0;
  long generation_ = 0;
};

}  // namespace

namespace zelta::testing {
namespace {

constexpr char kIdentification[] = "KALDOR  CD-RW  KD4411R  ";

class SharedSessionsTest : public DriveTest {
 protected:
  // Drives whose TEST UNIT READY takes 10 ms of the drive's time, behind pass-through or ASPI.
  void AddDrives(int count) {
    for (int i = 0; i < count; ++i) {
      auto drive = AddDrive(static_cast<char>('D' + i), 1, static_cast<std::uint8_t>(i));
      drive->SetHandler([](const sim::DriveRequest& request) {
        if (request.cdb[0] == 0x12) return Answer(request, InquiryData(kIdentification));
        sim::DriveAnswer answer =
            sim::DriveAnswer::Good(request.direction == sim::Direction::None ? 0 : 8);
        answer.seconds = request.cdb[0] == 0x00 ? 0.010 : 0.0;
        return answer;
      });
    }
  }
};

TEST_F(SharedSessionsTest, ASessionOverATableSendsNothingUntilItSelectsADrive) {
  for (const bool aspi : {false, true}) {
    SCOPED_TRACE(aspi ? "ASPI" : "pass-through");
    if (aspi) {
      pc().SetAspi(sim::AspiState::Present);
      Application::SetTag(0x7FFF);
    }
    if (pc().DeviceCount() == 0) AddDrives(3);
    AtapiDevice discovered(nullptr);
    ASSERT_EQ(discovered.GetDriveCount(), 3);
    pc().ClearCommandLog();

    AtapiDevice second(discovered, nullptr);
    EXPECT_TRUE(pc().CommandLog().empty());
    EXPECT_EQ(second.GetDriveCount(), 3);
    EXPECT_EQ(second.AspiMode(), aspi);
    for (std::uint32_t i = 0; i < 3; ++i) {
      ASSERT_NE(second.GetDriveInfo(i), nullptr);
      EXPECT_STREQ(second.GetDriveInfo(i)->identification, kIdentification);
    }

    ASSERT_TRUE(second.SelectDrive(2));
    pc().ClearCommandLog();
    EXPECT_TRUE(second.TestUnitReady());
    const std::vector<sim::CommandLogEntry> log = pc().CommandLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].device, 2);
    EXPECT_EQ(log[0].viaAspi, aspi);
  }
}

TEST_F(SharedSessionsTest, SessionsOnThreadsReachOnlyTheirDrivesAndWriteWholeTaggedLines) {
  constexpr int kDrives = 4;
  constexpr int kCommands = 200;
  AddDrives(kDrives);
  AtapiDevice discovered(nullptr);
  ASSERT_EQ(discovered.GetDriveCount(), kDrives);
  pc().ClearCommandLog();

  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  TraceWriter trace(file);
  trace.SetDriveTagged(true);
  std::vector<std::unique_ptr<AtapiDevice>> sessions;
  for (int i = 0; i < kDrives; ++i) {
    sessions.push_back(std::make_unique<AtapiDevice>(discovered, &trace));
  }
  const double start = pc().Now();
  const std::int64_t origin = Os().SessionThreadOrigin();
  std::vector<double> elapsed(kDrives);
  InStep inStep(kDrives);
  std::vector<std::thread> threads;
  for (int i = 0; i < kDrives; ++i) {
    threads.emplace_back([&, i] {
      ScopedSessionThread ownTime(origin);
      AtapiDevice& session = *sessions[static_cast<std::size_t>(i)];
      session.SelectDrive(static_cast<std::int16_t>(i));
      const double before = pc().Now();
      // In step with the other threads, so that their work and waits overlap this thread's.
      for (int c = 0; c < kCommands; ++c) {
        session.TestUnitReady();
        inStep.ArriveAndWait();
      }
      // Waits of this thread only: (i + 1) x 100 ms.
      for (int w = 0; w < kDrives; ++w) {
        if (w <= i) pc().Sleep(100);
        inStep.ArriveAndWait();
      }
      elapsed[static_cast<std::size_t>(i)] = pc().Now() - before;
    });
  }
  for (std::thread& thread : threads) thread.join();

  // Each thread's time is its own drive's work and its own waits, whatever the others did.
  for (int i = 0; i < kDrives; ++i) {
    EXPECT_NEAR(elapsed[static_cast<std::size_t>(i)], kCommands * 0.010 + (i + 1) * 0.1, 0.01) << i;
  }
  EXPECT_GE(pc().Now() - start, kCommands * 0.010 + kDrives * 0.1);

  // Readiness tests each drive received.
  std::vector<int> perDevice(kDrives);
  for (const sim::CommandLogEntry& entry : pc().CommandLog()) {
    ASSERT_GE(entry.device, 0);
    if (entry.cdb[0] == 0x00) ++perDevice[static_cast<std::size_t>(entry.device)];
  }
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
  std::fclose(file);
  static const std::regex line(
      "DRIVE ([0-9]) CDB 00 00 00 00 00 00 00 00 00 00 00 00 DIR none LEN 0 VIA pt STATUS 1 "
      "SENSE 0/00/00 XFER 0");
  std::vector<int> perLine(kDrives);
  std::istringstream in(text);
  for (std::string each; std::getline(in, each);) {
    std::smatch match;
    // SelectDrive's own classification commands are there too; the readiness tests are whole.
    if (each.find("CDB 00 ") == std::string::npos) continue;
    ASSERT_TRUE(std::regex_match(each, match, line)) << each;
    ++perLine[static_cast<std::size_t>(std::stoi(match[1]))];
  }
  for (int i = 0; i < kDrives; ++i) {
    EXPECT_GE(perDevice[static_cast<std::size_t>(i)], kCommands) << i;
    EXPECT_EQ(perLine[static_cast<std::size_t>(i)], perDevice[static_cast<std::size_t>(i)]) << i;
  }
}

TEST_F(SharedSessionsTest, EverySessionThreadStartsAtTheOriginEvenAfterAnotherHasEnded) {
  const double origin = pc().Now();
  const std::int64_t token = Os().SessionThreadOrigin();
  double firstEnd = 0;
  double secondStart = 0;
  std::thread first([&] {
    ScopedSessionThread ownTime(token);
    pc().Sleep(5000);
    firstEnd = pc().Now();
  });
  first.join();
  // The PC's clock has moved on to the end of the first line...
  EXPECT_GE(pc().Now(), firstEnd);
  std::thread second([&] {
    ScopedSessionThread ownTime(token);
    secondStart = pc().Now();
  });
  second.join();
  // ...but a session thread started late still starts where all of them start.
  EXPECT_NEAR(firstEnd - origin, 5.0, 0.001);
  EXPECT_NEAR(secondStart, origin, 0.001);
}

}  // namespace
}  // namespace zelta::testing

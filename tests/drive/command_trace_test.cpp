// The command trace: one line per command, sent or refused.

#include "drive/command_trace.h"

#include <cstdio>
#include <sstream>
#include <string>

#include "drive_fixture.h"
#include "platform/system_error.h"

namespace zelta {
namespace {

using sim::DriveAnswer;
using testing::DriveTest;
using Transport = DriveTest::Transport;

// Checks the text TraceWriter produces for a session's commands. A writer on a stream or a FILE is
// set as the session's observer, commands with scripted answers run, and the output is compared
// word for word, in places split up by Lines. One test formats a line directly with SentLine.
// Another sets the writer as the default observer, because discovery runs inside the constructor,
// before there is a session to attach it to. The observer is passed as a pointer to a local
// writer, so the tests detach it once the traced commands are done.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

using CommandTraceTest = DriveTest;

TEST_F(CommandTraceTest, OneLinePerCommandSentOrRefused) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::PassThrough, &drive);
  std::ostringstream out;
  TraceWriter trace(out);
  session->SetCommandObserver(&trace);

  session->Inquiry(0, 0, 0, 96, 0);
  // The elements not given are zero, so DATA shows twelve bytes, seven of them trailing zeros.
  const std::uint8_t request[12] = {0x00, 0x0A, 0, 0, 0x01};
  std::memcpy(session->WriteBuffer(), request, sizeof request);
  session->SendSelfTestRequest(12);
  drive->Push(DriveAnswer::Check(2, 0x3A, 0x01));
  session->TestUnitReady();
  drive->Push(DriveAnswer::Check(0xB, 0x00, 0xFF));
  session->LoadTray();
  // Twenty bytes go out, but the expected DATA ends at AF, the sixteenth. LEN and XFER still give
  // the full 20; DATA is cut at 16 bytes.
  for (int i = 0; i < 20; ++i) session->WriteBuffer()[i] = static_cast<std::uint8_t>(0xA0 + i);
  session->SendSelfTestRequest(20);
  session->CloseDrive();
  session->GetConfiguration(0, 0, 4096, 0);
  // The drive is closed by now, so the next command is refused too. With no observer it must not
  // add a second REFUSED line.
  session->SetCommandObserver(nullptr);
  session->TestUnitReady();

  const std::vector<std::string> expected = {
      "CDB 12 00 00 00 60 00 00 00 00 00 00 00 DIR in LEN 96 VIA pt STATUS 1 SENSE 0/00/00 XFER "
      "96",
      "CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 VIA pt STATUS 1 SENSE 0/00/00 XFER "
      "12 DATA 00 0A 00 00 01 00 00 00 00 00 00 00",
      "CDB 00 00 00 00 00 00 00 00 00 00 00 00 DIR none LEN 0 VIA pt STATUS 2 SENSE 2/3A/01 XFER 0",
      "CDB 1B 00 00 00 03 00 00 00 00 00 00 00 DIR none LEN 0 VIA pt STATUS 2 SENSE B/00/FF XFER 0",
      "CDB E6 02 00 00 00 00 00 00 14 00 00 00 DIR out LEN 20 VIA pt STATUS 1 SENSE 0/00/00 XFER "
      "20 DATA A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF",
      "REFUSED CDB 46 00 00 00 00 00 00 10 00 00 00 00 DIR in LEN 4096",
  };
  EXPECT_EQ(Lines(out.str()), expected);
}

// What stays invisible in STATUS and SENSE goes at the end of the line: the drive's status byte
// and the system's error.
TEST_F(CommandTraceTest, FailureWithoutSenseEndsWithItsCause) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::PassThrough, &drive);
  std::ostringstream out;
  TraceWriter trace(out);
  session->SetCommandObserver(&trace);

  // ERROR_ACCESS_DENIED is 5, which ends the line as ERROR 5. DATA still lists the request
  // although XFER is 0.
  drive->Push(DriveAnswer::TransportFailure(ERROR_ACCESS_DENIED));
  const std::uint8_t request[12] = {0x00, 0x0A, 0, 0, 0x01};
  std::memcpy(session->WriteBuffer(), request, sizeof request);
  session->SendSelfTestRequest(12);
  EXPECT_EQ(session->LastResult().systemError, static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
  // Here the drive did answer, with status 0x08 (BUSY). The line ends in SCSI 08, and the system
  // error left by the previous command must be back at 0.
  drive->Push(DriveAnswer::WithStatus(0x08));
  session->TestUnitReady();
  EXPECT_EQ(session->LastResult().systemError, 0u);
  drive->Push(DriveAnswer::WithStatus(0x02));
  session->TestUnitReady();
  // A command that does not complete is reported as 121, the Windows code ERROR_SEM_TIMEOUT.
  drive->Push(DriveAnswer::Hang());
  session->TestUnitReady();
  session->SetCommandObserver(nullptr);

  const std::vector<std::string> expected = {
      "CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 VIA pt STATUS 0 SENSE 0/00/00 XFER "
      "0 DATA 00 0A 00 00 01 00 00 00 00 00 00 00 ERROR 5",
      "CDB 00 00 00 00 00 00 00 00 00 00 00 00 DIR none LEN 0 VIA pt STATUS 0 SENSE 0/00/00 XFER 0 "
      "SCSI 08",
      "CDB 00 00 00 00 00 00 00 00 00 00 00 00 DIR none LEN 0 VIA pt STATUS 0 SENSE 0/00/00 XFER 0 "
      "SCSI 02",
      "CDB 00 00 00 00 00 00 00 00 00 00 00 00 DIR none LEN 0 VIA pt STATUS 0 SENSE 0/00/00 XFER 0 "
      "ERROR 121",
  };
  EXPECT_EQ(Lines(out.str()), expected);
}

TEST(TraceLineTest, OtherSystemsErrorsAreSpelledOut) {
  const std::uint8_t cdb[12] = {0xE6, 0x02};
  CommandResult result;
  result.systemError = ErrnoError(1);
  EXPECT_EQ(TraceWriter::SentLine(cdb, NoData, 0, false, result, nullptr),
            "CDB E6 02 00 00 00 00 00 00 00 00 00 00 DIR none LEN 0 VIA pt STATUS 0 SENSE 0/00/00 "
            "XFER 0 ERROR errno=1");
  // One field carries Windows codes, errno values and host and driver statuses alike; the text has
  // to show which kind it is.
  result.systemError = SgStatusError(0x03, 0x06);
  EXPECT_EQ(TraceWriter::SentLine(cdb, NoData, 0, false, result, nullptr),
            "CDB E6 02 00 00 00 00 00 00 00 00 00 00 DIR none LEN 0 VIA pt STATUS 0 SENSE 0/00/00 "
            "XFER 0 ERROR host=0x03,driver=0x06");
}

TEST_F(CommandTraceTest, AspiCommandsAndFileOutput) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::Aspi, &drive);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  TraceWriter trace(file);
  session->SetCommandObserver(&trace);
  drive->Push(DriveAnswer::TransportFailure());
  session->ReadSelfTestResult();
  session->SetCommandObserver(nullptr);

  // C requires a repositioning call between writing to a stream and reading from it; this one also
  // goes back to the first line.
  std::rewind(file);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
  std::fclose(file);
  // The failure was pushed without an error code, so nothing follows XFER 0. fgets keeps the
  // newline, so the line ending is checked too.
  EXPECT_STREQ(line,
               "CDB E6 03 00 00 00 00 00 00 00 00 00 00 DIR in LEN 12 VIA aspi STATUS 0 SENSE "
               "0/00/00 XFER 0\n");
}

}  // namespace
}  // namespace zelta

namespace zelta {
namespace {

TEST_F(CommandTraceTest, DefaultObserverSeesDiscoveryInsideTheConstructor) {
  AddDrive('D')->SetHandler(testing::NamedDrive(kSupportedIdentification));
  std::ostringstream out;
  TraceWriter trace(out);
  AtapiDevice::SetDefaultCommandObserver(&trace);
  auto session = Session();
  AtapiDevice::SetDefaultCommandObserver(nullptr);
  // This constructor runs discovery as well. If the default observer were still set, its INQUIRY
  // would raise the count below to 2.
  auto later = Session();  // sessions made afterwards are not traced

  const std::vector<std::string> lines = Lines(out.str());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(),
            "CDB 00 00 00 00 00 00 00 00 00 00 00 00 DIR none LEN 0 VIA pt STATUS 1 SENSE "
            "0/00/00 XFER 0");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.rfind("CDB 12 ", 0) == 0; }),
            1);
}

}  // namespace
}  // namespace zelta

// Which commands the helper carries out: the program's own, with their directions and lengths.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/linux/helper/rawio_commands.h"

namespace zelta::linux_os::rawio {
namespace {

// Builds a request that is consistent in itself, so that a test can break one thing at a time. CDB
// bytes not listed keep the default of Request. The list must not be longer than the CDB, since
// the copy does not check.
Request Command(std::initializer_list<int> cdb, std::uint8_t direction, std::uint32_t length) {
  Request request;
  request.device = "/dev/sr0";
  int i = 0;
  for (int byte : cdb) request.cdb[i++] = static_cast<std::uint8_t>(byte);
  request.direction = direction;
  request.length = length;
  request.timeoutSeconds = kMaxTimeoutSeconds;
  if (direction == kDataOut) request.data.assign(length, 0);
  // The size test comes first, as cdb.begin()[1] does not exist in a one-byte list. A self-test
  // request gets a valid payload instead of zeros, so that cases aimed at its CDB or length are
  // not refused for their data.
  if (cdb.size() > 1 && *cdb.begin() == 0xE6 && cdb.begin()[1] == 0x02) {
    request.data = {0x00, 0x0A, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};  // Laser
    // Makes the data match the length given, also for the cases that ask for 13 bytes.
    request.data.resize(length);
  }
  return request;
}

// CDB and length stay valid at 12 bytes, which leaves the payload as the only reason for a
// refusal.
Request SelfTestRequest(std::vector<std::uint8_t> data) {
  Request request = Command({0xE6, 0x02, 0, 0, 0, 0, 0, 0, 0x0C}, kDataOut, 12);
  request.data = std::move(data);
  return request;
}

TEST(RawioCommands, EveryCommandTheProgramSendsPasses) {
  // Where a CDB carries an allocation length, the request's length equals it: 0x60 is 96, 0x10
  // 0x00 is 4096 and 0x01 0x08 is 264. The self-test result has no such field in its listed bytes;
  // its length is 12 all the same.
  const Request sent[] = {
      Command({0x12, 0, 0, 0, 0x60}, kDataIn, 96),                   // Identify
      Command({0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 0x2A}, kDataIn, 42),    // ClassifyDrive
      Command({0x46, 0x02, 0, 0, 0, 0, 0, 0, 0xF8}, kDataIn, 248),   // ClassifyDrive
      Command({0x46, 0, 0, 0, 0, 0, 0, 0x10, 0x00}, kDataIn, 4096),  // DiscoverTestItems
      Command({0x4A, 0x01, 0, 0, 0x10, 0, 0, 0, 0x08}, kDataIn, 8),  // tray state
      Command({0x1B, 0, 0, 0, 0x03}, kNoData, 0),                    // LoadTray
      Command({0x1B, 0, 0, 0, 0x02}, kNoData, 0),                    // EjectTray
      Command({0x00}, kNoData, 0),                                   // TestUnitReady
      Command({0xE6, 0x02, 0, 0, 0, 0, 0, 0, 0x0C}, kDataOut, 12),   // self-test request
      Command({0xE6, 0x03}, kDataIn, 12),                            // self-test result
      Command({0x46, 0, 0, 0, 0, 0, 0, 0, 0}, kDataIn, 0),           // nothing asked, nothing moved
      // The drive's identity after a run: supported pages, unit serial number, serial feature.
      Command({0x12, 0x01, 0x00, 0, 0xFF}, kDataIn, 255),
      Command({0x12, 0x01, 0x80, 0, 0xFF}, kDataIn, 255),
      Command({0x46, 0x02, 0x01, 0x08, 0, 0, 0, 0x01, 0x08}, kDataIn, 264),
  };
  for (const Request& request : sent) {
    // An empty string means the command may pass; anything else is the reason for refusing it.
    EXPECT_EQ(CheckCommand(request), "") << std::hex << int{request.cdb[0]};
  }
}

TEST(RawioCommands, AnythingElseIsRefusedWithItsReason) {
  // The reasons are compared word for word, with CDB bytes in hex and lengths in decimal. They
  // also fix the order of checks: with byte 8 at 0x0D and a length of 13, the CDB byte is
  // reported, not the length. Some INQUIRY and GET CONFIGURATION rows use bytes that are each
  // allowed somewhere but not together, such as page 0x80 with byte 1 at 0, so bytes 1 to 3 have
  // to be judged as a group.
  const struct {
    Request request;
    const char* reason;
  } cases[] = {
      {Command({0x28, 0, 0, 0, 0, 0, 0, 0, 1}, kDataIn, 2048),
       "opcode 28 is not one this program sends"},
      {Command({0x3B, 0x05}, kDataOut, 12), "opcode 3B is not one this program sends"},
      {Command({0xE6, 0x01}, kNoData, 0), "sub-command E6/01 is not one this program sends"},
      {Command({0xE6, 0x02, 0, 0, 0, 0, 0, 0, 0x0D}, kDataOut, 13),
       "self-test request: CDB byte 8 0D is not what this program sends"},
      {Command({0xE6, 0x02, 0, 0, 0, 0, 0, 0, 0x0C}, kDataOut, 13),
       "self-test request: length 13 where the CDB allows 12"},
      {Command({0xE6, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, kDataIn, 12),
       "self-test result: CDB byte 11 01 is not what this program sends"},
      {Command({0xE6, 0x03}, kDataOut, 12), "self-test result: direction out instead of in"},
      {Command({0x12, 0, 0, 0, 0x60}, kDataIn, 4096),
       "INQUIRY: length 4096 where the CDB allows 96"},
      {Command({0x12, 0, 0, 0x01, 0x60}, kDataIn, 96),
       "INQUIRY: CDB byte 3 01 is not what this program sends"},
      {Command({0x46, 0x04, 0, 0, 0, 0, 0, 0, 0x08}, kDataIn, 8),
       "GET CONFIGURATION: CDB byte 1 04 is not what this program sends"},
      // Reads beside the program's own: other pages, CmdDt, other features or request types.
      {Command({0x12, 0x01, 0x83, 0, 0xFF}, kDataIn, 255),
       "INQUIRY: CDB bytes 1 to 3 01 83 00 ask for what this program does not read"},
      {Command({0x12, 0x00, 0x80, 0, 0xFF}, kDataIn, 255),
       "INQUIRY: CDB bytes 1 to 3 00 80 00 ask for what this program does not read"},
      {Command({0x12, 0x02, 0x00, 0, 0xFF}, kDataIn, 255),
       "INQUIRY: CDB byte 1 02 is not what this program sends"},
      {Command({0x46, 0x02, 0x01, 0x07, 0, 0, 0, 0x01, 0x08}, kDataIn, 264),
       "GET CONFIGURATION: CDB bytes 1 to 3 02 01 07 ask for what this program does not read"},
      {Command({0x46, 0x01, 0x00, 0x00, 0, 0, 0, 0x01, 0x08}, kDataIn, 264),
       "GET CONFIGURATION: CDB bytes 1 to 3 01 00 00 ask for what this program does not read"},
      {Command({0x46, 0x00, 0x01, 0x08, 0, 0, 0, 0x01, 0x08}, kDataIn, 264),
       "GET CONFIGURATION: CDB bytes 1 to 3 00 01 08 ask for what this program does not read"},
      {Command({0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 0x2A}, kDataOut, 42),
       "MODE SENSE(10): direction out instead of in"},
      {Command({0x1B, 0, 0, 0, 0x03}, kDataIn, 4), "START STOP UNIT: direction in instead of none"},
      {Command({0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}, kNoData, 0),
       "TEST UNIT READY: CDB byte 11 80 is not what this program sends"},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckCommand(c.request), c.reason);
}

TEST(RawioCommands, TheSelfTestRequestPassesOnlyWithOneOfTheProgramsSevenPayloads) {
  // Positions 4 to 10 are the seven flags. A valid payload has exactly one of them set to 1, after
  // the header 00 0A 00 00 and with byte 11 at zero.
  for (std::size_t flag = 4; flag <= 10; ++flag) {
    std::vector<std::uint8_t> data = {0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    data[flag] = 1;
    EXPECT_EQ(CheckCommand(SelfTestRequest(data)), "") << flag;
  }
  // Apart from the first row, each payload is one small step from a valid one, so it is not enough
  // to check the header or to look for any flag that is set.
  const std::vector<std::uint8_t> refused[] = {
      {0xDE, 0xAD, 0xBE, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
      {0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // no test
      {0x00, 0x0A, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0},  // two tests
      {0x00, 0x0A, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0},  // a flag that is not 1
      {0x00, 0x0A, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1},  // byte 11
      {0x00, 0x0B, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},  // header
      {0x00, 0x0A, 0, 0x80, 1, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& data : refused) {
    EXPECT_EQ(CheckCommand(SelfTestRequest(data)),
              "self-test request: the data are not one of the seven requests this program sends")
        << int{data[0]} << " " << int{data[4]};
  }
}

TEST(RawioCommands, OnlyOpticalDevicePathsPass) {
  // One or two digits pass here, while the five digits of sr12345 below do not.
  for (const char* path : {"/dev/sr0", "/dev/sr12"}) EXPECT_EQ(CheckDevicePath(path), "") << path;
  // The path is judged as text and not resolved: "/dev/../dev/sr0" leads to the same device and is
  // still refused. A trailing slash or space is enough for a refusal too.
  for (const char* path : {"/dev/sda", "/dev/sr", "/dev/sr0/", "/dev/sr-1", "/dev/../dev/sr0",
                           "/tmp/sr0", "dev/sr0", "/dev/sr0 ", "/dev/sr12345"}) {
    EXPECT_NE(CheckDevicePath(path), "") << path;
  }
}

}  // namespace
}  // namespace zelta::linux_os::rawio

// The USB bridge of the kernel drive, met as the kernel's host controller meets it: USB/IP
// messages over a stream socket, the standard and class requests, Bulk-Only commands with their
// residue and stalls, the bridge's own behaviours, unlinks and resets, and input that is not
// USB/IP.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "sim/drive_probe.h"
#include "usb_storage_device.h"
#include "usbip_connection.h"
#include "usbip_wire.h"

namespace zelta::testing {
namespace {

using kernel_drive::UsbipConnection;
using kernel_drive::UsbStorageDevice;
namespace usbip = kernel_drive::usbip;

constexpr std::uint32_t kDevid = 0x10002;
constexpr std::uint8_t kOut = 1;
constexpr std::uint8_t kIn = 2;

struct Ret {
  usbip::Header header;
  std::vector<std::uint8_t> data;
  std::int32_t Status() const { return static_cast<std::int32_t>(header.transferFlags); }
  std::uint32_t Actual() const { return header.transferBufferLength; }
};

struct Csw {
  std::uint32_t signature = 0;
  std::uint32_t tag = 0;
  std::uint32_t residue = 0;
  int status = -1;
};

Csw ParseCsw(const Ret& ret) {
  Csw csw;
  if (ret.data.size() != 13) return csw;
  const auto le = [&](std::size_t at) {
    return ret.data[at] | (std::uint32_t{ret.data[at + 1]} << 8) |
           (std::uint32_t{ret.data[at + 2]} << 16) | (std::uint32_t{ret.data[at + 3]} << 24);
  };
  csw.signature = le(0);
  csw.tag = le(4);
  csw.residue = le(8);
  csw.status = ret.data[12];
  return csw;
}

// One Bulk-Only command as usb-storage carries it: the CBW, the data phase, the CSW, with the
// halt cleared after a stalled phase.
struct Exchange {
  Ret cbw;
  std::optional<Ret> data;
  Csw csw;
  bool dataStalled = false;
};

// The firmware that never answers the first result request.
sim::FirmwareConfig Hanging() {
  sim::FirmwareConfig config = ModelConfig("kd4411r");
  sim::Fault fault;
  fault.opcode = 0xE6;
  fault.sub = 0x03;
  fault.occurrence = 1;
  fault.action = sim::FaultAction::Timeout;
  config.faults.push_back(fault);
  return config;
}

class UsbDeviceTest : public ::testing::Test {
 protected:
  void Start(sim::UsbBridge bridge = {}, sim::FirmwareConfig config = ModelConfig("kd4411r")) {
    probe = std::make_unique<DriveProbe>(std::move(config));
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    host = fds[0];
    server = fds[1];
    UsbStorageDevice::Hooks hooks;
    hooks.drive = [this](sim::DriveRequest& request) {
      request.now = probe->now;
      opcodes.push_back(request.cdb[0]);
      const sim::DriveAnswer answer = probe->Drive().Execute(request);
      probe->now += answer.seconds;
      return answer;
    };
    hooks.resetDrive = [this] { ++driveResets; };
    hooks.now = [this] { return clock.load(); };
    device = std::make_unique<UsbStorageDevice>(bridge, kernel_drive::UsbIdentity{}, hooks);
    connection = std::make_unique<UsbipConnection>(server, *device, kDevid, nullptr);
    runner = std::thread([this] { ended = connection->Run([this] { return stop.load(); }, 20); });
  }

  ~UsbDeviceTest() override { Stop(); }

  // Ends the device's side and closes both ends, for a fresh Start.
  void Stop() {
    stop = true;
    if (runner.joinable()) runner.join();
    stop = false;
    if (host >= 0) ::close(host);
    if (server >= 0) ::close(server);
    host = server = -1;
  }

  // Ends the connection from the host's side and waits for the device's end of it.
  UsbipConnection::Ended Close() {
    ::shutdown(host, SHUT_WR);
    runner.join();
    return ended;
  }

  std::uint32_t Submit(std::uint8_t ep, bool in, std::uint32_t length,
                       const std::vector<std::uint8_t>& out = {},
                       const std::array<std::uint8_t, 8>& setup = {}) {
    usbip::Header h;
    h.command = usbip::kCmdSubmit;
    h.seqnum = ++seqnum;
    h.devid = kDevid;
    h.direction = in ? usbip::kDirIn : usbip::kDirOut;
    h.ep = ep;
    h.transferBufferLength = length;
    h.numberOfPackets = usbip::kNotIso;
    h.setup = setup;
    SendRaw(h, out);
    return h.seqnum;
  }

  void SendRaw(const usbip::Header& h, const std::vector<std::uint8_t>& out = {}) {
    const usbip::HeaderBytes bytes = usbip::Encode(h);
    std::vector<std::uint8_t> message(bytes.begin(), bytes.end());
    message.insert(message.end(), out.begin(), out.end());
    ASSERT_EQ(::send(host, message.data(), message.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(message.size()));
  }

  // The next reply, or none within the time.
  std::optional<Ret> Receive(int ms = 2000) {
    pollfd p{host, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return std::nullopt;
    usbip::HeaderBytes bytes;
    if (::recv(host, bytes.data(), bytes.size(), MSG_WAITALL) != 48) return std::nullopt;
    Ret ret;
    ret.header = usbip::Parse(bytes);
    if (ret.header.command == usbip::kRetSubmit && ret.Actual() > 0 && ret.Actual() <= (1u << 20)) {
      ret.data.resize(ret.Actual());
      // Only IN transfers carry data back; the test knows which it sent.
      if (expectInData) ::recv(host, ret.data.data(), ret.data.size(), MSG_WAITALL);
      if (!expectInData) ret.data.clear();
    }
    return ret;
  }

  Ret Transfer(std::uint8_t ep, bool in, std::uint32_t length,
               const std::vector<std::uint8_t>& out = {},
               const std::array<std::uint8_t, 8>& setup = {}) {
    const std::uint32_t sent = Submit(ep, in, length, out, setup);
    expectInData = in;
    std::optional<Ret> ret = Receive();
    if (!ret) {
      ADD_FAILURE() << "no reply to seqnum " << sent;
      return {};
    }
    EXPECT_EQ(ret->header.seqnum, sent);
    return *ret;
  }

  Ret Control(std::array<std::uint8_t, 8> setup, const std::vector<std::uint8_t>& out = {}) {
    const bool in = (setup[0] & 0x80) != 0;
    const std::uint32_t length = setup[6] | (setup[7] << 8);
    return Transfer(0, in, length, out, setup);
  }

  Ret ClearHalt(std::uint8_t endpointAddress) {
    return Control({0x02, 0x01, 0, 0, endpointAddress, 0, 0, 0});
  }

  static std::vector<std::uint8_t> Cbw(std::uint32_t tag, std::uint32_t length, bool in,
                                       std::initializer_list<std::uint8_t> cdb) {
    std::vector<std::uint8_t> b = {0x55, 0x53, 0x42, 0x43};
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(tag >> (8 * i)));
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    b.push_back(in ? 0x80 : 0x00);
    b.push_back(0);  // LUN
    b.push_back(12);
    std::vector<std::uint8_t> block(16, 0);
    std::copy(cdb.begin(), cdb.end(), block.begin());
    b.insert(b.end(), block.begin(), block.end());
    return b;
  }

  Exchange Command(std::initializer_list<std::uint8_t> cdb, bool in, std::uint32_t length,
                   const std::vector<std::uint8_t>& out = {}) {
    Exchange x;
    const std::uint32_t tag = ++tags;
    x.cbw = Transfer(kOut, false, 31, Cbw(tag, length, in, cdb));
    if (length > 0) {
      x.data = Transfer(in ? kIn : kOut, in, length, out);
      if (x.data->Status() == usbip::kStatusStall) {
        x.dataStalled = true;
        EXPECT_EQ(ClearHalt(in ? 0x82 : 0x01).Status(), 0);
      }
    }
    x.csw = ParseCsw(Transfer(kIn, true, 13));
    EXPECT_EQ(x.csw.tag, tag);
    return x;
  }

  static std::vector<std::uint8_t> Request(int test) {
    std::vector<std::uint8_t> packet = {0x00, 0x0A, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
    packet[4 + static_cast<std::size_t>(test)] = 1;
    return packet;
  }

  // The sense that usb-storage fetches after a failed command.
  std::array<int, 3> Sense() {
    const Exchange x = Command({0x03, 0, 0, 0, 18, 0}, true, 18);
    if (!x.data || x.data->data.size() < 14) return {-1, -1, -1};
    return {x.data->data[2] & 0x0F, x.data->data[12], x.data->data[13]};
  }

  std::unique_ptr<DriveProbe> probe;
  std::vector<std::uint8_t> opcodes;  // what reached the drive
  int driveResets = 0;
  std::atomic<double> clock{0.0};
  std::atomic<bool> stop{false};
  int host = -1;
  int server = -1;
  std::uint32_t seqnum = 0;
  std::uint32_t tags = 0x100;
  bool expectInData = false;
  std::unique_ptr<UsbStorageDevice> device;
  std::unique_ptr<UsbipConnection> connection;
  std::thread runner;
  UsbipConnection::Ended ended = UsbipConnection::Ended::Failed;
};

TEST_F(UsbDeviceTest, EnumeratesAsAHighSpeedBulkOnlyMassStorageDevice) {
  Start();
  const Ret device = Control({0x80, 0x06, 0x00, 0x01, 0, 0, 64, 0});
  ASSERT_EQ(device.data.size(), 18u);
  EXPECT_EQ(device.data[1], 1);
  EXPECT_EQ(device.data[2] | (device.data[3] << 8), 0x0200);
  EXPECT_EQ(device.data[7], 64);

  // The configuration's first 9 bytes tell its whole length; asked for that, all of it comes.
  const Ret head = Control({0x80, 0x06, 0x00, 0x02, 0, 0, 9, 0});
  ASSERT_EQ(head.data.size(), 9u);
  const int total = head.data[2] | (head.data[3] << 8);
  const Ret config = Control({0x80, 0x06, 0x00, 0x02, 0, 0, static_cast<std::uint8_t>(total), 0});
  ASSERT_EQ(config.data.size(), static_cast<std::size_t>(total));
  EXPECT_EQ(std::vector<std::uint8_t>(config.data.begin() + 9, config.data.begin() + 18),
            (std::vector<std::uint8_t>{9, 4, 0, 0, 2, 0x08, 0x06, 0x50, 0}));
  EXPECT_EQ(config.data[20], 0x82);  // bulk-in, 512-byte packets
  EXPECT_EQ(config.data[22] | (config.data[23] << 8), 512);
  EXPECT_EQ(config.data[27], 0x01);  // bulk-out

  EXPECT_EQ(Control({0x80, 0x06, 0x00, 0x06, 0, 0, 10, 0}).data.size(), 10u);  // qualifier
  const Ret serial = Control({0x80, 0x06, 0x03, 0x03, 0x09, 0x04, 255, 0});
  EXPECT_EQ(serial.data.size(), 2u + 2 * 12);
  EXPECT_EQ(Control({0x00, 0x09, 1, 0, 0, 0, 0, 0}).Status(), 0);  // SET_CONFIGURATION 1
  EXPECT_EQ(Control({0x80, 0x08, 0, 0, 0, 0, 1, 0}).data, std::vector<std::uint8_t>{1});
  EXPECT_EQ(Control({0xA1, 0xFE, 0, 0, 0, 0, 1, 0}).data, std::vector<std::uint8_t>{0});  // LUN 0
  // What the device does not know, it stalls.
  EXPECT_EQ(Control({0xC0, 0x01, 0, 0, 0, 0, 4, 0}).Status(), usbip::kStatusStall);
  EXPECT_EQ(Control({0x80, 0x06, 0x00, 0x0F, 0, 0, 5, 0}).Status(), usbip::kStatusStall);
  EXPECT_EQ(Control({0x00, 0x09, 7, 0, 0, 0, 0, 0}).Status(), usbip::kStatusStall);
  // A request for data on a transfer that carries none back.
  const Ret outward =
      Transfer(0, false, 18, std::vector<std::uint8_t>(18), {0x80, 0x06, 0x00, 0x01, 0, 0, 18, 0});
  EXPECT_EQ(outward.Status(), usbip::kStatusStall);
  EXPECT_EQ(outward.Actual(), 0u);
}

TEST_F(UsbDeviceTest, CarriesCommandsWithTheirDataAndResidue) {
  Start();
  const Exchange inquiry = Command({0x12, 0, 0, 0, 36, 0}, true, 36);
  EXPECT_EQ(inquiry.cbw.Actual(), 31u);
  ASSERT_TRUE(inquiry.data);
  ASSERT_EQ(inquiry.data->data.size(), 36u);
  EXPECT_EQ(std::string(inquiry.data->data.begin() + 8, inquiry.data->data.end() - 4),
            "KALDOR  CD-RW  KD4411R  ");
  EXPECT_EQ(inquiry.csw.signature, 0x53425355u);
  EXPECT_EQ(inquiry.csw.status, 0);
  EXPECT_EQ(inquiry.csw.residue, 0u);

  // A feature list shorter than the room given ends the data phase short, and the CSW counts
  // what was not sent.
  const Exchange features = Command({0x46, 0, 0, 0, 0, 0, 0, 0x10, 0x00}, true, 4096);
  ASSERT_TRUE(features.data);
  const std::size_t sent = features.data->data.size();
  EXPECT_GT(sent, 8u);
  EXPECT_LT(sent, 4096u);
  EXPECT_EQ(features.csw.residue, 4096u - sent);

  // The request's packet is a transfer of its own after the CBW, reported as taken whole.
  const Exchange request = Command({0xE6, 0x02, 0, 0, 0, 0, 0, 0, 0x0C}, false, 12, Request(1));
  ASSERT_TRUE(request.data);
  EXPECT_EQ(request.data->Actual(), 12u);
  EXPECT_EQ(request.csw.status, 0);
  const Exchange result = Command({0xE6, 0x03}, true, 12);
  ASSERT_TRUE(result.data);
  ASSERT_EQ(result.data->data.size(), 12u);
  EXPECT_EQ(result.data->data[5], 1);  // Memory passed

  // A command that fails sends no data: the bulk-in pipe stalls, the CSW says failed with the
  // whole length as residue, and the drive's sense follows on REQUEST SENSE. The bridge passes a
  // 6-byte MODE SENSE as it is, and the ATAPI drive refuses it.
  const Exchange refused = Command({0x1A, 0, 0x2A, 0, 36, 0}, true, 36);
  EXPECT_TRUE(refused.dataStalled);
  EXPECT_EQ(refused.csw.status, 1);
  EXPECT_EQ(refused.csw.residue, 36u);
  EXPECT_EQ(Sense(), (std::array<int, 3>{0x05, 0x20, 0x00}));
  EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), 0x03), 1);
}

TEST_F(UsbDeviceTest, BridgeThatRefusesVendorCommandsAnswersForTheDrive) {
  for (const sim::VendorCommands refusal :
       {sim::VendorCommands::Refuse, sim::VendorCommands::Stall}) {
    SCOPED_TRACE(refusal == sim::VendorCommands::Refuse ? "refuse" : "stall");
    Stop();
    sim::UsbBridge bridge;
    bridge.vendorCommands = refusal;
    Start(bridge);
    opcodes.clear();
    const Exchange request = Command({0xE6, 0x02, 0, 0, 0, 0, 0, 0, 0x0C}, false, 12, Request(0));
    ASSERT_TRUE(request.data);
    // One takes the packet and drops it; the other stalls the data phase.
    EXPECT_EQ(request.dataStalled, refusal == sim::VendorCommands::Stall);
    EXPECT_EQ(request.data->Actual(), refusal == sim::VendorCommands::Stall ? 0u : 12u);
    EXPECT_EQ(request.csw.status, 1);
    EXPECT_EQ(request.csw.residue, 12u);
    EXPECT_EQ(Sense(), (std::array<int, 3>{0x05, 0x20, 0x00}));
    // The drive never saw the vendor command, nor the REQUEST SENSE the bridge answered.
    EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), 0xE6), 0);
    EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), 0x03), 0);
    // Standard commands pass.
    EXPECT_EQ(Command({0x12, 0, 0, 0, 36, 0}, true, 36).csw.status, 0);
  }
}

TEST_F(UsbDeviceTest, ACbwItCannotTakeHaltsBothPipesUntilResetRecovery) {
  Start();
  std::vector<std::uint8_t> bad = Cbw(1, 0, false, {0x00});
  bad[0] = 0x00;  // no signature
  EXPECT_EQ(Transfer(kOut, false, 31, bad).Actual(), 31u);
  EXPECT_EQ(Transfer(kIn, true, 13).Status(), usbip::kStatusStall);
  // Clearing the halt alone does not bring it back.
  EXPECT_EQ(ClearHalt(0x82).Status(), 0);
  EXPECT_EQ(Transfer(kIn, true, 13).Status(), usbip::kStatusStall);
  EXPECT_EQ(Transfer(kOut, false, 31, Cbw(2, 0, false, {0x00})).Status(), usbip::kStatusStall);
  // Reset recovery: the class reset, then both halts cleared.
  EXPECT_EQ(Control({0x21, 0xFF, 0, 0, 0, 0, 0, 0}).Status(), 0);
  EXPECT_EQ(ClearHalt(0x82).Status(), 0);
  EXPECT_EQ(ClearHalt(0x01).Status(), 0);
  EXPECT_EQ(Command({0x12, 0, 0, 0, 36, 0}, true, 36).csw.status, 0);
  EXPECT_EQ(driveResets, 0);  // nothing was in hand
}

TEST_F(UsbDeviceTest, DirectionsThatDisagreeAreAPhaseError) {
  Start();
  // The request's packet asked for as data in: the device stalls and reports a phase error.
  const Exchange wrong = Command({0xE6, 0x02, 0, 0, 0, 0, 0, 0, 0x0C}, true, 12);
  EXPECT_TRUE(wrong.dataStalled);
  EXPECT_EQ(wrong.csw.status, 2);
  // Data sent to INQUIRY, which takes none.
  const Exchange sent = Command({0x12, 0, 0, 0, 36, 0}, false, 36, std::vector<std::uint8_t>(36));
  EXPECT_TRUE(sent.dataStalled);
  EXPECT_EQ(sent.csw.status, 2);
  EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), 0xE6), 0);
}

TEST_F(UsbDeviceTest, AWaitingBridgeHoldsAHungCommandUntilTheHostTakesItBackAndResets) {
  Start({}, Hanging());
  EXPECT_EQ(Transfer(kOut, false, 31, Cbw(7, 12, true, {0xE6, 0x03})).Actual(), 31u);
  const std::uint32_t held = Submit(kIn, true, 12);
  expectInData = true;
  EXPECT_FALSE(Receive(300));
  // The host gives up on it: the unlink takes it back, and it is never answered.
  usbip::Header unlink;
  unlink.command = usbip::kCmdUnlink;
  unlink.seqnum = ++seqnum;
  unlink.devid = kDevid;
  unlink.transferFlags = held;
  SendRaw(unlink);
  const std::optional<Ret> back = Receive();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->header.command, usbip::kRetUnlink);
  EXPECT_EQ(back->header.seqnum, unlink.seqnum);
  EXPECT_EQ(back->Status(), usbip::kStatusUnlinked);
  EXPECT_FALSE(Receive(300));
  // An unlink of what was given back already is answered with 0, and takes nothing.
  unlink.seqnum = ++seqnum;
  unlink.transferFlags = 1;
  SendRaw(unlink);
  const std::optional<Ret> late = Receive();
  ASSERT_TRUE(late);
  EXPECT_EQ(late->header.command, usbip::kRetUnlink);
  EXPECT_EQ(late->Status(), 0);
  // Its reset resets the drive behind, and the bridge takes commands again.
  EXPECT_EQ(Control({0x21, 0xFF, 0, 0, 0, 0, 0, 0}).Status(), 0);
  EXPECT_EQ(driveResets, 1);
  EXPECT_EQ(Command({0x12, 0, 0, 0, 36, 0}, true, 36).csw.status, 0);
}

TEST_F(UsbDeviceTest, AStallingBridgeStallsAHungCommandAfterItsOwnTimeOut) {
  sim::UsbBridge bridge;
  bridge.hang = sim::HangHandling::Stall;
  bridge.hangSeconds = 5.0;
  Start(bridge, Hanging());
  EXPECT_EQ(Transfer(kOut, false, 31, Cbw(7, 12, true, {0xE6, 0x03})).Actual(), 31u);
  Submit(kIn, true, 12);
  expectInData = true;
  clock = 4.0;
  EXPECT_FALSE(Receive(300));
  clock = 5.5;
  std::optional<Ret> stalled = Receive();
  ASSERT_TRUE(stalled);
  EXPECT_EQ(stalled->Status(), usbip::kStatusStall);
  // usb-storage clears the halt and reads the CSW again: stalled again, so it resets the port,
  // which this device sees as its configuration set anew.
  EXPECT_EQ(ClearHalt(0x82).Status(), 0);
  EXPECT_EQ(Transfer(kIn, true, 13).Status(), usbip::kStatusStall);
  EXPECT_EQ(Control({0x00, 0x09, 1, 0, 0, 0, 0, 0}).Status(), 0);
  EXPECT_EQ(driveResets, 1);
  EXPECT_EQ(Command({0x12, 0, 0, 0, 36, 0}, true, 36).csw.status, 0);
}

TEST_F(UsbDeviceTest, TheBridgesScriptUnplugsItAtACommand) {
  sim::UsbBridge bridge;
  sim::Fault at;
  at.opcode = 0xE6;
  at.sub = 0x02;
  at.occurrence = 2;
  bridge.unplugAt = at;
  Start(bridge);
  EXPECT_EQ(Command({0xE6, 0x02, 0, 0, 0, 0, 0, 0, 0x0C}, false, 12, Request(1)).csw.status, 0);
  Submit(kOut, false, 31, Cbw(9, 12, false, {0xE6, 0x02, 0, 0, 0, 0, 0, 0, 0x0C}));
  EXPECT_FALSE(Receive(300));  // the CBW is never answered
  runner.join();
  EXPECT_EQ(ended, UsbipConnection::Ended::Unplugged);
  EXPECT_TRUE(device->Unplugged());
}

TEST_F(UsbDeviceTest, InputThatIsNotUsbipEndsTheConnection) {
  struct Case {
    const char* what;
    void (*spoil)(usbip::Header&);
  };
  const Case cases[] = {
      {"another device's id", [](usbip::Header& h) { h.devid = 0x10003; }},
      {"an endpoint the device lacks", [](usbip::Header& h) { h.ep = 3; }},
      {"bulk-in sent as OUT", [](usbip::Header& h) { h.direction = usbip::kDirOut; }},
      {"an isochronous transfer", [](usbip::Header& h) { h.numberOfPackets = 8; }},
      {"a transfer past the limit", [](usbip::Header& h) { h.transferBufferLength = 1u << 30; }},
      {"a reply sent to the device", [](usbip::Header& h) { h.command = usbip::kRetSubmit; }},
      {"seqnum 0", [](usbip::Header& h) { h.seqnum = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stop();
    Start();
    usbip::Header h;
    h.command = usbip::kCmdSubmit;
    h.seqnum = ++seqnum;
    h.devid = kDevid;
    h.direction = usbip::kDirIn;
    h.ep = kIn;
    h.transferBufferLength = 13;
    h.numberOfPackets = usbip::kNotIso;
    c.spoil(h);
    SendRaw(h);
    runner.join();
    EXPECT_EQ(ended, UsbipConnection::Ended::Malformed);
  }
  // A seqnum still held cannot be used again.
  Stop();
  Start();
  const std::uint32_t held = Submit(kIn, true, 13);
  usbip::Header again;
  again.command = usbip::kCmdSubmit;
  again.seqnum = held;
  again.devid = kDevid;
  again.direction = usbip::kDirIn;
  again.ep = kIn;
  again.transferBufferLength = 13;
  again.numberOfPackets = usbip::kNotIso;
  SendRaw(again);
  runner.join();
  EXPECT_EQ(ended, UsbipConnection::Ended::Malformed);
}

}  // namespace
}  // namespace zelta::testing

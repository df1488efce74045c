// Bulk-Only Transport on the bridge's bulk endpoints: the CBW, the data phase as transfers of its
// own, the CSW with the residue. Where the host's expectation and the command disagree, the
// device acts as the transport's thirteen cases say: it stalls a data phase it will not carry
// out, and reports a phase error when the directions differ.

#include <algorithm>
#include <cstdio>
#include <utility>

#include "usb_storage_device.h"
#include "usbip_wire.h"

namespace zelta::kernel_drive {

namespace {

constexpr std::uint32_t kCbwSignature = 0x43425355;  // "USBC"
constexpr std::uint32_t kCswSignature = 0x53425355;  // "USBS"
constexpr std::uint32_t kCbwLength = 31;
constexpr std::uint32_t kCswLength = 13;
constexpr std::uint8_t kPassed = 0;
constexpr std::uint8_t kFailed = 1;
constexpr std::uint8_t kPhaseError = 2;
constexpr std::uint8_t kRequestSense = 0x03;

// Reads low byte first. The casts before the shifts keep the top byte out of a signed int's sign
// bit. The caller has to know that four bytes follow `at`; TakeCbw checks the size before its
// first call.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
         (std::uint32_t{b[at + 3]} << 24);
}

// Appends the low byte first, so kCswSignature 0x53425355 goes out as 55 53 42 53, which reads
// "USBS" on the wire.
void PutLe32(std::vector<std::uint8_t>& b, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

UrbDone Done(const Urb& urb, std::int32_t status, std::uint32_t actual) {
  UrbDone done;
  done.seqnum = urb.seqnum;
  done.status = status;
  done.actualLength = actual;
  return done;
}

}  // namespace

UsbStorageDevice::UsbStorageDevice(sim::UsbBridge bridge, UsbIdentity identity, Hooks hooks)
    : bridge_(bridge), identity_(std::move(identity)), hooks_(std::move(hooks)) {
  // The bridge model decides the subclass, whatever the identity passed in says.
  identity_.subclass = bridge_.subclass;
}

void UsbStorageDevice::Log(const std::string& line) const {
  if (hooks_.log) hooks_.log("USB " + line);
}

// Bulk transfers are only queued here, by direction. Pump gives them back once the phase wants
// them, which may be during a later call, so an empty `done` means waiting and not failure.
void UsbStorageDevice::Submit(Urb urb, std::vector<UrbDone>* done) {
  if (unplugged_) return;
  if (urb.endpoint == 0) {
    Control(urb, done);
    return;
  }
  (urb.in ? heldIn_ : heldOut_).push_back(std::move(urb));
  Pump(done);
}

// A transfer still held is removed and gets no completion of its own; this reply with
// kStatusUnlinked stands for it. If it is in neither queue, the status stays 0.
void UsbStorageDevice::Unlink(std::uint32_t seqnum, std::uint32_t target,
                              std::vector<UrbDone>* done) {
  if (unplugged_) return;
  UrbDone reply;
  reply.seqnum = seqnum;
  reply.unlinkReply = true;
  for (std::deque<Urb>* held : {&heldIn_, &heldOut_}) {
    auto it = std::find_if(held->begin(), held->end(),
                           [target](const Urb& urb) { return urb.seqnum == target; });
    if (it != held->end()) {
      held->erase(it);
      reply.status = usbip::kStatusUnlinked;
      Log("UNLINK " + std::to_string(target) + ": taken back");
    }
  }
  if (reply.status == 0) Log("UNLINK " + std::to_string(target) + ": already given back");
  done->push_back(reply);
}

// Only a hang that the bridge ends by a stall has a deadline. Once bulk-in is halted there is
// none, so Tick does not stall the same hang again while the halt lasts. With hungSince 100 and
// hangSeconds 30, the result is 130.
std::optional<double> UsbStorageDevice::Deadline() const {
  if (phase_ != Phase::Hung || bridge_.hang != sim::HangHandling::Stall || inHalted_) {
    return std::nullopt;
  }
  return command_.hungSince + bridge_.hangSeconds;
}

void UsbStorageDevice::Tick(std::vector<UrbDone>* done) {
  const std::optional<double> deadline = Deadline();
  if (!deadline || !hooks_.now || hooks_.now() < *deadline) return;
  // The bridge gives up on the drive: the host learns of it by a stall, and only a reset
  // brings the bridge back.
  inHalted_ = true;
  Log("STALL bulk-in: the drive has not answered for " + std::to_string(bridge_.hangSeconds) +
      " s");
  // The phase stays Hung: waiting bulk-in transfers are given back as stalled, but no new CBW is
  // taken.
  Pump(done);
}

// Transfers held from before are dropped without a completion. unplugCount_ is kept on purpose of
// the count: with occurrence 1, the same command sent again after the replug does not unplug the
// device a second time.
void UsbStorageDevice::Replug() {
  unplugged_ = false;
  configuration_ = 0;
  inHalted_ = outHalted_ = wedged_ = false;
  phase_ = Phase::Idle;
  command_ = Command{};
  heldIn_.clear();
  heldOut_.clear();
  bridgeSense_.reset();
  Log("PLUGGED in again");
  if (hooks_.resetDrive) hooks_.resetDrive();
}

// Counts each matching command, so it must be called once per CBW. Occurrence 0 unplugs at every
// match, 3 at the third match only.
bool UsbStorageDevice::UnplugsAt(const Command& command) {
  if (!bridge_.unplugAt || !bridge_.unplugAt->Matches(command.cdb[0], command.cdb[1])) {
    return false;
  }
  ++unplugCount_;
  return bridge_.unplugAt->occurrence == 0 || bridge_.unplugAt->occurrence == unplugCount_;
}

// Repeats until neither queue moves, because a step in one direction can open the other: a CBW
// taken from heldOut_ may set DataIn, and a bulk-in transfer already waiting can then go in the
// same call. The Urb is copied before pop_front, which destroys the original.
void UsbStorageDevice::Pump(std::vector<UrbDone>* done) {
  for (bool moved = true; moved && !unplugged_;) {
    moved = false;
    if (!heldOut_.empty()) {
      const Urb urb = heldOut_.front();
      // The halt is tested before the phase, so a halted endpoint stalls its transfers even in a
      // phase that would take them.
      if (outHalted_) {
        heldOut_.pop_front();
        done->push_back(Done(urb, usbip::kStatusStall, 0));
        moved = true;
      } else if (phase_ == Phase::Idle) {
        heldOut_.pop_front();
        moved = TakeCbw(urb, done);
      } else if (phase_ == Phase::DataOut) {
        heldOut_.pop_front();
        TakeData(urb, done);
        moved = true;
      }
    }
    if (!heldIn_.empty() && !unplugged_) {
      const Urb urb = heldIn_.front();
      // While the drive hangs, a waiting bridge holds the host's transfers.
      if (inHalted_) {
        heldIn_.pop_front();
        done->push_back(Done(urb, usbip::kStatusStall, 0));
        moved = true;
      } else if (phase_ == Phase::DataIn) {
        heldIn_.pop_front();
        SendData(urb, done);
        moved = true;
      } else if (phase_ == Phase::Status) {
        heldIn_.pop_front();
        SendCsw(urb, done);
        moved = true;
      }
    }
  }
}

bool UsbStorageDevice::TakeCbw(const Urb& urb, std::vector<UrbDone>* done) {
  const std::vector<std::uint8_t>& b = urb.out;
  // The size is tested before any byte is read. The last two tests accept LUN 0 only and a CDB of
  // 1 to 16 bytes, which keeps the copy below inside the 16-byte array.
  const bool valid = urb.length == kCbwLength && b.size() == kCbwLength &&
                     Le32(b, 0) == kCbwSignature && (b[13] & 0x0F) == 0 && b[14] >= 1 &&
                     b[14] <= 16;
  if (!valid) {
    // Not a CBW this device can take: both endpoints stay halted until the host resets it.
    done->push_back(Done(urb, usbip::kStatusOk, urb.length));
    inHalted_ = outHalted_ = wedged_ = true;
    Log("CBW not valid (" + std::to_string(urb.length) + " bytes): both endpoints halted");
    return true;
  }
  Command c;
  c.tag = Le32(b, 4);
  c.expected = Le32(b, 8);
  // With an expected length of 0 the direction bit has no meaning, so it is not looked at.
  c.wants = c.expected == 0       ? HostWants::None
            : (b[12] & 0x80) != 0 ? HostWants::In
                                  : HostWants::Out;
  c.cdbLength = b[14];
  std::copy_n(b.begin() + 15, c.cdbLength, c.cdb.begin());
  // Comes before the CBW is given back: the host gets no completion for the command at which the
  // device vanishes.
  if (UnplugsAt(c)) {
    unplugged_ = true;
    char text[48];
    std::snprintf(text, sizeof text, "UNPLUGGED at a command %02X %02X", c.cdb[0], c.cdb[1]);
    Log(text);
    return false;
  }
  done->push_back(Done(urb, usbip::kStatusOk, kCbwLength));
  command_ = c;
  // The held sense lasts for one command. Whatever comes next takes it out, so a REQUEST SENSE
  // sent after some other command goes on to the drive.
  const std::optional<std::array<std::uint8_t, 3>> heldSense = std::exchange(bridgeSense_, {});

  if (c.cdb[0] == kRequestSense && heldSense) {
    // The sense of the bridge's own refusal is the bridge's to give.
    std::vector<std::uint8_t> sense(18, 0);
    // Fixed-format sense: key in byte 2, ASC and ASCQ in bytes 12 and 13, and 10 more bytes after
    // the first 8.
    sense[0] = 0x70;
    sense[2] = (*heldSense)[0];
    sense[7] = 10;
    sense[12] = (*heldSense)[1];
    sense[13] = (*heldSense)[2];
    // The shortest limit wins: with 8 in the CDB and 96 expected, 8 bytes go out and SendData
    // reports a residue of 88.
    sense.resize(std::min<std::size_t>({sense.size(), c.cdb[4], c.expected}));
    command_.data = std::move(sense);
    command_.status = kPassed;
    phase_ = c.wants == HostWants::In ? Phase::DataIn : Phase::Status;
    return true;
  }
  if (bridge_.Refuses(c.cdb[0])) {
    bridgeSense_ = std::array<std::uint8_t, 3>{0x05, 0x20, 0x00};
    char text[64];
    std::snprintf(text, sizeof text, "REFUSED %02X %02X by the bridge: sense 5/20/00", c.cdb[0],
                  c.cdb[1]);
    Log(text);
    command_.status = kFailed;
    // Either the data is taken to its end and then failed, or bulk-out halts at once. Both ways
    // the CSW's residue is the whole expected length.
    if (c.wants == HostWants::Out && bridge_.vendorCommands == sim::VendorCommands::Refuse) {
      command_.discard = true;  // taken and dropped
      phase_ = Phase::DataOut;
    } else if (c.wants == HostWants::Out) {
      outHalted_ = true;
      Finish(kFailed, c.expected);
    } else {
      // For a read, command_.data is empty here, so SendData stalls the data phase and the CSW
      // then carries kFailed.
      phase_ = c.wants == HostWants::In ? Phase::DataIn : Phase::Status;
    }
    return true;
  }
  const bool commandSends = SendsData(c.cdb);
  if (c.wants == HostWants::In && commandSends) {
    Log("CBW asks for data in for a command that sends data: phase error");
    command_.status = kPhaseError;
    phase_ = Phase::DataIn;  // nothing to send: the data phase stalls
    return true;
  }
  if (c.wants == HostWants::Out && !commandSends) {
    Log("CBW sends data to a command that takes none: phase error");
    outHalted_ = true;
    Finish(kPhaseError, c.expected);
    return true;
  }
  // A command that sends data runs only when TakeData has all of it; the others run now.
  if (c.wants == HostWants::Out) {
    phase_ = Phase::DataOut;
  } else {
    Execute();
  }
  return true;
}

void UsbStorageDevice::TakeData(const Urb& urb, std::vector<UrbDone>* done) {
  // Counts over several transfers: with 4096 expected and 4000 taken, a transfer of 512 bytes
  // gives only 96 and completes the data.
  const std::uint32_t room = command_.expected - command_.moved;
  const auto n =
      static_cast<std::uint32_t>(std::min<std::size_t>({urb.length, urb.out.size(), room}));
  if (!command_.discard) {
    command_.data.insert(command_.data.end(), urb.out.begin(), urb.out.begin() + n);
  }
  command_.moved += n;
  // The bytes taken, never more: a host told of more than the device took resets it.
  done->push_back(Done(urb, usbip::kStatusOk, n));
  if (command_.moved < command_.expected) return;
  if (command_.discard) {
    Finish(kFailed, command_.expected);
  } else {
    Execute();
  }
}

void UsbStorageDevice::Execute() {
  sim::DriveRequest request;
  request.cdb = command_.cdb;
  request.cdbLength = command_.cdbLength;
  request.direction = command_.wants == HostWants::In    ? sim::Direction::In
                      : command_.wants == HostWants::Out ? sim::Direction::Out
                                                         : sim::Direction::None;
  // The buffer has the full expected size, so the drive's limit is the host's. Execute cuts it to
  // what was transferred afterwards.
  if (command_.wants == HostWants::In) command_.data.assign(command_.expected, 0);
  request.data = command_.data.empty() ? nullptr : command_.data.data();
  request.length = static_cast<std::uint32_t>(command_.data.size());
  const sim::DriveAnswer answer = hooks_.drive(request);
  // A lost command is treated as a hang. No CSW is prepared, so bulk-in transfers wait until a
  // stall or a reset.
  if (answer.hang || !answer.carriedOut) {
    phase_ = Phase::Hung;
    command_.hungSince = hooks_.now ? hooks_.now() : 0.0;
    Log(std::string("HANG tag ") + std::to_string(command_.tag) + ": the bridge " +
        (bridge_.hang == sim::HangHandling::Stall
             ? "stalls after " + std::to_string(bridge_.hangSeconds) + " s"
             : "waits for the host's reset"));
    return;
  }
  const std::uint8_t status = answer.IsGood() ? kPassed : kFailed;
  if (command_.wants == HostWants::In) {
    // The status is kept for the CSW, which follows the data. A failed read that transferred
    // nothing leaves the buffer empty, and SendData then stalls.
    command_.data.resize(std::min<std::uint32_t>(answer.transferred, command_.expected));
    command_.moved = 0;
    command_.status = status;
    phase_ = Phase::DataIn;
    return;
  }
  // Only a failed data-out command leaves a residue here: 2048 expected and 512 transferred give
  // 1536.
  std::uint32_t residue = 0;
  if (command_.wants == HostWants::Out && status != kPassed) {
    residue = command_.expected - std::min(answer.transferred, command_.expected);
  }
  Finish(status, residue);
}

// Sends nothing itself: the CSW goes out when Pump finds a bulk-in transfer and the pipe is not
// halted.
void UsbStorageDevice::Finish(std::uint8_t status, std::uint32_t residue) {
  command_.status = status;
  command_.residue = residue;
  phase_ = Phase::Status;
}

void UsbStorageDevice::SendData(const Urb& urb, std::vector<UrbDone>* done) {
  if (command_.data.empty()) {
    // Nothing to send where the host expects data: the device stalls the bulk-in pipe.
    inHalted_ = true;
    done->push_back(Done(urb, usbip::kStatusStall, 0));
    Finish(command_.status, command_.expected);
    return;
  }
  const std::size_t left = command_.data.size() - command_.moved;
  const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(left, urb.length));
  UrbDone result = Done(urb, usbip::kStatusOk, n);
  result.data.assign(command_.data.begin() + command_.moved,
                     command_.data.begin() + command_.moved + n);
  done->push_back(std::move(result));
  command_.moved += n;
  // A transfer the device ends short ends the data phase.
  if (command_.moved == command_.data.size() || n < urb.length) {
    Finish(command_.status, command_.expected - command_.moved);
  }
}

void UsbStorageDevice::SendCsw(const Urb& urb, std::vector<UrbDone>* done) {
  std::vector<std::uint8_t> csw;
  PutLe32(csw, kCswSignature);
  PutLe32(csw, command_.tag);
  PutLe32(csw, command_.residue);
  csw.push_back(command_.status);
  // A transfer too short for the 13 bytes gets the part that fits and an overflow status; the
  // command is over all the same.
  const auto n = std::min<std::uint32_t>(kCswLength, urb.length);
  UrbDone result = Done(urb, n < kCswLength ? usbip::kStatusOverflow : usbip::kStatusOk, n);
  result.data.assign(csw.begin(), csw.begin() + n);
  done->push_back(std::move(result));
  if (command_.status != kPassed || command_.residue != 0) {
    char text[80];
    std::snprintf(text, sizeof text, "CSW tag %u status %u residue %u", command_.tag,
                  command_.status, command_.residue);
    Log(text);
  }
  phase_ = Phase::Idle;
  command_ = Command{};
}

}  // namespace zelta::kernel_drive

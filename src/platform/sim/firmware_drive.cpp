/*
 * Carries out the host's commands against a simulated drive whose tray, disc, readiness and
 * pending attention change with the times the caller passes in. Execute is the way in: it applies
 * the configured faults, reports a pending unit attention or dispatches by opcode, then copies the
 * data out and remembers the sense. Handlers build their replies with Good, Check and Data and
 * share the drive's state without locking, so they rely on the public method that called them to
 * hold the mutex. Opening and closing the tray go through Eject and Load, which keep the readiness
 * time, the media event and the medium change in step.
 */
#include "platform/sim/firmware_drive.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/sim/cd_sector.h"
#include "platform/sim/firmware_codes.h"

namespace zelta::sim {

using namespace firmware;

namespace {

// Bit n of a class mask stands for class n, so 0x10 is class 4, the number GetEventStatus puts in
// its header.
constexpr std::uint8_t kMediaClass = 0x10;  // bits of the event classes in a class request
// Operational change, power management, media and device busy: the classes the Morphing, Power
// Management, Removable Medium and Core (device busy events) features promise.
constexpr std::uint8_t kSupportedEventClasses = 0x56;
// Zero in mediaEvent_ means that no event waits.
constexpr std::uint8_t kMediaEventNewMedia = 2;
constexpr std::uint8_t kMediaEventRemoval = 3;
constexpr std::uint8_t kPowerStatusActive = 1;

// Commands a pending unit attention lets through untouched (SPC: INQUIRY, REPORT LUNS; MMC: GET
// CONFIGURATION and GET EVENT STATUS NOTIFICATION, by which a host learns what happened).
bool PassesAttention(std::uint8_t opcode) {
  // REQUEST SENSE is missing here because ReportAttention exempts it by itself: that command
  // delivers the attention as data and clears it.
  return opcode == kOpInquiry || opcode == kOpReportLuns || opcode == kOpGetConfiguration ||
         opcode == kOpGetEventStatus;
}

}  // namespace

// The later initialisers read config_ and not the moved-from parameter, so config_ must be
// declared before those members in the class. Each fault rule gets one counter at the same index.
FirmwareDrive::FirmwareDrive(FirmwareConfig config)
    : config_(std::move(config)),
      disc_(config_.disc ? config_.disc : DiscImage::Blank()),
      faultCounts_(config_.faults.size(), 0),
      trayOpen_(config_.trayOpen),
      medium_(config_.medium) {
  BuildModePages();
}

// Starts the readiness clock again and replaces whatever attention was pending; a medium change
// still waiting is dropped, since the power-on attention covers it. With now at 10 and
// powerOnSeconds at 3, the drive becomes ready at 13.
void FirmwareDrive::PowerOn(double now) {
  std::lock_guard lock(mutex_);
  poweredOnAt_ = now;
  readyAt_ = now + config_.powerOnSeconds;
  pendingAttention_ = kAscPowerOn;
  mediumChange_.reset();
}

// The two vectors must grow together, as Execute uses one index for both. The lock also keeps
// push_back from moving the rules while Execute holds pointers to them.
void FirmwareDrive::AddFault(const Fault& fault) {
  std::lock_guard lock(mutex_);
  config_.faults.push_back(fault);
  faultCounts_.push_back(0);
}

bool FirmwareDrive::TrayOpen() const {
  std::lock_guard lock(mutex_);
  return trayOpen_;
}

bool FirmwareDrive::HasMedium() const {
  std::lock_guard lock(mutex_);
  return medium_;
}

// A locked tray ignores the button in both directions, so a host's PREVENT also stops an open tray
// from being closed by hand.
void FirmwareDrive::PressTrayButton(double now) {
  std::lock_guard lock(mutex_);
  if (locked_) return;
  if (trayOpen_) {
    Load(now, config_.loadSeconds, false);
  } else {
    Eject();
  }
}

std::array<int, kSelfTestCount> FirmwareDrive::SelfTestRuns() const {
  std::lock_guard lock(mutex_);
  return runs_;
}

// Returns a copy, which includes the rules that AddFault has appended since construction.
FirmwareConfig FirmwareDrive::Config() const {
  std::lock_guard lock(mutex_);
  return config_;
}

FirmwareDrive::Reply FirmwareDrive::Good() const {
  return Reply{DriveAnswer::Good(0, config_.commandSeconds), {}, 0};
}

FirmwareDrive::Reply FirmwareDrive::Check(std::uint8_t key, std::uint8_t asc,
                                          std::uint8_t ascq) const {
  return Reply{DriveAnswer::Check(key, asc, ascq, config_.commandSeconds), {}, 0};
}

// The data stay whole here and allocation travels beside them; Execute does the cutting, so length
// fields inside the data still tell the full size.
FirmwareDrive::Reply FirmwareDrive::Data(std::vector<std::uint8_t> data,
                                         std::uint32_t allocation) const {
  Reply reply = Good();
  reply.data = std::move(data);
  reply.allocation = allocation;
  return reply;
}

DriveAnswer FirmwareDrive::Execute(const DriveRequest& request) {
  std::lock_guard lock(mutex_);
  // Without an earlier PowerOn call, the first command counts as the moment of power-on.
  if (!poweredOnAt_) {
    poweredOnAt_ = request.now;
    readyAt_ = request.now + config_.powerOnSeconds;
    pendingAttention_ = kAscPowerOn;
  }
  // Must come before the attention is looked at, so that a disc which has become ready by now is
  // reported by this very command.
  EstablishAttention(request.now);
  const std::uint8_t opcode = request.cdb[0];
  const std::uint8_t sub = request.cdb[1];

  // Every rule counts the commands it matches, also those another rule has already spoilt.
  const Fault* spoiler = nullptr;
  std::vector<const Fault*> lies;
  for (std::size_t i = 0; i < config_.faults.size(); ++i) {
    const Fault& fault = config_.faults[i];
    if (!fault.Matches(opcode, sub)) continue;
    ++faultCounts_[i];
    // Occurrences count from 1 because the counter has just been raised: 3 spoils only the third
    // matching command, while 0 applies to every match.
    if (fault.occurrence != 0 && faultCounts_[i] != fault.occurrence) continue;
    if (fault.action == FaultAction::Lie) {
      lies.push_back(&fault);
    } else if (spoiler == nullptr) {
      // Only the first matching rule that is no lie decides the outcome, whereas lies add up.
      spoiler = &fault;
    }
  }

  Reply reply;
  // A spoilt command does not reach ReportAttention, so a pending attention stays for a later
  // command.
  if (spoiler != nullptr) {
    switch (spoiler->action) {
      case FaultAction::Transport:
        return DriveAnswer::TransportFailure();
      case FaultAction::Timeout:
        return DriveAnswer::Hang();
      default:
        reply = Check(spoiler->senseKey, spoiler->asc, spoiler->ascq);
        break;
    }
  } else if (std::optional<Reply> attention = ReportAttention(request)) {
    reply = std::move(*attention);
  } else {
    reply = Dispatch(request);
  }
  // A command that was not completed leaves the host's buffer and the remembered sense untouched.
  if (!reply.answer.carriedOut || reply.answer.hang) return reply.answer;

  // Lies alter the data of a successful command only; a check condition goes out as it is.
  if (!reply.answer.CheckCondition()) {
    for (const Fault* lie : lies) ApplyLie(*lie, sub, reply.data);
  }
  if (request.direction == Direction::In && request.data != nullptr && !reply.data.empty()) {
    // The smallest limit wins: 96 bytes of data, an allocation of 36 and a host buffer of 64
    // transfer 36.
    const std::size_t n =
        std::min<std::size_t>({reply.data.size(), reply.allocation, request.length});
    std::memcpy(request.data, reply.data.data(), n);
    reply.answer.transferred = static_cast<std::uint32_t>(n);
  }
  // A success wipes the old sense, so it cannot be taken for that of a later command. REQUEST
  // SENSE is left out because its handler clears the sense itself, and a spoilt one must not
  // overwrite what the host was asking for.
  if (opcode != kOpRequestSense) {
    lastSense_ =
        reply.answer.CheckCondition() ? reply.answer.sense : std::array<std::uint8_t, 18>{};
  }
  return reply.answer;
}

// A case that breaks out, because the model lacks the feature, ends in the same invalid opcode
// reply as an unknown command.
FirmwareDrive::Reply FirmwareDrive::Dispatch(const DriveRequest& request) {
  const auto& cdb = request.cdb;
  switch (cdb[0]) {
    case kOpTestUnitReady:
      return TestUnitReady(request);
    case kOpRequestSense:
      return RequestSense(request);
    case kOpInquiry:
      return Inquiry(request);
    case kOpStartStopUnit:
      return StartStopUnit(request);
    case kOpSendDiagnostic:
      return SendDiagnostic(request);
    case kOpPreventAllow:
      return PreventAllow(request);
    case kOpReadFormatCapacities:
      return ReadFormatCapacities(request);
    case kOpReadCapacity:
      return ReadCapacity(request);
    case kOpRead10:
      return Read(request, Be32(cdb, 2), Be16(cdb, 7));
    case kOpRead12:
      return Read(request, Be32(cdb, 2), Be32(cdb, 6));
    case kOpSeek10:
      return Seek(request);
    case kOpSynchronizeCache:
      // A writer's: nothing is ever waiting in its buffer to be written.
      if (config_.model.writeCaps != 0) return Good();
      break;
    case kOpReadSubChannel:
      return ReadSubChannel(request);
    case kOpReadToc:
      return ReadToc(request);
    case kOpPlayAudio10:
    case kOpPlayAudioMsf:
    case kOpPlayAudio12:
    case kOpPauseResume:
    case kOpStopPlayScan:
    case kOpScan:
      return AudioCommand(request);
    case kOpGetConfiguration:
      return GetConfiguration(request);
    case kOpGetEventStatus:
      return GetEventStatus(request);
    case kOpReadDiscInformation:
      return ReadDiscInformation(request);
    case kOpReadTrackInformation:
      return ReadTrackInformation(request);
    case kOpModeSelect10:
      return ModeSelect(request);
    case kOpModeSense10:
      return ModeSense(request);
    case kOpReadBufferCapacity:
      if (config_.model.writeCaps != 0) return ReadBufferCapacity(request);
      break;
    case kOpGetPerformance:
      return GetPerformance(request);
    case kOpSetStreaming:
      return SetStreaming(request);
    case kOpSetCdSpeed:
      return SetCdSpeed(request);
    case kOpMechanismStatus:
      return MechanismStatus(request);
    case kOpReadCd:
      return ReadCd(request, Be32(cdb, 2), Be24(cdb, 6));
    case kOpReadCdMsf: {
      std::uint32_t from = 0;
      std::uint32_t to = 0;
      // The end address is exclusive, so equal addresses ask for no sectors. Refusing an end
      // before the start keeps the unsigned subtraction below from wrapping to a huge count.
      if (!LbaOf({cdb[3], cdb[4], cdb[5]}, &from) || !LbaOf({cdb[6], cdb[7], cdb[8]}, &to) ||
          to < from) {
        return Check(kIllegalRequest, kAscInvalidFieldInCdb);
      }
      return ReadCd(request, from, to - from);
    }
    case kOpSelfTest:
      if (config_.model.selfTest) return SelfTest(request);
      break;
    default:
      break;
  }
  return Check(kIllegalRequest, kAscInvalidOpcode);
}

// ---- Unit attention ----------------------------------------------------------------------------

// A disc loaded is a medium change once it has become ready: the not-ready-to-ready transition.
void FirmwareDrive::EstablishAttention(double now) {
  // No timer runs: the change takes effect with the first command at or after the stored time. If
  // that is 15, a command at 14 sees nothing and one at 15 establishes the attention.
  if (!mediumChange_ || now < *mediumChange_) return;
  mediumChange_.reset();
  // A power-on attention still pending already tells that everything may have changed.
  if (pendingAttention_ == 0) pendingAttention_ = kAscMediumMayHaveChanged;
}

std::optional<FirmwareDrive::Reply> FirmwareDrive::ReportAttention(const DriveRequest& request) {
  const std::uint8_t opcode = request.cdb[0];
  if (config_.attentionReport != AttentionReport::Standard || pendingAttention_ == 0 ||
      PassesAttention(opcode) || opcode == kOpRequestSense) {
    return std::nullopt;
  }
  // Cleared as it is reported, so the host sees it once; the command that met it is not carried
  // out and has to be sent again.
  const std::uint8_t asc = pendingAttention_;
  pendingAttention_ = 0;
  return Check(kUnitAttention, asc);
}

// ---- Readiness and the tray --------------------------------------------------------------------

FirmwareDrive::Reply FirmwareDrive::TestUnitReady(const DriveRequest& request) {
  if (config_.attentionReport == AttentionReport::TestUnitReadyOnly) {
    // Spin-up is checked first so that the attention is not used up before the disc is ready. The
    // next TEST UNIT READY then gets the real state.
    if (!trayOpen_ && request.now < readyAt_) return Check(kNotReady, kAscBecomingReady, 0x01);
    if (pendingAttention_ != 0) {
      const std::uint8_t asc = pendingAttention_;
      pendingAttention_ = 0;
      return Check(kUnitAttention, asc);
    }
  }
  if (std::optional<Reply> notReady = MediumNotReady(request.now)) return *notReady;
  return Good();
}

FirmwareDrive::Reply FirmwareDrive::RequestSense(const DriveRequest& request) {
  std::vector<std::uint8_t> sense(lastSense_.begin(), lastSense_.end());
  if (lastSense_[0] == 0 && config_.attentionReport == AttentionReport::Standard &&
      pendingAttention_ != 0) {
    // No sense of a failed command waits: the unit attention is the sense, and is cleared.
    const DriveAnswer attention = DriveAnswer::Check(kUnitAttention, pendingAttention_);
    sense.assign(attention.sense.begin(), attention.sense.end());
    pendingAttention_ = 0;
  } else if (lastSense_[0] == 0) {
    // An empty sense still needs a valid fixed format: response code 0x70, and 10 further bytes
    // after the first 8, which makes 18.
    sense[0] = 0x70;
    sense[7] = 10;
  }
  // Sense is handed over once; asking again finds none.
  lastSense_ = {};
  return Data(std::move(sense), request.cdb[4]);
}

// The disc stays in the open tray, so medium_ is kept. Dropping the waiting change means that a
// disc ejected before it was ready raises no attention.
void FirmwareDrive::Eject() {
  trayOpen_ = true;
  mediumChange_.reset();
  if (medium_) mediaEvent_ = kMediaEventRemoval;
}

void FirmwareDrive::Load(double now, double seconds, bool bySelfTest) {
  trayOpen_ = false;
  // Closing an empty tray makes no event and leaves the readiness time alone.
  if (!medium_) return;
  // Loading and spin-up add up: from 100, with 2 and 3 seconds, the disc is ready at 105.
  readyAt_ = now + seconds + config_.spinUpSeconds;
  mediaEvent_ = kMediaEventNewMedia;
  if (bySelfTest && !config_.selfTestAttention) return;
  if (config_.attentionReport == AttentionReport::TestUnitReadyOnly) {
    // Can be set at once in this mode, because TestUnitReady holds it back until readyAt_; the
    // standard mode has to wait through mediumChange_.
    if (pendingAttention_ == 0) pendingAttention_ = kAscMediumMayHaveChanged;
  } else {
    mediumChange_ = readyAt_;
  }
}

FirmwareDrive::Reply FirmwareDrive::StartStopUnit(const DriveRequest& request) {
  const bool immed = (request.cdb[1] & 0x01) != 0;
  const std::uint8_t powerCondition = request.cdb[4] >> 4;
  const bool loadEject = (request.cdb[4] & 0x02) != 0;
  const bool start = (request.cdb[4] & 0x01) != 0;
  // Only the load/eject bit moves the tray: the low bits 2 eject and 3 load, while plain start and
  // stop succeed without effect.
  if (powerCondition != 0 || !loadEject) return Good();

  Reply reply = Good();
  if (!start) {
    // The lock is tested before the jam, so a locked drive refuses at once and does not spend
    // jamSeconds.
    if (locked_) return Check(kIllegalRequest, kAscLoadEjectFailed, 0x02);  // removal prevented
    if (config_.ejectJammed) {
      reply = Check(kHardwareError, kAscLoadEjectFailed);
      reply.answer.seconds = config_.jamSeconds;
      return reply;
    }
    if (trayOpen_) return reply;
    Eject();
    // The tray's state has already changed; the immediate bit only decides whether the host waits
    // for the movement.
    if (!immed) reply.answer.seconds = config_.ejectSeconds;
    return reply;
  }
  if (config_.loadJammed) {
    reply = Check(kHardwareError, kAscLoadEjectFailed);
    reply.answer.seconds = config_.jamSeconds;
    return reply;
  }
  if (!trayOpen_) return reply;
  // Readiness counts from the start of the command, so loadSeconds is included whether or not the
  // host waits for it.
  Load(request.now, config_.loadSeconds, false);
  if (!immed) reply.answer.seconds = config_.loadSeconds;
  return reply;
}

FirmwareDrive::Reply FirmwareDrive::PreventAllow(const DriveRequest& request) {
  locked_ = (request.cdb[4] & 0x01) != 0;
  return Good();
}

FirmwareDrive::Reply FirmwareDrive::GetEventStatus(const DriveRequest& request) {
  // Only polling is answered; a request for asynchronous notification is refused.
  if ((request.cdb[1] & 0x01) == 0) return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  const std::uint8_t wanted = request.cdb[4] & kSupportedEventClasses;
  const std::uint32_t allocation = Be16(request.cdb, 7);
  if (wanted == 0) {
    // None of the requested classes is supported: the header alone, No Event Available.
    return Data({0x00, 0x02, 0x80, kSupportedEventClasses}, allocation);
  }
  // The class with a pending event, else the lowest requested one with "no change". Only the
  // media class ever has events: the drive does not change its operation or power state by itself
  // and answers every command before the next, so it is never busy.
  const std::uint8_t reported = (wanted & kMediaClass) != 0 && mediaEvent_ != 0
                                    ? 4
                                    : static_cast<std::uint8_t>(std::countr_zero(wanted));
  // The length of 6 counts what follows its own two bytes. A request of 0x56 with nothing pending
  // reports class 1, its lowest bit, but class 4 if a disc was just ejected.
  std::vector<std::uint8_t> data{0x00, 0x06, reported, kSupportedEventClasses, 0, 0, 0, 0};
  if (reported == 2) {
    data[5] = kPowerStatusActive;
  } else if (reported == 4) {
    data[4] = mediaEvent_;
    // The disc counts as present only behind a closed tray, so an open one gives 0x01 even with a
    // disc in it.
    data[5] = static_cast<std::uint8_t>((trayOpen_ ? 0x01 : 0x00) |
                                        (!trayOpen_ && medium_ ? 0x02 : 0x00));
    // An event is told once; the next poll reports no change until the tray moves a disc again.
    mediaEvent_ = 0;
  }
  return Data(std::move(data), allocation);
}

FirmwareDrive::Reply FirmwareDrive::MechanismStatus(const DriveRequest& request) {
  // No changer: the header alone, with the door and the head's last address.
  std::vector<std::uint8_t> data(8, 0);
  data[1] = trayOpen_ ? 0x10 : 0x00;
  // The low 24 bits of the address, high byte first: 0x012345 becomes 01 23 45.
  data[2] = static_cast<std::uint8_t>(headAt_ >> 16);
  data[3] = static_cast<std::uint8_t>(headAt_ >> 8);
  data[4] = static_cast<std::uint8_t>(headAt_);
  return Data(std::move(data), Be16(request.cdb, 8));
}

// The standard self-test of SEND DIAGNOSTIC covers what the laser, memory, controller and flash
// tests cover.
FirmwareDrive::Reply FirmwareDrive::SendDiagnostic(const DriveRequest& request) {
  const std::uint8_t flags = request.cdb[1];
  const bool selfTest = (flags & 0x04) != 0;
  const std::uint16_t parameters = Be16(request.cdb, 3);
  // The top three bits, which select other kinds of self-test, must be zero, and the standard test
  // takes no parameter list.
  if ((flags >> 5) != 0 || (selfTest && parameters != 0)) {
    return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  }
  if (!selfTest) {
    // No diagnostic pages: only the empty list does nothing, successfully.
    return parameters == 0 ? Good() : Check(kIllegalRequest, kAscInvalidFieldInParameters);
  }
  double seconds = 0;
  bool passed = true;
  // All four tests add their time even after one has failed: 2, 1, 1 and 3 seconds take 7 either
  // way, and a single failure turns the result into 04/3E/03.
  for (int test = 0; test <= 3; ++test) {
    seconds += config_.testSeconds[static_cast<std::size_t>(test)];
    passed = passed && !config_.failing[static_cast<std::size_t>(test)];
  }
  Reply reply = passed ? Good() : Check(kHardwareError, kAscFailedSelfTest, 0x03);
  reply.answer.seconds = seconds;
  return reply;
}

}  // namespace zelta::sim

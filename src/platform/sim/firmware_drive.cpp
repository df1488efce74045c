#include "platform/sim/firmware_drive.h"

#include <algorithm>
#include <cstring>

namespace zelta::sim {

namespace {

// Sense data the firmware reports (key, ASC, ASCQ).
constexpr std::uint8_t kNotReady = 0x02;
constexpr std::uint8_t kHardwareError = 0x04;
constexpr std::uint8_t kIllegalRequest = 0x05;
constexpr std::uint8_t kUnitAttention = 0x06;
constexpr std::uint8_t kAscBecomingReady = 0x04;
constexpr std::uint8_t kAscInvalidOpcode = 0x20;
constexpr std::uint8_t kAscInvalidFieldInCdb = 0x24;
constexpr std::uint8_t kAscInvalidFieldInParameters = 0x26;
constexpr std::uint8_t kAscMediumMayHaveChanged = 0x28;
constexpr std::uint8_t kAscPowerOn = 0x29;
constexpr std::uint8_t kAscSequenceError = 0x2C;
constexpr std::uint8_t kAscSavingNotSupported = 0x39;
constexpr std::uint8_t kAscMediumNotPresent = 0x3A;
constexpr std::uint8_t kAscLoadEjectFailed = 0x53;
constexpr std::uint8_t kPeripheralCdDvd = 0x05;
constexpr std::uint8_t kSupportedVpdPages = 0x00;
constexpr std::uint8_t kUnitSerialVpdPage = 0x80;
constexpr std::uint16_t kSerialNumberFeature = 0x0108;

constexpr std::uint8_t kCapabilitiesPage = 0x2A;
constexpr std::uint8_t kAllPages = 0x3F;
constexpr std::uint8_t kMediaClass = 0x10;  // bit of the media class in the class request
constexpr std::uint8_t kMediaEventNewMedia = 2;
constexpr std::uint8_t kMediaEventRemoval = 3;

std::uint16_t Be16(const std::array<std::uint8_t, 16>& cdb, std::size_t at) {
  return static_cast<std::uint16_t>((cdb[at] << 8) | cdb[at + 1]);
}

void Put16(std::vector<std::uint8_t>& data, std::size_t at, std::uint32_t value) {
  data[at] = static_cast<std::uint8_t>(value >> 8);
  data[at + 1] = static_cast<std::uint8_t>(value);
}

void Put32(std::vector<std::uint8_t>& data, std::size_t at, std::uint32_t value) {
  Put16(data, at, value >> 16);
  Put16(data, at + 2, value & 0xFFFF);
}

struct Feature {
  std::uint16_t code = 0;
  std::uint8_t version = 0;
  bool persistent = false;
  bool current = false;
  std::vector<std::uint8_t> data;
};

}  // namespace

FirmwareDrive::FirmwareDrive(FirmwareConfig config)
    : config_(std::move(config)),
      faultCounts_(config_.faults.size(), 0),
      trayOpen_(config_.trayOpen),
      medium_(config_.medium) {}

void FirmwareDrive::PowerOn(double now) {
  std::lock_guard lock(mutex_);
  poweredOnAt_ = now;
  readyAt_ = now + config_.powerOnSeconds;
  pendingAttention_ = kAscPowerOn;
}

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

void FirmwareDrive::SetTrayOpen(bool open) {
  std::lock_guard lock(mutex_);
  trayOpen_ = open;
}

void FirmwareDrive::SetMedium(bool medium) {
  std::lock_guard lock(mutex_);
  medium_ = medium;
}

std::array<int, kSelfTestCount> FirmwareDrive::SelfTestRuns() const {
  std::lock_guard lock(mutex_);
  return runs_;
}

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

DriveAnswer FirmwareDrive::Execute(const DriveRequest& request) {
  std::lock_guard lock(mutex_);
  if (!poweredOnAt_) {
    poweredOnAt_ = request.now;
    readyAt_ = request.now + config_.powerOnSeconds;
    pendingAttention_ = kAscPowerOn;
  }
  const std::uint8_t opcode = request.cdb[0];
  const std::uint8_t sub = request.cdb[1];

  // Every rule counts the commands it matches, also those another rule has already spoilt.
  const Fault* spoiler = nullptr;
  std::vector<const Fault*> lies;
  for (std::size_t i = 0; i < config_.faults.size(); ++i) {
    const Fault& fault = config_.faults[i];
    if (!fault.Matches(opcode, sub)) continue;
    ++faultCounts_[i];
    if (fault.occurrence != 0 && faultCounts_[i] != fault.occurrence) continue;
    if (fault.action == FaultAction::Lie) {
      lies.push_back(&fault);
    } else if (spoiler == nullptr) {
      spoiler = &fault;
    }
  }

  Reply reply;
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
  } else {
    reply = Dispatch(request);
  }
  if (!reply.answer.carriedOut || reply.answer.hang) return reply.answer;

  if (!reply.answer.CheckCondition()) {
    for (const Fault* lie : lies) ApplyLie(*lie, sub, reply.data);
  }
  if (request.direction == Direction::In && request.data != nullptr && !reply.data.empty()) {
    const std::size_t n =
        std::min<std::size_t>({reply.data.size(), reply.allocation, request.length});
    std::memcpy(request.data, reply.data.data(), n);
    reply.answer.transferred = static_cast<std::uint32_t>(n);
  }
  if (opcode != kOpRequestSense) {
    lastSense_ =
        reply.answer.CheckCondition() ? reply.answer.sense : std::array<std::uint8_t, 18>{};
  }
  return reply.answer;
}

FirmwareDrive::Reply FirmwareDrive::Dispatch(const DriveRequest& request) {
  switch (request.cdb[0]) {
    case kOpTestUnitReady:
      return TestUnitReady(request);
    case kOpRequestSense:
      return RequestSense(request);
    case kOpInquiry:
      return Inquiry(request);
    case kOpStartStopUnit:
      return StartStopUnit(request);
    case kOpPreventAllow:
      return PreventAllow(request);
    case kOpGetConfiguration:
      return GetConfiguration(request);
    case kOpGetEventStatus:
      return GetEventStatus(request);
    case kOpModeSense10:
      return ModeSense(request);
    case kOpSelfTest:
      if (config_.model.selfTest) return SelfTest(request);
      break;
    default:
      break;
  }
  return Check(kIllegalRequest, kAscInvalidOpcode);
}

// ---- Readiness and the tray --------------------------------------------------------------------

FirmwareDrive::Reply FirmwareDrive::TestUnitReady(const DriveRequest& request) {
  if (!trayOpen_ && request.now < readyAt_) return Check(kNotReady, kAscBecomingReady, 0x01);
  // Only this command reports the unit attention, so that the answers the program reads in
  // between (identification, features, tray state, the self-test) never depend on its timing.
  if (pendingAttention_ != 0) {
    const std::uint8_t asc = pendingAttention_;
    pendingAttention_ = 0;
    return Check(kUnitAttention, asc);
  }
  if (trayOpen_) return Check(kNotReady, kAscMediumNotPresent, 0x02);
  if (!medium_) return Check(kNotReady, kAscMediumNotPresent, 0x01);
  return Good();
}

FirmwareDrive::Reply FirmwareDrive::RequestSense(const DriveRequest& request) {
  Reply reply = Good();
  reply.allocation = request.cdb[4];
  reply.data.assign(lastSense_.begin(), lastSense_.end());
  if (lastSense_[0] == 0) {
    reply.data[0] = 0x70;
    reply.data[7] = 10;
  }
  lastSense_ = {};
  return reply;
}

void FirmwareDrive::Eject(double /*now*/) {
  trayOpen_ = true;
  if (medium_) mediaEvent_ = kMediaEventRemoval;
}

void FirmwareDrive::Load(double now, double seconds) {
  trayOpen_ = false;
  if (!medium_) return;
  readyAt_ = now + seconds + config_.spinUpSeconds;
  if (pendingAttention_ == 0) pendingAttention_ = kAscMediumMayHaveChanged;
  mediaEvent_ = kMediaEventNewMedia;
}

FirmwareDrive::Reply FirmwareDrive::StartStopUnit(const DriveRequest& request) {
  const bool immed = (request.cdb[1] & 0x01) != 0;
  const std::uint8_t powerCondition = request.cdb[4] >> 4;
  const bool loadEject = (request.cdb[4] & 0x02) != 0;
  const bool start = (request.cdb[4] & 0x01) != 0;
  if (powerCondition != 0 || !loadEject) return Good();

  Reply reply = Good();
  if (!start) {
    if (locked_) return Check(kIllegalRequest, kAscLoadEjectFailed, 0x02);  // removal prevented
    if (config_.ejectJammed) {
      reply = Check(kHardwareError, kAscLoadEjectFailed);
      reply.answer.seconds = config_.jamSeconds;
      return reply;
    }
    if (trayOpen_) return reply;
    Eject(request.now);
    if (!immed) reply.answer.seconds = config_.ejectSeconds;
    return reply;
  }
  if (config_.loadJammed) {
    reply = Check(kHardwareError, kAscLoadEjectFailed);
    reply.answer.seconds = config_.jamSeconds;
    return reply;
  }
  if (!trayOpen_) return reply;
  Load(request.now, config_.loadSeconds);
  if (!immed) reply.answer.seconds = config_.loadSeconds;
  return reply;
}

FirmwareDrive::Reply FirmwareDrive::PreventAllow(const DriveRequest& request) {
  locked_ = (request.cdb[4] & 0x01) != 0;
  return Good();
}

FirmwareDrive::Reply FirmwareDrive::GetEventStatus(const DriveRequest& request) {
  if ((request.cdb[1] & 0x01) == 0) return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  Reply reply = Good();
  reply.allocation = Be16(request.cdb, 7);
  if ((request.cdb[4] & kMediaClass) == 0) {
    // None of the requested classes is supported: the header alone, No Event Available.
    reply.data = {0x00, 0x02, 0x80, kMediaClass};
    return reply;
  }
  reply.data = {0x00, 0x06, 0x04, kMediaClass, 0, 0, 0, 0};
  reply.data[4] = mediaEvent_;
  reply.data[5] =
      static_cast<std::uint8_t>((trayOpen_ ? 0x01 : 0x00) | (!trayOpen_ && medium_ ? 0x02 : 0x00));
  mediaEvent_ = 0;
  return reply;
}

// ---- Identification and capabilities -----------------------------------------------------------

FirmwareDrive::Reply FirmwareDrive::Inquiry(const DriveRequest& request) {
  if (!config_.model.answersInquiry) return Reply{DriveAnswer::TransportFailure(), {}, 0};
  const bool cmdDt = (request.cdb[1] & 0x02) != 0;
  const bool evpd = (request.cdb[1] & 0x01) != 0;
  const std::uint8_t page = request.cdb[2];
  Reply reply = Good();
  reply.allocation = Be16(request.cdb, 3);
  if (!cmdDt && !evpd && page == 0) {
    const auto data = InquiryData(config_.model);
    reply.data.assign(data.begin(), data.end());
    return reply;
  }
  // Vital product data: only a drive with a serial number has any, the supported-pages page and
  // the unit serial number page.
  const bool pages = !cmdDt && evpd && !config_.serial.empty() && config_.serialPage;
  if (pages && page == kSupportedVpdPages) {
    reply.data = {kPeripheralCdDvd,   kSupportedVpdPages, 0x00, 0x02,
                  kSupportedVpdPages, kUnitSerialVpdPage};
    return reply;
  }
  if (pages && page == kUnitSerialVpdPage) {
    reply.data = {kPeripheralCdDvd, kUnitSerialVpdPage, 0x00,
                  static_cast<std::uint8_t>(config_.serial.size())};
    reply.data.insert(reply.data.end(), config_.serial.begin(), config_.serial.end());
    return reply;
  }
  return Check(kIllegalRequest, kAscInvalidFieldInCdb);
}

FirmwareDrive::Reply FirmwareDrive::ModeSense(const DriveRequest& request) {
  const std::uint8_t pageControl = request.cdb[2] >> 6;
  const std::uint8_t page = request.cdb[2] & 0x3F;
  if (pageControl == 3) return Check(kIllegalRequest, kAscSavingNotSupported);
  if (page != kCapabilitiesPage && page != kAllPages) {
    return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  }
  constexpr std::size_t kPageLength = 0x20;
  Reply reply = Good();
  reply.allocation = Be16(request.cdb, 7);
  std::vector<std::uint8_t>& d = reply.data;
  d.assign(8 + 2 + kPageLength, 0);
  Put16(d, 0, static_cast<std::uint32_t>(d.size() - 2));  // no block descriptors
  std::uint8_t* p = d.data() + 8;
  p[0] = kCapabilitiesPage;
  p[1] = kPageLength;
  if (pageControl == 1) return reply;  // nothing on this page can be changed

  const DriveModel& m = config_.model;
  const bool writer = m.writeCaps != 0;
  p[2] = m.readCaps;
  p[3] = m.writeCaps;
  p[4] = 0x71;  // audio play, mode 2 form 1 and 2, multi-session
  p[5] = 0x23;  // CD-DA commands, accurate stream, ISRC
  p[6] = static_cast<std::uint8_t>(0x29 | (locked_ ? 0x02 : 0x00));  // tray, eject, lock
  p[7] = 0x03;  // separate volume and mute per channel
  const auto put = [&](std::size_t at, std::uint32_t value) { Put16(d, 8 + at, value); };
  put(8, m.maxReadSpeed);
  put(10, 0x0100);               // volume levels
  put(12, writer ? 2048 : 128);  // buffer, KiB
  put(14, m.maxReadSpeed);
  put(18, m.maxWriteSpeed);
  put(20, m.maxWriteSpeed);
  return reply;
}

std::vector<std::uint8_t> FirmwareDrive::FeatureList(std::uint8_t requestType,
                                                     std::uint16_t start) const {
  const DriveModel& m = config_.model;
  const bool loaded = medium_ && !trayOpen_;
  // The disc in the simulated drive is a pressed CD.
  const std::uint16_t currentProfile = loaded ? kProfileCdRom : 0;

  std::vector<Feature> features;
  Feature profiles{0x0000, 0, true, true, {}};
  for (std::uint16_t profile : m.profiles) {
    profiles.data.push_back(static_cast<std::uint8_t>(profile >> 8));
    profiles.data.push_back(static_cast<std::uint8_t>(profile));
    profiles.data.push_back(profile == currentProfile ? 0x01 : 0x00);
    profiles.data.push_back(0);
  }
  features.push_back(profiles);
  features.push_back({0x0001, 1, true, true, {0, 0, 0, 2, 1, 0, 0, 0}});        // Core: ATAPI
  features.push_back({0x0002, 1, true, true, {0x02, 0, 0, 0}});                 // Morphing
  features.push_back({0x0003, 0, true, true, {0x29, 0, 0, 0}});                 // Removable Medium
  features.push_back({0x0010, 0, false, loaded, {0, 0, 0x08, 0, 0, 1, 0, 0}});  // Random Readable
  features.push_back({0x001D, 0, false, loaded, {}});                           // Multi-Read
  features.push_back({0x001E, 1, false, loaded, {0, 0, 0, 0}});                 // CD Read
  if ((m.readCaps & kReadDvdRom) != 0) features.push_back({0x001F, 0, false, false, {}});
  if ((m.writeCaps & kWriteCdR) != 0) {
    features.push_back({0x002D, 0, false, false, {0x46, 0, 0, 0}});  // CD Track at Once
  }
  if ((m.writeCaps & kWriteDvdR) != 0) {
    features.push_back({0x002F, 0, false, false, {0x44, 0, 0, 0}});  // DVD-R/-RW Write
  }
  features.push_back({0x0100, 0, true, true, {}});            // Power Management
  features.push_back({0x0105, 0, true, true, {0, 0, 0, 0}});  // Timeout
  if (!config_.serial.empty() && config_.serialFeature) {
    // Logical Unit Serial Number: the serial padded with spaces to a multiple of four bytes.
    Feature serial{kSerialNumberFeature, 0, true, true, {}};
    serial.data.assign(config_.serial.begin(), config_.serial.end());
    serial.data.resize((serial.data.size() + 3) / 4 * 4, ' ');
    features.push_back(serial);
  }
  if (m.selfTest) {
    Feature selfTest{kSelfTestFeature, 0, true, true, std::vector<std::uint8_t>(8, 0)};
    for (int item = 0; item < kSelfTestCount; ++item) {
      if (config_.offered[static_cast<std::size_t>(TestIndexOfItem(item))]) {
        selfTest.data[1 + static_cast<std::size_t>(item)] = 0x02;
      }
    }
    features.push_back(selfTest);
  }

  std::vector<std::uint8_t> answer(8, 0);
  Put16(answer, 6, currentProfile);
  for (const Feature& f : features) {
    const bool wanted = requestType == 2   ? f.code == start
                        : requestType == 1 ? f.code >= start && f.current
                                           : f.code >= start;
    if (!wanted) continue;
    answer.push_back(static_cast<std::uint8_t>(f.code >> 8));
    answer.push_back(static_cast<std::uint8_t>(f.code));
    answer.push_back(static_cast<std::uint8_t>((f.version << 2) | (f.persistent ? 0x02 : 0) |
                                               (f.current ? 0x01 : 0)));
    answer.push_back(static_cast<std::uint8_t>(f.data.size()));
    answer.insert(answer.end(), f.data.begin(), f.data.end());
  }
  Put32(answer, 0, static_cast<std::uint32_t>(answer.size() - 4));
  return answer;
}

FirmwareDrive::Reply FirmwareDrive::GetConfiguration(const DriveRequest& request) {
  const std::uint8_t requestType = request.cdb[1] & 0x03;
  if (requestType == 3) return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  Reply reply = Good();
  reply.allocation = Be16(request.cdb, 7);
  reply.data = FeatureList(requestType, Be16(request.cdb, 2));
  return reply;
}

// ---- The self-test exchange --------------------------------------------------------------------

FirmwareDrive::Reply FirmwareDrive::SelfTest(const DriveRequest& request) {
  switch (request.cdb[1]) {
    case kSelfTestRequest:
      return SelfTestRequest(request);
    case kSelfTestResult:
      return SelfTestResult(request);
    default:
      return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  }
}

FirmwareDrive::Reply FirmwareDrive::SelfTestRequest(const DriveRequest& request) {
  // A new request discards the last result, also when it is refused.
  lastTest_.reset();
  Reply malformed = Check(kIllegalRequest, kAscInvalidFieldInParameters);
  if (Be16(request.cdb, 7) != kSelfTestPacketLength || request.data == nullptr ||
      request.length < kSelfTestPacketLength) {
    return malformed;
  }
  const std::uint8_t* packet = request.data;
  if (packet[0] != 0x00 || packet[1] != 0x0A || packet[2] != 0x00 || packet[3] != 0x00) {
    return malformed;
  }
  int test = -1;
  for (int i = 0; i < 8; ++i) {
    const std::uint8_t flag = packet[4 + i];
    if (flag == 0) continue;
    if (flag != 1 || test >= 0) return malformed;
    test = i;
  }
  if (test < 0 || test >= kSelfTestCount) return malformed;
  const auto index = static_cast<std::size_t>(test);
  if (!config_.offered[index]) return malformed;

  const double seconds = config_.testSeconds[index];
  bool passed = !config_.failing[index];
  if (test == kTestTrayIn) {
    if (config_.loadJammed) {
      passed = false;
    } else if (trayOpen_) {
      Load(request.now, seconds);
    }
  } else if (test == kTestTrayOut) {
    if (config_.ejectJammed) {
      passed = false;
    } else if (!trayOpen_) {
      Eject(request.now);
    }
  }
  ++runs_[index];
  lastTest_ = test;
  lastTestPassed_ = passed;
  return Reply{DriveAnswer::Good(kSelfTestPacketLength, seconds), {}, 0};
}

FirmwareDrive::Reply FirmwareDrive::SelfTestResult(const DriveRequest& /*request*/) {
  if (!lastTest_) return Check(kIllegalRequest, kAscSequenceError);
  Reply reply = Good();
  // The command carries no allocation length: the packet is always 12 bytes.
  reply.allocation = kSelfTestPacketLength;
  reply.data.assign(kSelfTestPacketLength, 0);
  reply.data[1] = 0x0A;
  reply.data[4 + static_cast<std::size_t>(*lastTest_)] = lastTestPassed_ ? 1 : 0;
  return reply;
}

}  // namespace zelta::sim

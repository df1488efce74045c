// The mode pages of an MMC-3 drive (MODE SENSE(10) and MODE SELECT(10)) and its speeds: SET CD
// SPEED, SET STREAMING, GET PERFORMANCE and the write buffer's READ BUFFER CAPACITY. Page 0x2A
// (capabilities and mechanical status) is made afresh for each answer, as it reports the lock,
// the chosen speeds and the write speeds; the others are kept with their current values.

#include <algorithm>
#include <cmath>

#include "platform/sim/firmware_codes.h"
#include "platform/sim/firmware_drive.h"

namespace zelta::sim {

using namespace firmware;

namespace {

constexpr std::uint8_t kErrorRecoveryPage = 0x01;
constexpr std::uint8_t kWriteParametersPage = 0x05;
constexpr std::uint8_t kCdParametersPage = 0x0D;
constexpr std::uint8_t kCdAudioPage = 0x0E;
constexpr std::uint8_t kPowerConditionPage = 0x1A;
constexpr std::uint8_t kCapabilitiesPage = 0x2A;
constexpr std::uint8_t kAllPages = 0x3F;
constexpr std::size_t kModeHeaderBytes = 8;
constexpr std::uint32_t kBufferKiB = 2048;

constexpr std::uint8_t kWriteTypeTao = 1;
constexpr std::uint8_t kWriteTypeSao = 2;

// A page of `length` bytes after its two-byte header, zero but for the header.
std::vector<std::uint8_t> Page(std::uint8_t code, std::uint8_t length) {
  std::vector<std::uint8_t> page(2u + length, 0);
  page[0] = code;
  page[1] = length;
  return page;
}

std::uint16_t Clamp(std::uint32_t value, std::uint16_t low, std::uint16_t high) {
  return static_cast<std::uint16_t>(std::clamp<std::uint32_t>(value, low, high));
}

// A CAV drive reads faster further out: the speed at a sector in proportion to its radius, from
// 25 mm at the first sector to 58 mm at the end of an 80-minute disc.
std::uint32_t ReadSpeedAt(std::uint32_t lba, std::uint32_t maximum) {
  constexpr double kInner = 25.0;
  constexpr double kOuter = 58.0;
  const double fraction = (lba + 150.0) / (kMaxDiscSectors + 150.0);
  const double radius = std::sqrt(kInner * kInner + (kOuter * kOuter - kInner * kInner) * fraction);
  return static_cast<std::uint32_t>(std::lround(maximum * radius / kOuter));
}

}  // namespace

void FirmwareDrive::BuildModePages() {
  const bool writer = config_.model.writeCaps != 0;
  const auto add = [&](std::uint8_t code, std::vector<std::uint8_t> defaults,
                       std::vector<std::uint8_t> changeable) {
    changeable[0] = code;
    changeable[1] = defaults[1];
    pages_.push_back({code, ModePage{defaults, defaults, std::move(changeable)}});
  };

  // Read/write error recovery: retries as the drive ships; the correction flags may be changed.
  std::vector<std::uint8_t> recovery = Page(kErrorRecoveryPage, 0x0A);
  recovery[3] = 0x20;
  if (writer) recovery[8] = 0x10;
  std::vector<std::uint8_t> recoveryMask(recovery.size(), 0);
  recoveryMask[2] = 0x37;  // TB, RC, PER, DTE, DCR
  recoveryMask[3] = 0xFF;
  if (writer) recoveryMask[8] = 0xFF;
  add(kErrorRecoveryPage, recovery, recoveryMask);

  if (writer) {
    // Write parameters: track at once, Mode 1 data, test write off, everything a host sets
    // before writing changeable.
    std::vector<std::uint8_t> write = Page(kWriteParametersPage, 0x32);
    write[2] = 0x40 | kWriteTypeTao;  // BUFE on: the drive avoids buffer underruns
    write[3] = 0x04;                  // data track, recorded uninterrupted
    write[4] = 0x08;                  // Mode 1, 2048 bytes
    write[5] = 7;                     // link size
    Put32(write, 10, 16);             // packet size
    Put16(write, 14, 150);            // audio pause length
    std::vector<std::uint8_t> writeMask(write.size(), 0xFF);
    writeMask[2] = 0x7F;
    writeMask[4] = 0x0F;
    writeMask[6] = 0x00;
    writeMask[7] = 0x3F;
    writeMask[9] = 0x00;
    add(kWriteParametersPage, write, writeMask);
  }

  // CD device parameters: the inactivity timer may be changed; MSF units are fixed.
  std::vector<std::uint8_t> cd = Page(kCdParametersPage, 0x06);
  cd[3] = 0x0B;  // 2 minutes
  Put16(cd, 4, 60);
  Put16(cd, 6, 75);
  std::vector<std::uint8_t> cdMask(cd.size(), 0);
  cdMask[3] = 0x0F;
  add(kCdParametersPage, cd, cdMask);

  // CD audio control: the two analog outputs carry left and right at full volume.
  std::vector<std::uint8_t> audio = Page(kCdAudioPage, 0x0E);
  audio[2] = 0x04;  // Immed
  audio[8] = 0x01;
  audio[9] = 0xFF;
  audio[10] = 0x02;
  audio[11] = 0xFF;
  std::vector<std::uint8_t> audioMask(audio.size(), 0);
  audioMask[2] = 0x02;  // SOTC
  for (std::size_t i = 8; i < 16; ++i) audioMask[i] = (i % 2 == 0) ? 0x0F : 0xFF;
  add(kCdAudioPage, audio, audioMask);

  // Power condition: standby after 5 minutes without a command.
  std::vector<std::uint8_t> power = Page(kPowerConditionPage, 0x0A);
  power[3] = 0x01;
  Put32(power, 8, 3000);  // in 100 ms
  std::vector<std::uint8_t> powerMask(power.size(), 0);
  powerMask[3] = 0x03;
  for (std::size_t i = 4; i < 12; ++i) powerMask[i] = 0xFF;
  add(kPowerConditionPage, power, powerMask);

  readSpeed_ = config_.model.maxReadSpeed;
  writeSpeed_ = config_.model.maxWriteSpeed;
}

// MMC-3's capabilities and mechanical status page, with one descriptor per write speed.
std::vector<std::uint8_t> FirmwareDrive::CapabilitiesPage() const {
  const DriveModel& m = config_.model;
  const bool writer = m.writeCaps != 0;
  const std::vector<std::uint16_t> speeds = WriteSpeeds(m);
  std::vector<std::uint8_t> p =
      Page(kCapabilitiesPage, static_cast<std::uint8_t>(30 + 4 * speeds.size()));
  p[2] = m.readCaps;
  p[3] = m.writeCaps;
  // Audio play, Mode 2 form 1 and 2, multi-session; a writer's buffer underrun protection.
  p[4] = static_cast<std::uint8_t>(0x71 | (writer ? 0x80 : 0x00));
  p[5] = 0x63;  // CD-DA commands, accurate stream, ISRC and UPC in the sub-channel
  p[6] = static_cast<std::uint8_t>(0x29 | (locked_ ? 0x02 : 0x00));  // tray, eject, lock
  p[7] = 0x03;  // separate volume and mute per channel
  Put16(p, 8, m.maxReadSpeed);
  Put16(p, 10, 0x0100);  // volume levels
  Put16(p, 12, writer ? kBufferKiB : 128);
  Put16(p, 14, readSpeed_);
  Put16(p, 18, m.maxWriteSpeed);
  Put16(p, 20, writeSpeed_);
  if ((m.readCaps & kReadDvdRom) != 0) Put16(p, 22, 1);  // CSS
  Put16(p, 28, writeSpeed_);
  Put16(p, 30, static_cast<std::uint32_t>(speeds.size()));
  for (std::size_t i = 0; i < speeds.size(); ++i) Put16(p, 32 + 4 * i + 2, speeds[i]);
  return p;
}

FirmwareDrive::Reply FirmwareDrive::ModeSense(const DriveRequest& request) {
  const std::uint8_t pageControl = request.cdb[2] >> 6;
  const std::uint8_t code = request.cdb[2] & 0x3F;
  if (pageControl == 3) return Check(kIllegalRequest, kAscSavingNotSupported);
  if (request.cdb[3] != 0) return Check(kIllegalRequest, kAscInvalidFieldInCdb);  // no subpages

  std::vector<std::uint8_t> answer(kModeHeaderBytes, 0);  // no block descriptors
  bool found = false;
  const auto append = [&](const std::vector<std::uint8_t>& page) {
    answer.insert(answer.end(), page.begin(), page.end());
    found = true;
  };
  for (const auto& [pageCode, page] : pages_) {
    if (code != kAllPages && code != pageCode) continue;
    append(pageControl == 1 ? page.changeable : pageControl == 2 ? page.defaults : page.current);
  }
  if (code == kAllPages || code == kCapabilitiesPage) {
    std::vector<std::uint8_t> capabilities = CapabilitiesPage();
    // Nothing on it can be changed.
    if (pageControl == 1) std::fill(capabilities.begin() + 2, capabilities.end(), 0);
    append(capabilities);
  }
  if (!found) return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  Put16(answer, 0, static_cast<std::uint32_t>(answer.size() - 2));
  return Data(std::move(answer), Be16(request.cdb, 7));
}

bool FirmwareDrive::PageSettingValid(std::uint8_t code,
                                     const std::vector<std::uint8_t>& page) const {
  if (code != kWriteParametersPage) return true;
  const std::uint8_t writeType = page[2] & 0x0F;
  const std::uint8_t blockType = page[4] & 0x0F;
  // Track or session at once, of raw audio or Mode 1 and Mode 2 data; no raw sub-channel.
  if (writeType != kWriteTypeTao && writeType != kWriteTypeSao) return false;
  return blockType == 0 || (blockType >= 8 && blockType <= 13);
}

FirmwareDrive::Reply FirmwareDrive::ModeSelect(const DriveRequest& request) {
  const bool pageFormat = (request.cdb[1] & 0x10) != 0;
  const bool save = (request.cdb[1] & 0x01) != 0;
  if (!pageFormat || save) return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  const std::uint32_t length = Be16(request.cdb, 7);
  if (length == 0) return Good();
  if (request.data == nullptr || request.length < length || length < kModeHeaderBytes) {
    return Check(kIllegalRequest, kAscParameterListLength);
  }
  const std::uint8_t* list = request.data;
  const std::uint32_t descriptors = (std::uint32_t{list[6]} << 8) | list[7];
  if (descriptors != 0 && descriptors != 8) {
    return Check(kIllegalRequest, kAscInvalidFieldInParameters);
  }
  std::uint32_t at = kModeHeaderBytes + descriptors;
  if (at > length) return Check(kIllegalRequest, kAscParameterListLength);

  // Every page is checked before any is taken: a refused list changes nothing.
  std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> accepted;
  while (at < length) {
    if (length - at < 2 || length - at < 2u + list[at + 1]) {
      return Check(kIllegalRequest, kAscParameterListLength);
    }
    const std::uint8_t code = list[at] & 0x3F;
    const std::uint32_t size = 2u + list[at + 1];
    auto found = std::find_if(pages_.begin(), pages_.end(),
                              [code](const auto& entry) { return entry.first == code; });
    if (found == pages_.end() || found->second.current.size() != size) {
      return Check(kIllegalRequest, kAscInvalidFieldInParameters);
    }
    const ModePage& page = found->second;
    std::vector<std::uint8_t> wanted(list + at, list + at + size);
    wanted[0] = code;
    for (std::size_t i = 2; i < size; ++i) {
      if (((wanted[i] ^ page.current[i]) & ~page.changeable[i]) != 0) {
        return Check(kIllegalRequest, kAscInvalidFieldInParameters);
      }
    }
    if (!PageSettingValid(code, wanted))
      return Check(kIllegalRequest, kAscInvalidFieldInParameters);
    accepted.emplace_back(code, std::move(wanted));
    at += size;
  }
  for (auto& [code, wanted] : accepted) {
    for (auto& [pageCode, page] : pages_) {
      if (pageCode == code) page.current = wanted;
    }
  }
  return Good();
}

// ---- Speeds ------------------------------------------------------------------------------------

FirmwareDrive::Reply FirmwareDrive::SetCdSpeed(const DriveRequest& request) {
  if ((request.cdb[1] & 0x03) > 1) return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  const DriveModel& m = config_.model;
  readSpeed_ =
      Clamp(Be16(request.cdb, 2), std::min(kSlowestReadSpeed, m.maxReadSpeed), m.maxReadSpeed);
  const std::vector<std::uint16_t> speeds = WriteSpeeds(m);
  if (!speeds.empty()) {
    // The fastest offered speed that does not exceed the one asked for, else the slowest.
    const std::uint16_t wanted = Be16(request.cdb, 4);
    writeSpeed_ = speeds.back();
    for (std::uint16_t speed : speeds) {
      if (speed <= wanted) {
        writeSpeed_ = speed;
        break;
      }
    }
  }
  return Good();
}

FirmwareDrive::Reply FirmwareDrive::SetStreaming(const DriveRequest& request) {
  constexpr std::uint32_t kDescriptorBytes = 28;
  if (request.cdb[8] != 0) return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  const std::uint32_t length = Be16(request.cdb, 9);
  if (length == 0) return Good();
  if (length < kDescriptorBytes || request.data == nullptr || request.length < kDescriptorBytes) {
    return Check(kIllegalRequest, kAscParameterListLength);
  }
  const std::uint8_t* d = request.data;
  if ((d[0] & 0x04) != 0) {  // restore the drive's defaults
    readSpeed_ = config_.model.maxReadSpeed;
    writeSpeed_ = config_.model.maxWriteSpeed;
    return Good();
  }
  // Sizes in kB over times in ms: kB/s, as SET CD SPEED takes them; a time of 0 leaves that
  // speed as it is.
  const auto speed = [](std::uint32_t size, std::uint32_t ms, std::uint16_t now) {
    if (ms == 0) return std::uint32_t{now};
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{size} * 1000 / ms, 0xFFFF));
  };
  DriveRequest asSpeed;
  asSpeed.cdb[0] = kOpSetCdSpeed;
  Put16(asSpeed.cdb, 2, speed(Be32(d + 12), Be32(d + 16), readSpeed_));
  Put16(asSpeed.cdb, 4, speed(Be32(d + 20), Be32(d + 24), writeSpeed_));
  return SetCdSpeed(asSpeed);
}

FirmwareDrive::Reply FirmwareDrive::GetPerformance(const DriveRequest& request) {
  constexpr std::uint8_t kPerformanceType = 0x00;
  constexpr std::uint8_t kWriteSpeedType = 0x03;
  constexpr std::uint32_t kDescriptorBytes = 16;
  const std::uint8_t type = request.cdb[10];
  const std::uint32_t most = Be16(request.cdb, 8);
  const std::uint32_t allocation = 8 + kDescriptorBytes * most;
  const bool write = (request.cdb[1] & 0x04) != 0;
  const std::uint8_t except = request.cdb[1] & 0x03;
  std::vector<std::uint8_t> answer(8, 0);
  const auto finish = [&]() {
    Put32(answer, 0, static_cast<std::uint32_t>(answer.size() - 4));
    return Data(std::move(answer), allocation);
  };

  if (type == kPerformanceType) {
    if (except == 3) return Check(kIllegalRequest, kAscInvalidFieldInCdb);
    if (std::optional<Reply> notReady = MediumNotReady(request.now)) return *notReady;
    answer[4] = static_cast<std::uint8_t>((write ? 0x02 : 0x00) | (except != 0 ? 0x01 : 0x00));
    // Nominal performance over the whole disc, and no exceptions; a pressed CD is never written.
    if (except == 0 && !write && most > 0) {
      const std::uint32_t last = DiscSectors() - 1;
      answer.resize(8 + kDescriptorBytes, 0);
      Put32(answer, 8, 0);
      Put32(answer, 12,
            std::min<std::uint32_t>(readSpeed_, ReadSpeedAt(0, config_.model.maxReadSpeed)));
      Put32(answer, 16, last);
      Put32(answer, 20,
            std::min<std::uint32_t>(readSpeed_, ReadSpeedAt(last, config_.model.maxReadSpeed)));
    }
    return finish();
  }
  const std::vector<std::uint16_t> speeds = WriteSpeeds(config_.model);
  if (type != kWriteSpeedType || speeds.empty())
    return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  // The same write speeds as page 0x2A, each up to the end of the disc there is or could be.
  const bool loaded = medium_ && !trayOpen_;
  const std::uint32_t end = (loaded ? DiscSectors() : kMaxDiscSectors) - 1;
  for (std::size_t i = 0; i < speeds.size() && i < most; ++i) {
    const std::size_t at = answer.size();
    answer.resize(at + kDescriptorBytes, 0);
    Put32(answer, at + 4, end);
    Put32(answer, at + 8, config_.model.maxReadSpeed);
    Put32(answer, at + 12, speeds[i]);
  }
  return finish();
}

FirmwareDrive::Reply FirmwareDrive::ReadBufferCapacity(const DriveRequest& request) {
  constexpr std::uint32_t kBufferBytes = kBufferKiB * 1024;
  // The buffer is empty: nothing is being written.
  std::vector<std::uint8_t> data(12, 0);
  Put16(data, 0, 10);
  if ((request.cdb[1] & 0x01) != 0) {
    data[3] = 0x01;
    Put32(data, 8, kBufferBytes / kSectorBytes);
  } else {
    Put32(data, 4, kBufferBytes);
    Put32(data, 8, kBufferBytes);
  }
  return Data(std::move(data), Be16(request.cdb, 7));
}

}  // namespace zelta::sim

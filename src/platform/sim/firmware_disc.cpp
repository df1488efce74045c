// The disc as an MMC-3 CD-RW drive reads it: a CD-ROM data disc with one Mode 1 track in one
// closed session. Media commands on an empty drive or an open tray give 02/3A/01 or 02/3A/02,
// and 02/04/01 while a loaded disc spins up. Data come from the disc image in whole sectors,
// never more than the host's transfer length holds.

#include <algorithm>

#include "platform/sim/cd_sector.h"
#include "platform/sim/firmware_codes.h"
#include "platform/sim/firmware_drive.h"

namespace zelta::sim {

using namespace firmware;

namespace {

constexpr std::uint8_t kDataTrack = 0x14;  // ADR 1 (position), control 4 (data, uninterrupted)
constexpr std::uint8_t kLeadOut = 0xAA;
constexpr std::uint8_t kNoAudioStatus = 0x15;
constexpr std::uint8_t kTypeAny = 0;
constexpr std::uint8_t kTypeMode1 = 2;

void PutAddress(std::vector<std::uint8_t>& data, std::size_t at, std::uint32_t lba, bool msf) {
  if (!msf) {
    Put32(data, at, lba);
    return;
  }
  const Msf time = MsfOf(lba);
  data[at] = 0;
  data[at + 1] = time.minute;
  data[at + 2] = time.second;
  data[at + 3] = time.frame;
}

// Whole sectors of `size` bytes that a host buffer of `length` bytes takes, at most `count`.
std::uint32_t SectorsFitting(std::uint32_t length, std::uint32_t size, std::uint32_t count) {
  return size == 0 ? 0 : std::min(count, (length + size - 1) / size);
}

std::uint32_t Allocation(std::uint64_t bytes) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, 0xFFFFFFFFu));
}

}  // namespace

std::uint32_t FirmwareDrive::DiscSectors() const {
  return disc_->Sectors();
}

std::optional<FirmwareDrive::Reply> FirmwareDrive::MediumNotReady(double now) const {
  if (!trayOpen_ && now < readyAt_) return Check(kNotReady, kAscBecomingReady, 0x01);
  if (trayOpen_) return Check(kNotReady, kAscMediumNotPresent, 0x02);
  if (!medium_) return Check(kNotReady, kAscMediumNotPresent, 0x01);
  return std::nullopt;
}

FirmwareDrive::Reply FirmwareDrive::ReadCapacity(const DriveRequest& request) {
  if ((request.cdb[1] & 0x01) != 0) return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  if (std::optional<Reply> notReady = MediumNotReady(request.now)) return *notReady;
  std::vector<std::uint8_t> data(8, 0);
  Put32(data, 0, DiscSectors() - 1);
  Put32(data, 4, kSectorBytes);
  return Data(std::move(data), 8);
}

FirmwareDrive::Reply FirmwareDrive::Read(const DriveRequest& request, std::uint32_t lba,
                                         std::uint32_t count) {
  if ((request.cdb[1] & 0x01) != 0) return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  if (std::optional<Reply> notReady = MediumNotReady(request.now)) return *notReady;
  if (count == 0) return Good();
  if (lba >= DiscSectors() || count > DiscSectors() - lba) {
    return Check(kIllegalRequest, kAscLbaOutOfRange);
  }
  const std::uint32_t n = SectorsFitting(request.length, kSectorBytes, count);
  std::vector<std::uint8_t> data(std::size_t{n} * kSectorBytes);
  if (!disc_->Read(lba, n, data.data())) return Check(kMediumError, kAscUnrecoveredRead);
  headAt_ = lba + count - 1;
  Reply reply = Data(std::move(data), Allocation(std::uint64_t{count} * kSectorBytes));
  reply.answer.seconds += static_cast<double>(count) * kSectorBytes / 1000.0 / readSpeed_;
  return reply;
}

FirmwareDrive::Reply FirmwareDrive::ReadCd(const DriveRequest& request, std::uint32_t lba,
                                           std::uint32_t count) {
  const std::uint8_t expected = (request.cdb[1] >> 2) & 0x07;
  const std::uint8_t flags = request.cdb[9];
  const bool sync = (flags & 0x80) != 0;
  const bool header = (flags & 0x20) != 0;  // the header code's low bit: header or all headers
  const bool user = (flags & 0x10) != 0;
  const bool edc = (flags & 0x08) != 0;
  const std::uint8_t c2 = (flags >> 1) & 0x03;
  const std::uint8_t subChannel = request.cdb[10] & 0x07;
  // No C2 error pointers and no sub-channel, as page 0x2A and the CD Read feature say; a sync
  // pattern without the header behind it, or error correction without the data it covers, is no
  // field of a sector.
  if ((request.cdb[1] & 0x01) != 0 || c2 != 0 || subChannel != 0 || (sync && !header) ||
      (edc && !user)) {
    return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  }
  if (std::optional<Reply> notReady = MediumNotReady(request.now)) return *notReady;
  if (expected != kTypeAny && expected != kTypeMode1) {
    return Check(kIllegalRequest, kAscIllegalModeForTrack);
  }
  if (count == 0) return Good();
  if (lba >= DiscSectors() || count > DiscSectors() - lba) {
    return Check(kIllegalRequest, kAscLbaOutOfRange);
  }
  const std::uint32_t size = (sync ? kSyncBytes : 0) + (header ? kHeaderBytes : 0) +
                             (user ? kSectorBytes : 0) + (edc ? kEdcEccBytes : 0);
  const std::uint32_t n = SectorsFitting(request.length, size, count);
  std::vector<std::uint8_t> data;
  data.reserve(std::size_t{n} * size);
  std::vector<std::uint8_t> sector(kSectorBytes);
  std::vector<std::uint8_t> frame(kRawSectorBytes);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!disc_->Read(lba + i, 1, sector.data())) return Check(kMediumError, kAscUnrecoveredRead);
    EncodeMode1Sector(lba + i, sector.data(), frame.data());
    const auto part = [&](std::uint32_t from, std::uint32_t bytes) {
      data.insert(data.end(), frame.begin() + from, frame.begin() + from + bytes);
    };
    if (sync) part(0, kSyncBytes);
    if (header) part(kSyncBytes, kHeaderBytes);
    if (user) part(kSyncBytes + kHeaderBytes, kSectorBytes);
    if (edc) part(kSyncBytes + kHeaderBytes + kSectorBytes, kEdcEccBytes);
  }
  headAt_ = lba + count - 1;
  Reply reply = Data(std::move(data), Allocation(std::uint64_t{count} * size));
  reply.answer.seconds += static_cast<double>(count) * kRawSectorBytes / 1000.0 / readSpeed_;
  return reply;
}

FirmwareDrive::Reply FirmwareDrive::ReadToc(const DriveRequest& request) {
  const bool msf = (request.cdb[1] & 0x02) != 0;
  std::uint8_t format = request.cdb[2] & 0x0F;
  // Hosts of the ATAPI era ask for the session format in the control byte's top bits.
  if (format == 0) format = request.cdb[9] >> 6;
  const std::uint8_t number = request.cdb[6];
  const std::uint32_t allocation = Be16(request.cdb, 7);
  if (format > 2) {
    // No PMA or ATIP on a pressed disc, and no CD-Text on this one.
    if (std::optional<Reply> notReady = MediumNotReady(request.now)) return *notReady;
    return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  }
  if (std::optional<Reply> notReady = MediumNotReady(request.now)) return *notReady;
  const std::uint32_t leadOut = DiscSectors();
  std::vector<std::uint8_t> data{0, 0, 1, 1};  // first and last track, or session
  if (format == 0) {
    if (number > 1 && number != kLeadOut) return Check(kIllegalRequest, kAscInvalidFieldInCdb);
    const auto entry = [&](std::uint8_t track, std::uint32_t lba) {
      const std::size_t at = data.size();
      data.resize(at + 8, 0);
      data[at + 1] = kDataTrack;
      data[at + 2] = track;
      PutAddress(data, at + 4, lba, msf);
    };
    if (number <= 1) entry(1, 0);
    entry(kLeadOut, leadOut);
  } else if (format == 1) {
    data.resize(12, 0);
    data[5] = kDataTrack;
    data[6] = 1;  // the first track of the last session
    PutAddress(data, 8, 0, msf);
  } else {
    if (number > 1) return Check(kIllegalRequest, kAscInvalidFieldInCdb);
    // The full TOC of session 1, in MSF: first track, last track and disc type (CD-ROM), the
    // lead-out's start, then the track.
    const Msf out = MsfOf(leadOut);
    const Msf start = MsfOf(0);
    const std::uint8_t points[4][4] = {{0xA0, 1, 0x00, 0},
                                       {0xA1, 1, 0, 0},
                                       {0xA2, out.minute, out.second, out.frame},
                                       {0x01, start.minute, start.second, start.frame}};
    for (const auto& point : points) {
      data.insert(data.end(),
                  {1, kDataTrack, 0, point[0], 0, 0, 0, 0, point[1], point[2], point[3]});
    }
  }
  Put16(data, 0, static_cast<std::uint32_t>(data.size() - 2));
  return Data(std::move(data), allocation);
}

FirmwareDrive::Reply FirmwareDrive::ReadDiscInformation(const DriveRequest& request) {
  if ((request.cdb[1] & 0x07) != 0) return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  if (std::optional<Reply> notReady = MediumNotReady(request.now)) return *notReady;
  std::vector<std::uint8_t> data(34, 0);
  Put16(data, 0, 32);
  data[2] = 0x0E;               // not erasable, last session complete, disc complete
  data[3] = 1;                  // first track
  data[4] = 1;                  // sessions
  data[5] = 1;                  // first track of the last session
  data[6] = 1;                  // last track of the last session
  data[8] = 0x00;               // CD-DA or CD-ROM
  Put32(data, 16, 0xFFFFFFFF);  // a complete disc has no next session or lead-out to come
  Put32(data, 20, 0xFFFFFFFF);
  return Data(std::move(data), Be16(request.cdb, 7));
}

FirmwareDrive::Reply FirmwareDrive::ReadTrackInformation(const DriveRequest& request) {
  const std::uint8_t type = request.cdb[1] & 0x03;
  const std::uint32_t number = Be32(request.cdb, 2);
  if (std::optional<Reply> notReady = MediumNotReady(request.now)) return *notReady;
  // By address, track number or session number: all lead to the one track.
  if (type == 0 && number >= DiscSectors()) return Check(kIllegalRequest, kAscLbaOutOfRange);
  if (type == 3 || (type != 0 && number != 1)) return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  std::vector<std::uint8_t> data(36, 0);
  Put16(data, 0, 34);
  data[2] = 1;     // track
  data[3] = 1;     // session
  data[5] = 0x04;  // data, recorded uninterrupted
  data[6] = 0x01;  // data mode 1
  data[7] = 0x02;  // the last recorded address is valid; no next writable address
  Put32(data, 24, DiscSectors());
  Put32(data, 28, DiscSectors() - 1);
  return Data(std::move(data), Be16(request.cdb, 7));
}

FirmwareDrive::Reply FirmwareDrive::ReadFormatCapacities(const DriveRequest& request) {
  if (std::optional<Reply> notReady = MediumNotReady(request.now)) return *notReady;
  // The current capacity of formatted media, and nothing to format it to.
  std::vector<std::uint8_t> data(12, 0);
  data[3] = 8;
  Put32(data, 4, DiscSectors());
  data[8] = 0x02;
  data[10] = kSectorBytes >> 8;
  return Data(std::move(data), Be16(request.cdb, 7));
}

FirmwareDrive::Reply FirmwareDrive::ReadSubChannel(const DriveRequest& request) {
  const bool msf = (request.cdb[1] & 0x02) != 0;
  const bool subQ = (request.cdb[2] & 0x40) != 0;
  const std::uint8_t format = request.cdb[3];
  const std::uint32_t allocation = Be16(request.cdb, 7);
  if (subQ && (format < 1 || format > 3)) return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  if (subQ && format == 3 && request.cdb[6] != 1) {
    return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  }
  if (std::optional<Reply> notReady = MediumNotReady(request.now)) return *notReady;
  std::vector<std::uint8_t> data{0, kNoAudioStatus, 0, 0};
  if (subQ && format == 1) {
    // Where the head is: absolute and within the track, which starts at the disc's start.
    data.insert(data.end(), {0x01, kDataTrack, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    PutAddress(data, 8, headAt_, msf);
    if (msf) {
      // The time within the track counts from its first sector, without the two-second gap.
      data[13] = static_cast<std::uint8_t>(headAt_ / (60 * 75));
      data[14] = static_cast<std::uint8_t>(headAt_ / 75 % 60);
      data[15] = static_cast<std::uint8_t>(headAt_ % 75);
    } else {
      Put32(data, 12, headAt_);
    }
  } else if (subQ) {
    // No media catalogue number, no ISRC: their valid bits stay clear.
    data.resize(4 + 20, 0);
    data[4] = format;
    if (format == 3) {
      data[5] = kDataTrack;
      data[6] = 1;
    }
  }
  Put16(data, 2, static_cast<std::uint32_t>(data.size() - 4));
  return Data(std::move(data), allocation);
}

// The drive plays audio tracks to its analog outputs; this disc has none, so play and scan meet a
// data track and pause has nothing to pause.
FirmwareDrive::Reply FirmwareDrive::AudioCommand(const DriveRequest& request) {
  if (std::optional<Reply> notReady = MediumNotReady(request.now)) return *notReady;
  const auto& cdb = request.cdb;
  switch (cdb[0]) {
    case kOpStopPlayScan:
      return Good();
    case kOpPauseResume:
      return Check(kIllegalRequest, kAscSequenceError);
    case kOpPlayAudio10:
      if (Be16(cdb, 7) == 0) return Good();
      break;
    case kOpPlayAudio12:
      if (Be32(cdb, 6) == 0) return Good();
      break;
    case kOpPlayAudioMsf:
      if (cdb[3] == cdb[6] && cdb[4] == cdb[7] && cdb[5] == cdb[8]) return Good();
      break;
    default:
      break;
  }
  return Check(kIllegalRequest, kAscIllegalModeForTrack);
}

FirmwareDrive::Reply FirmwareDrive::Seek(const DriveRequest& request) {
  if (std::optional<Reply> notReady = MediumNotReady(request.now)) return *notReady;
  const std::uint32_t lba = Be32(request.cdb, 2);
  if (lba >= DiscSectors()) return Check(kIllegalRequest, kAscLbaOutOfRange);
  headAt_ = lba;
  return Good();
}

}  // namespace zelta::sim

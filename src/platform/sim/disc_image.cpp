/*
 * Serves sectors either from an image file or as zeros, told apart by whether file_ is null. Open
 * checks size and volume descriptor before handing a disc out, and Read checks the range on each
 * call.
 */
#include "platform/sim/disc_image.h"

#include <cerrno>
#include <cstring>

namespace zelta::sim {

namespace {

constexpr std::uint32_t kVolumeDescriptorSector = 16;

}  // namespace

DiscImage::~DiscImage() {
  if (file_ != nullptr) std::fclose(file_);
}

std::shared_ptr<DiscImage> DiscImage::Blank(std::uint32_t sectors) {
  std::shared_ptr<DiscImage> disc(new DiscImage);
  disc->sectors_ = sectors;
  return disc;
}

std::shared_ptr<DiscImage> DiscImage::Open(const std::string& path, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = path + " " + why;
    return std::shared_ptr<DiscImage>();
  };
  // The disc owns the file from here on, so each failing return below closes it through the
  // destructor.
  std::shared_ptr<DiscImage> disc(new DiscImage);
  disc->path_ = path;
  disc->file_ = std::fopen(path.c_str(), "rb");
  if (disc->file_ == nullptr) return fail("cannot be opened: " + std::string(std::strerror(errno)));
  // Seek and tell stay within a long here: a CD holds well under 2 GiB, and the size is checked
  // against that before anything else.
  constexpr long kMostBytes = static_cast<long>(kMaxDiscSectors) * kSectorBytes;
  if (std::fseek(disc->file_, 0, SEEK_END) != 0) return fail("cannot be read");
  const long size = std::ftell(disc->file_);
  if (size < 0) return fail("cannot be read");
  if (size > kMostBytes) {
    return fail("is larger than an 80-minute CD holds (" + std::to_string(kMostBytes) + " bytes)");
  }
  if (size % kSectorBytes != 0) return fail("is not made of whole 2048-byte sectors");
  disc->sectors_ = static_cast<std::uint32_t>(size / kSectorBytes);
  std::uint8_t descriptor[kSectorBytes];
  // Sector 16 exists only from 17 sectors (34816 bytes) up. Read relies on sectors_, which
  // therefore has to be set first.
  if (disc->sectors_ <= kVolumeDescriptorSector ||
      !disc->Read(kVolumeDescriptorSector, 1, descriptor) ||
      std::memcmp(descriptor + 1, "CD001", 5) != 0 || descriptor[0] != 1) {
    return fail("is not an ISO 9660 image (no primary volume descriptor at sector 16)");
  }
  return disc;
}

bool DiscImage::Read(std::uint32_t lba, std::uint32_t count, std::uint8_t* out) const {
  // Subtracting avoids the wrap that lba + count could suffer. On 1024 sectors, lba 1023 with
  // count 2 fails, as 2 > 1.
  if (lba > sectors_ || count > sectors_ - lba) return false;
  if (count == 0) return true;
  const std::size_t bytes = std::size_t{count} * kSectorBytes;
  if (file_ == nullptr) {
    std::memset(out, 0, bytes);
    return true;
  }
  // The file position is shared, so the lock spans seek and read; otherwise another thread could
  // move it in between.
  std::lock_guard lock(mutex_);
  // Clears the error state that an earlier failed read may have left on the stream.
  std::clearerr(file_);
  if (std::fseek(file_, static_cast<long>(lba) * static_cast<long>(kSectorBytes), SEEK_SET) != 0) {
    return false;
  }
  // A file cut short since it was opened yields fewer bytes: that is a read error, not zeros.
  return std::fread(out, 1, bytes, file_) == bytes;
}

}  // namespace zelta::sim

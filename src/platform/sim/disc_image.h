#pragma once
// The disc in a simulated drive: a CD-ROM data disc of one track in one closed session, its
// 2048-byte sectors read from an ISO 9660 image file, or a disc of zeros when no image is named.
// The file is the user's and may change under the drive: every read is checked against what the
// file still holds.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace zelta::sim {

inline constexpr std::uint32_t kSectorBytes = 2048;
// What an 80-minute CD holds: the lead-out must start before 80:00:00, two seconds of which go
// before the first sector.
inline constexpr std::uint32_t kMaxDiscSectors = 80 * 60 * 75 - 150;
// The disc of a drive that holds one without an image: 2 MiB of zeros.
inline constexpr std::uint32_t kBlankDiscSectors = 1024;

class DiscImage {
 public:
  DiscImage(const DiscImage&) = delete;
  DiscImage& operator=(const DiscImage&) = delete;
  ~DiscImage();

  static std::shared_ptr<DiscImage> Blank(std::uint32_t sectors = kBlankDiscSectors);
  // An ISO 9660 image: whole sectors, the primary volume descriptor at sector 16, no more than a
  // CD holds. Null with *error when the file cannot serve as one.
  static std::shared_ptr<DiscImage> Open(const std::string& path, std::string* error);

  std::uint32_t Sectors() const { return sectors_; }
  const std::string& Path() const { return path_; }  // empty for a blank disc
  // Copies count sectors from lba into out (count * 2048 bytes); false when they lie outside the
  // disc or the file no longer holds them.
  bool Read(std::uint32_t lba, std::uint32_t count, std::uint8_t* out) const;

 private:
  DiscImage() = default;

  std::string path_;
  std::uint32_t sectors_ = 0;
  mutable std::mutex mutex_;  // one seek and read at a time
  std::FILE* file_ = nullptr;
};

}  // namespace zelta::sim

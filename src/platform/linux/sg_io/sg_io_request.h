#pragma once
// One SG_IO request, filled the same way by the backend and by the command helper: the command
// block, the data phase, the time-out and the sense area, and what the kernel says it moved. No
// other part of the program is needed, so that the helper links this alone.

#include <scsi/sg.h>

#include <cstddef>
#include <cstdint>

namespace zelta::linux_os {

enum class SgDirection : std::uint8_t { None, FromDevice, ToDevice };

class SgIoRequest {
 public:
  static constexpr std::size_t kMaxCdbLength = 16;    // what the kernel takes without extensions
  static constexpr std::size_t kSenseCapacity = 252;  // the most sense data a target can send

  SgIoRequest() = default;
  // The header points into this object.
  SgIoRequest(const SgIoRequest&) = delete;
  SgIoRequest& operator=(const SgIoRequest&) = delete;

  // Fills the header for `cdbLength` bytes of `cdb`, exactly as many as the caller describes:
  // false, with nothing to send, when that is 0 or more than kMaxCdbLength, or when a data phase
  // has no buffer. A command with no direction or a length of 0 moves nothing.
  bool Build(const std::uint8_t* cdb, std::size_t cdbLength, SgDirection direction, void* data,
             std::uint32_t length, std::uint32_t timeoutSeconds);

  // For the call, and to read what the kernel wrote back.
  sg_io_hdr_t* Header() { return &io_; }
  const sg_io_hdr_t& Io() const { return io_; }

  // After the call: the bytes moved (the length asked for less the residue, never more, never
  // negative; 0 without a data phase), and the sense data the kernel wrote.
  std::uint32_t Transferred() const;
  const std::uint8_t* Sense() const { return sense_; }
  std::size_t SenseLength() const;

 private:
  sg_io_hdr_t io_{};
  std::uint8_t cdb_[kMaxCdbLength] = {};
  std::uint8_t sense_[kSenseCapacity] = {};
};

// The time-out in the milliseconds SG_IO takes: 0 stays 0 (the kernel's default), and what does
// not fit is the longest it can wait.
unsigned int SgTimeoutMilliseconds(std::uint32_t seconds);
// Back again, rounded up so that a command is never given less time than it had.
std::uint32_t SgTimeoutSeconds(unsigned int milliseconds);

}  // namespace zelta::linux_os

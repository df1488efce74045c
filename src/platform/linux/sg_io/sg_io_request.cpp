/*
 * Fills an SG_IO header that points at the command and sense buffers in the same object, and reads
 * the results back from it. Build comes first, then the ioctl on Header(), and only then
 * Transferred and SenseLength.
 */
#include "platform/linux/sg_io/sg_io_request.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace zelta::linux_os {

unsigned int SgTimeoutMilliseconds(std::uint32_t seconds) {
  // Multiplied in 64 bits: 4294968 seconds is 4294968000 ms, more than UINT_MAX, and is cut to
  // that.
  const std::uint64_t ms = static_cast<std::uint64_t>(seconds) * 1000u;
  return static_cast<unsigned int>(std::min<std::uint64_t>(ms, UINT_MAX));
}

std::uint32_t SgTimeoutSeconds(unsigned int milliseconds) {
  // 1001 ms gives 2000 / 1000 = 2 seconds; the 64-bit sum cannot wrap.
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(milliseconds) + 999u) / 1000u);
}

bool SgIoRequest::Build(const std::uint8_t* cdb, std::size_t cdbLength, SgDirection direction,
                        void* data, std::uint32_t length, std::uint32_t timeoutSeconds) {
  // Cleared before the checks, so a rejected call leaves no pointers from an earlier one.
  io_ = sg_io_hdr_t{};
  if (cdb == nullptr || cdbLength == 0 || cdbLength > kMaxCdbLength) return false;
  const bool noData = direction == SgDirection::None || length == 0;
  if (!noData && data == nullptr) return false;
  std::memset(cdb_, 0, sizeof cdb_);
  std::memcpy(cdb_, cdb, cdbLength);
  std::memset(sense_, 0, sizeof sense_);

  io_.interface_id = 'S';
  io_.dxfer_direction = noData                                 ? SG_DXFER_NONE
                        : direction == SgDirection::FromDevice ? SG_DXFER_FROM_DEV
                                                               : SG_DXFER_TO_DEV;
  io_.cmd_len = static_cast<unsigned char>(cdbLength);
  io_.cmdp = cdb_;
  io_.dxferp = noData ? nullptr : data;
  io_.dxfer_len = noData ? 0 : length;
  io_.sbp = sense_;
  io_.mx_sb_len = sizeof sense_;
  io_.timeout = SgTimeoutMilliseconds(timeoutSeconds);
  return true;
}

std::uint32_t SgIoRequest::Transferred() const {
  if (io_.dxfer_direction == SG_DXFER_NONE) return 0;
  // A negative residue counts as 0. With 2048 bytes asked for and a residue of 512, 1536 were
  // moved.
  const std::uint32_t resid = io_.resid < 0 ? 0u : static_cast<std::uint32_t>(io_.resid);
  return io_.dxfer_len - std::min(resid, io_.dxfer_len);
}

std::size_t SgIoRequest::SenseLength() const {
  return std::min<std::size_t>(io_.sb_len_wr, sizeof sense_);
}

}  // namespace zelta::linux_os

/*
 * Carries out a Windows-style direct SCSI pass-through request with Linux's SG_IO. The caller's
 * block is copied and checked, turned into an SgIoRequest and given to the KernelCalls object,
 * which may be the real kernel or the command helper. The result is then written back in the
 * Windows layout, with the sense data at the offset the caller chose.
 */
#include "platform/linux/sg_pass_through.h"

#include <scsi/sg.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/linux/sg_io/sg_io_request.h"
#include "platform/records.h"
#include "platform/system_error.h"

namespace zelta::linux_os {

namespace {

// SCSI status bytes. <scsi/scsi.h> has them shifted right by one, which is not what SG_IO reports.
constexpr std::uint8_t kStatusGood = 0x00;
constexpr std::uint8_t kStatusCheckCondition = 0x02;
constexpr std::uint8_t kStatusMask = 0x7E;  // bits 0, 6 and 7 may be vendor-specific
// host_status and driver_status; the kernel keeps these definitions to itself.
constexpr unsigned kHostOk = 0x00;
constexpr unsigned kDriverMask = 0x0F;  // the bits above are obsolete suggestions
constexpr unsigned kDriverOk = 0x00;
constexpr unsigned kDriverSense = 0x08;

// Checks all that later steps rely on, above all that the sense area lies within the output
// buffer.
bool IsValid(const SCSI_PASS_THROUGH_DIRECT& spt, std::uint32_t outBufferSize) {
  if (spt.Length != sizeof(SCSI_PASS_THROUGH_DIRECT)) return false;
  if (spt.CdbLength == 0 || spt.CdbLength > sizeof spt.Cdb) return false;
  if (spt.DataIn > SCSI_IOCTL_DATA_UNSPECIFIED) return false;
  // Added in 64 bits, as an offset near the 32-bit limit would otherwise wrap round and pass.
  if (spt.SenseInfoLength != 0 &&
      static_cast<std::uint64_t>(spt.SenseInfoOffset) + spt.SenseInfoLength > outBufferSize) {
    return false;
  }
  // A null buffer is accepted only when nothing is to be moved.
  return !(spt.DataBuffer == nullptr && spt.DataTransferLength != 0 &&
           spt.DataIn != SCSI_IOCTL_DATA_UNSPECIFIED);
}

}  // namespace

PassThroughResult SgPassThrough(KernelCalls& kernel, int fd, const void* inBuffer,
                                std::uint32_t inBufferSize, void* outBuffer,
                                std::uint32_t outBufferSize, std::uint32_t* bytesReturned,
                                std::uint32_t* lastError) {
  // Cleared first, so that every early return reports 0 bytes.
  if (bytesReturned != nullptr) *bytesReturned = 0;
  if (lastError != nullptr) *lastError = 0;
  if (inBuffer == nullptr || outBuffer == nullptr ||
      inBufferSize < sizeof(SCSI_PASS_THROUGH_DIRECT) ||
      outBufferSize < sizeof(SCSI_PASS_THROUGH_DIRECT)) {
    if (lastError != nullptr) *lastError = ERROR_INVALID_PARAMETER;
    return PassThroughResult::InvalidRequest;
  }
  SCSI_PASS_THROUGH_DIRECT spt;
  std::memcpy(&spt, inBuffer, sizeof spt);  // the caller's block need not be aligned
  if (!IsValid(spt, outBufferSize)) {
    if (lastError != nullptr) *lastError = ERROR_INVALID_PARAMETER;
    return PassThroughResult::InvalidRequest;
  }

  const SgDirection direction = spt.DataIn == SCSI_IOCTL_DATA_IN    ? SgDirection::FromDevice
                                : spt.DataIn == SCSI_IOCTL_DATA_OUT ? SgDirection::ToDevice
                                                                    : SgDirection::None;
  SgIoRequest request;
  if (!request.Build(spt.Cdb, spt.CdbLength, direction, spt.DataBuffer, spt.DataTransferLength,
                     spt.TimeOutValue)) {
    if (lastError != nullptr) *lastError = ERROR_INVALID_PARAMETER;
    return PassThroughResult::InvalidRequest;
  }
  const sg_io_hdr_t& io = request.Io();

  const int rc = kernel.Ioctl(fd, SG_IO, request.Header());
  if (rc < 0) {
    if (lastError != nullptr) *lastError = ErrnoError(-rc);
    // Only EPERM gives Refused, the result on which LinuxPlatform::PassThrough turns to the
    // command helper.
    return rc == -EPERM ? PassThroughResult::Refused : PassThroughResult::Failed;
  }

  // A driver_status of 0x18 becomes 0x08, which means that sense data is there and is no failure.
  const unsigned driver = io.driver_status & kDriverMask;
  if (io.host_status != kHostOk || (driver != kDriverOk && driver != kDriverSense)) {
    if (lastError != nullptr) *lastError = SgStatusError(io.host_status, io.driver_status);
    return PassThroughResult::Failed;
  }
  // Whatever the status (busy, reservation conflict, a check condition without sense), the drive
  // answered: the caller decides what that means.
  std::uint8_t status = io.status & kStatusMask;
  const std::size_t senseBytes = request.SenseLength();
  // Some drivers report a check condition only through driver_status.
  if (status == kStatusGood && driver == kDriverSense) status = kStatusCheckCondition;
  const bool checkCondition = status == kStatusCheckCondition;

  const std::uint32_t moved = request.Transferred();
  // Worked out before SenseInfoLength is overwritten below, as it is still the caller's room here:
  // 18 bytes of sense with room for 14 gives 14. Without a check condition no sense is passed on.
  const std::size_t senseCopied =
      checkCondition ? std::min<std::size_t>(senseBytes, spt.SenseInfoLength) : 0;

  spt.ScsiStatus = status;
  spt.DataTransferLength = moved;
  spt.SenseInfoLength = static_cast<std::uint8_t>(senseCopied);
  auto* out = static_cast<std::uint8_t*>(outBuffer);
  // The whole block goes back, with the fields not changed above as the caller sent them. It is
  // written from the copy, so the input and output buffers may be the same.
  std::memcpy(out, &spt, sizeof spt);
  if (senseCopied != 0) std::memcpy(out + spt.SenseInfoOffset, request.Sense(), senseCopied);
  if (bytesReturned != nullptr) {
    // The count reaches to the end of the sense data if that lies beyond the block: 18 bytes at
    // offset 64 end at 82. Otherwise it is the size of the block.
    const std::uint64_t senseEnd = senseCopied != 0 ? spt.SenseInfoOffset + senseCopied : 0;
    *bytesReturned = static_cast<std::uint32_t>(std::max<std::uint64_t>(sizeof spt, senseEnd));
  }
  return PassThroughResult::Done;
}

}  // namespace zelta::linux_os

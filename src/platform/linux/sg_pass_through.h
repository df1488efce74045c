#pragma once
// IOCTL_SCSI_PASS_THROUGH_DIRECT carried out through the kernel's SG_IO: the request block taken
// apart into an sg_io_hdr, and what the kernel answered put back into the block.

#include <cstdint>

#include "platform/linux/kernel_calls.h"

namespace zelta::linux_os {

enum class PassThroughResult {
  Done,            // the drive answered (its status byte and any sense are in the block)
  InvalidRequest,  // the block is malformed; the device was not touched
  Refused,         // the kernel refused the command for want of privilege (EPERM)
  Failed,          // the command did not complete: system call, host adapter or driver error
};

// inBuffer holds the request block; outBuffer receives it back with the status, the length moved
// and the sense data at SenseInfoOffset. They may be the same buffer. Only Done writes anything.
// lastError (may be null) receives the reason of any other result as a last-error value:
// ErrnoError, SgStatusError, or ERROR_INVALID_PARAMETER for a malformed block.
PassThroughResult SgPassThrough(KernelCalls& kernel, int fd, const void* inBuffer,
                                std::uint32_t inBufferSize, void* outBuffer,
                                std::uint32_t outBufferSize, std::uint32_t* bytesReturned,
                                std::uint32_t* lastError = nullptr);

}  // namespace zelta::linux_os

#pragma once
// The pass-through request block for tests that talk to a platform below the drive session, filled
// as the session fills it.

#include <cstdint>
#include <span>

#include "platform/platform.h"
#include "platform/records.h"

namespace zelta::testing {

// The session's time-out for every command: 30 hours.
inline constexpr std::uint32_t kSessionTimeoutSeconds = 108000;
// The same as SG_IO counts it.
inline constexpr unsigned kSessionTimeoutMs = kSessionTimeoutSeconds * 1000u;

// cdb: up to 12 bytes (the rest stay zero); length bytes move in direction (SCSI_IOCTL_DATA_*)
// from or to data; the sense area of 24 bytes lies after the block.
PassThroughRequest PassThroughBlock(std::span<const std::uint8_t> cdb, std::uint8_t direction,
                                    std::uint32_t length, void* data,
                                    std::uint32_t timeoutSeconds = kSessionTimeoutSeconds);

// IOCTL_SCSI_PASS_THROUGH_DIRECT with the whole block in and out, as the session sends it.
bool SendPassThrough(Platform& platform, HANDLE device, PassThroughRequest& block);

}  // namespace zelta::testing

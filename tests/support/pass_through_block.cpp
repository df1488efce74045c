/*
 * Fills a pass-through request for one 12-byte command and sends it through the platform, with the
 * same block as input and output.
 */
#include "support/pass_through_block.h"

#include <algorithm>

namespace zelta::testing {

PassThroughRequest PassThroughBlock(std::span<const std::uint8_t> cdb, std::uint8_t direction,
                                    std::uint32_t length, void* data,
                                    std::uint32_t timeoutSeconds) {
  PassThroughRequest block{};
  block.spt.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
  block.spt.CdbLength = 12;
  block.spt.SenseInfoLength = 24;
  block.spt.DataIn = direction;
  block.spt.DataTransferLength = length;
  block.spt.TimeOutValue = timeoutSeconds;
  // Only the pointer is stored, so data must outlive the sending of the block.
  block.spt.DataBuffer = data;
  block.spt.SenseInfoOffset = kPassThroughSenseOffset;
  // A shorter cdb leaves the block's initial zeros after it, a longer one is cut at 12. CdbLength
  // must be set by now.
  std::copy_n(cdb.begin(), std::min<std::size_t>(cdb.size(), block.spt.CdbLength), block.spt.Cdb);
  return block;
}

bool SendPassThrough(Platform& platform, HANDLE device, PassThroughRequest& block) {
  std::uint32_t returned = 0;
  return platform.DeviceIoControl(device, IOCTL_SCSI_PASS_THROUGH_DIRECT, &block, sizeof block,
                                  &block, sizeof block, &returned, nullptr);
}

}  // namespace zelta::testing

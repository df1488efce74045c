/*
 * Answers a storage property query from memory, without asking a device: it checks both buffers,
 * accepts one kind of query, and copies out as much of a fixed optical-drive descriptor as fits.
 */
#include "platform/storage_property.h"

#include <algorithm>
#include <cstring>

#include "platform/records.h"

namespace zelta {

bool AnswerStorageQuery(const void* inBuffer, std::uint32_t inBufferSize, void* outBuffer,
                        std::uint32_t outBufferSize, std::uint32_t* bytesReturned,
                        std::uint32_t busType) {
  constexpr std::uint32_t kHeader = 2 * sizeof(std::uint32_t);  // Version and Size
  if (inBuffer == nullptr || inBufferSize < kHeader || outBuffer == nullptr ||
      outBufferSize < kHeader) {
    return false;
  }
  std::uint32_t asked[2];
  // Copied rather than cast, since the caller's buffer may have any alignment.
  std::memcpy(asked, inBuffer, sizeof asked);
  if (asked[0] != StorageDeviceProperty || asked[1] != PropertyStandardQuery) return false;
  STORAGE_DEVICE_DESCRIPTOR descriptor{};
  descriptor.Version = sizeof descriptor;
  descriptor.Size = sizeof descriptor;
  descriptor.DeviceType = 0x05;  // CD-ROM
  descriptor.RemovableMedia = 1;
  descriptor.BusType = busType;
  // An 8-byte buffer gets just Version and Size; Size still tells the full length to ask for.
  const auto n = std::min<std::uint32_t>(outBufferSize, sizeof descriptor);
  std::memcpy(outBuffer, &descriptor, n);
  if (bytesReturned != nullptr) *bytesReturned = n;
  return true;
}

}  // namespace zelta

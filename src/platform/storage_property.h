#pragma once
// The answer to IOCTL_STORAGE_QUERY_PROPERTY for a device's standard properties, as the system
// gives it for an optical drive: the descriptor with the bus the drive sits on, cut to the
// caller's buffer. For the backends that make the answer themselves.

#include <cstdint>

namespace zelta {

// False when the query is not the standard device-property query or the buffer cannot hold the
// descriptor's header; the caller then fails the call with ERROR_INVALID_PARAMETER.
bool AnswerStorageQuery(const void* inBuffer, std::uint32_t inBufferSize, void* outBuffer,
                        std::uint32_t outBufferSize, std::uint32_t* bytesReturned,
                        std::uint32_t busType);

}  // namespace zelta

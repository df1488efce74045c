/*
 * Reads the sense key, ASC and ASCQ out of raw sense bytes by letting the response code in byte 0
 * pick one of two offset layouts.
 */
#include "drive/sense_data.h"

namespace zelta {

namespace {

constexpr std::uint8_t kResponseCodeMask = 0x7F;  // bit 7 of the fixed format is the VALID bit
constexpr std::uint8_t kFixedCurrent = 0x70;
constexpr std::uint8_t kFixedDeferred = 0x71;
constexpr std::uint8_t kDescriptorCurrent = 0x72;
constexpr std::uint8_t kDescriptorDeferred = 0x73;

struct Layout {
  std::size_t key;
  std::size_t asc;
  std::size_t ascq;
};
constexpr Layout kFixed{2, 12, 13};
constexpr Layout kDescriptor{1, 2, 3};

}  // namespace

SenseData DecodeSense(const std::uint8_t* bytes, std::size_t length) {
  SenseData sense;
  if (bytes == nullptr || length == 0) return sense;
  // 0xF0 is 0x70 with the VALID bit set and decodes the same way.
  const std::uint8_t code = bytes[0] & kResponseCodeMask;
  if (code < kFixedCurrent || code > kDescriptorDeferred) return sense;
  sense.valid = true;
  sense.descriptor = code == kDescriptorCurrent || code == kDescriptorDeferred;
  sense.deferred = code == kFixedDeferred || code == kDescriptorDeferred;
  const Layout& at = sense.descriptor ? kDescriptor : kFixed;
  // An 8-byte fixed answer still yields its key from byte 2, while ASC and ASCQ at 12 and 13 read
  // 0.
  auto byte = [&](std::size_t offset) -> std::uint8_t {
    return offset < length ? bytes[offset] : 0;
  };
  sense.senseKey = byte(at.key) & 0x0F;
  sense.asc = byte(at.asc);
  sense.ascq = byte(at.ascq);
  return sense;
}

}  // namespace zelta

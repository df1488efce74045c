#include "platform/sim/firmware_fault.h"

#include "platform/sim/firmware_drive.h"

namespace zelta::sim {

namespace {

// Where the inflated field sits in the answer.
struct FieldPlace {
  std::size_t offset = 0;
  int bits = 0;
};

FieldPlace PlaceOf(std::uint8_t opcode, std::optional<std::uint8_t> sub, LieField field) {
  if (field == LieField::Descriptor) {
    // Byte 3 of the first feature descriptor, which starts behind the 8-byte header.
    return opcode == kOpGetConfiguration ? FieldPlace{11, 8} : FieldPlace{};
  }
  switch (opcode) {
    case kOpInquiry:
      return {4, 8};
    case kOpRequestSense:
      return {7, 8};
    case kOpModeSense10:
    case kOpGetEventStatus:
      return {0, 16};
    case kOpGetConfiguration:
      return {0, 32};
    case kOpSelfTest:
      return sub == kSelfTestResult ? FieldPlace{0, 16} : FieldPlace{};
    default:
      return {};
  }
}

}  // namespace

int LieFieldBits(std::uint8_t opcode, std::optional<std::uint8_t> sub, LieField field) {
  return PlaceOf(opcode, sub, field).bits;
}

void ApplyLie(const Fault& fault, std::uint8_t cdbSub, std::vector<std::uint8_t>& data) {
  const FieldPlace place = PlaceOf(fault.opcode, cdbSub, fault.lieField);
  if (place.bits == 0) return;
  const std::size_t width = static_cast<std::size_t>(place.bits / 8);
  if (data.size() < place.offset + width) return;
  // A 32-bit data length of 0xFFFF lies boldly yet stays a positive number for the reader.
  const std::uint32_t largest = place.bits == 8 ? 0xFFu : 0xFFFFu;
  const std::uint32_t value = fault.lieValue.value_or(largest);
  for (std::size_t i = 0; i < width; ++i) {
    data[place.offset + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
  }
}

}  // namespace zelta::sim

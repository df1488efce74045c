#include "atapi_host.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zelta::kernel_drive {

namespace {

constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kModeSelect6 = 0x15;
constexpr std::uint8_t kModeSense6 = 0x1A;
constexpr std::uint8_t kModeSelect10 = 0x55;
constexpr std::uint8_t kModeSense10 = 0x5A;
constexpr std::uint32_t kHeader6 = 4;
constexpr std::uint32_t kHeader10 = 8;

void PutLength(std::array<std::uint8_t, 16>& cdb, std::uint32_t length) {
  cdb[7] = static_cast<std::uint8_t>(length >> 8);
  cdb[8] = static_cast<std::uint8_t>(length);
}

// The 10-byte form of a 6-byte mode command: flags, page and subpage stay, the length moves to
// bytes 7 and 8 and grows by the four bytes the longer header adds.
sim::DriveRequest TenByteForm(const sim::DriveRequest& six, std::uint8_t opcode,
                              std::uint32_t length) {
  sim::DriveRequest ten = six;
  ten.cdb.fill(0);
  ten.cdb[0] = opcode;
  ten.cdb[1] = opcode == kModeSense10 ? six.cdb[1] & 0x08 : six.cdb[1];  // DBD; PF and SP
  if (opcode == kModeSense10) {
    ten.cdb[2] = six.cdb[2];
    ten.cdb[3] = six.cdb[3];
  }
  PutLength(ten.cdb, length);
  ten.cdb[9] = six.cdb[5];
  ten.cdbLength = 10;
  return ten;
}

sim::DriveAnswer ModeSense6(const DeviceCommand& device, sim::DriveRequest& request) {
  const std::uint32_t allocation = request.cdb[4];
  // At least the whole 8-byte header, so that its fields can be carried over.
  std::vector<std::uint8_t> ten(std::max(kHeader10, allocation + kHeader10 - kHeader6), 0);
  sim::DriveRequest asTen =
      TenByteForm(request, kModeSense10, static_cast<std::uint32_t>(ten.size()));
  asTen.direction = sim::Direction::In;
  asTen.data = ten.data();
  asTen.length = static_cast<std::uint32_t>(ten.size());
  sim::DriveAnswer answer = device(asTen);
  if (!answer.carriedOut || answer.hang || !answer.IsGood()) {
    answer.transferred = 0;
    return answer;
  }
  const std::uint32_t received = std::min<std::uint32_t>(answer.transferred, asTen.length);
  // Mode data length, medium type, device-specific parameter and block descriptor length, each
  // in its 6-byte field; a length past what one byte holds says so by its largest value.
  const std::uint32_t length10 = (std::uint32_t{ten[0]} << 8) | ten[1];
  // The whole answer is 4 bytes shorter, and the shorter length field counts 1 byte less of it.
  const std::uint32_t length6 = length10 >= 3 ? length10 - 3 : 0;
  std::vector<std::uint8_t> six(kHeader6, 0);
  six[0] = static_cast<std::uint8_t>(std::min<std::uint32_t>(length6, 255));
  six[1] = ten[2];
  six[2] = ten[3];
  six[3] = static_cast<std::uint8_t>(std::min<std::uint32_t>((ten[6] << 8) | ten[7], 255));
  if (received > kHeader10) six.insert(six.end(), ten.begin() + kHeader10, ten.begin() + received);
  const std::uint32_t n =
      std::min<std::uint32_t>({static_cast<std::uint32_t>(six.size()), allocation, request.length});
  if (request.data != nullptr && n > 0) std::memcpy(request.data, six.data(), n);
  answer.transferred = request.data != nullptr ? n : 0;
  return answer;
}

sim::DriveAnswer ModeSelect6(const DeviceCommand& device, sim::DriveRequest& request) {
  const std::uint32_t length = request.cdb[4];
  if (length > 0 && length < kHeader6) {
    // Not even the header: the parameter list's length is wrong, as libata says of it.
    return sim::DriveAnswer::Check(0x05, 0x1A, 0x00);
  }
  std::vector<std::uint8_t> ten;
  if (length > 0) {
    const std::uint32_t sent =
        request.data == nullptr ? 0 : std::min<std::uint32_t>(length, request.length);
    std::vector<std::uint8_t> six(length, 0);
    if (sent > 0) std::memcpy(six.data(), request.data, sent);
    ten.assign(kHeader10, 0);
    ten[2] = six[1];  // medium type
    ten[3] = six[2];  // device-specific parameter
    ten[7] = six[3];  // block descriptor length
    ten.insert(ten.end(), six.begin() + kHeader6, six.begin() + std::max(sent, kHeader6));
  }
  const std::uint32_t tenLength = length == 0 ? 0 : length + kHeader10 - kHeader6;
  sim::DriveRequest asTen = TenByteForm(request, kModeSelect10, tenLength);
  asTen.direction = ten.empty() ? sim::Direction::None : sim::Direction::Out;
  asTen.data = ten.empty() ? nullptr : ten.data();
  asTen.length = static_cast<std::uint32_t>(ten.size());
  sim::DriveAnswer answer = device(asTen);
  answer.transferred = std::min<std::uint32_t>(length, request.length);
  if (!answer.carriedOut || answer.hang || !answer.IsGood()) answer.transferred = 0;
  return answer;
}

}  // namespace

sim::DriveAnswer SendAsAtapiHost(const DeviceCommand& device, sim::DriveRequest& request) {
  switch (request.cdb[0]) {
    case kModeSense6:
      return ModeSense6(device, request);
    case kModeSelect6:
      return ModeSelect6(device, request);
    default:
      break;
  }
  sim::DriveAnswer answer = device(request);
  const bool standardInquiry = request.cdb[0] == kInquiry && (request.cdb[1] & 0x03) == 0;
  if (standardInquiry && answer.carriedOut && !answer.hang && answer.IsGood() &&
      request.data != nullptr && answer.transferred >= 3 && request.data[2] == 0) {
    request.data[2] = 0x05;
    if (answer.transferred >= 4) request.data[3] = 0x32;
  }
  return answer;
}

}  // namespace zelta::kernel_drive

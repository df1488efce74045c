// The control endpoint of the bridge: standard requests, Get Max LUN and Bulk-Only Mass Storage
// Reset. A request the device does not know is stalled, as USB devices answer one.

#include <cstdio>
#include <utility>

#include "usb_storage_device.h"
#include "usbip_wire.h"

namespace zelta::kernel_drive {

namespace {

constexpr std::uint8_t kGetStatus = 0;
constexpr std::uint8_t kClearFeature = 1;
constexpr std::uint8_t kSetFeature = 3;
constexpr std::uint8_t kSetAddress = 5;
constexpr std::uint8_t kGetDescriptor = 6;
constexpr std::uint8_t kGetConfiguration = 8;
constexpr std::uint8_t kSetConfiguration = 9;
constexpr std::uint8_t kGetInterface = 10;
constexpr std::uint8_t kSetInterface = 11;
constexpr std::uint8_t kGetMaxLun = 0xFE;
constexpr std::uint8_t kBulkOnlyReset = 0xFF;
constexpr std::uint16_t kEndpointHalt = 0;

constexpr std::uint8_t kStandard = 0;
constexpr std::uint8_t kClass = 1;
constexpr std::uint8_t kToDevice = 0;
constexpr std::uint8_t kToInterface = 1;
constexpr std::uint8_t kToEndpoint = 2;

std::uint16_t Le16(const std::array<std::uint8_t, 8>& setup, std::size_t at) {
  return static_cast<std::uint16_t>(setup[at] | (setup[at + 1] << 8));
}

}  // namespace

std::optional<std::vector<std::uint8_t>> UsbStorageDevice::Descriptor(std::uint16_t value,
                                                                      std::uint16_t index) {
  const auto type = static_cast<std::uint8_t>(value >> 8);
  const auto number = static_cast<std::uint8_t>(value);
  switch (type) {
    case 1:
      return DeviceDescriptor(identity_);
    case 2:
      if (number != 0) return std::nullopt;
      return ConfigurationDescriptor(identity_, true, false);
    case 3:
      return StringDescriptor(identity_, number, index);
    case 6:
      return QualifierDescriptor(identity_);
    case 7:
      if (number != 0) return std::nullopt;
      return ConfigurationDescriptor(identity_, false, true);
    default:
      return std::nullopt;
  }
}

bool UsbStorageDevice::ClearHalt(std::uint16_t endpoint) {
  const bool in = (endpoint & 0x80) != 0;
  const auto number = static_cast<std::uint8_t>(endpoint & 0x0F);
  if (number == 0) return true;
  if ((in && number != kBulkInEndpoint) || (!in && number != kBulkOutEndpoint)) return false;
  // After a CBW it could not take, the device keeps both halts until the host resets it.
  if (!wedged_) (in ? inHalted_ : outHalted_) = false;
  Log(std::string("CLEAR HALT ") + (in ? "bulk-in" : "bulk-out") +
      (wedged_ ? ": kept, the device waits for a reset" : ""));
  return true;
}

void UsbStorageDevice::ResetFunction(const char* why) {
  ++resets_;
  const bool hung = phase_ == Phase::Hung;
  const bool busy = phase_ != Phase::Idle;
  phase_ = Phase::Idle;
  command_ = Command{};
  wedged_ = false;
  bridgeSense_.reset();
  Log(std::string("RESET ") + why + (busy ? ", the command in hand abandoned" : ""));
  // A bridge resets the drive it serves when it gives a command up, as a host adapter does.
  if (hung && hooks_.resetDrive) hooks_.resetDrive();
}

void UsbStorageDevice::Control(const Urb& urb, std::vector<UrbDone>* done) {
  const std::array<std::uint8_t, 8>& s = urb.setup;
  const std::uint8_t type = (s[0] >> 5) & 0x03;
  const std::uint8_t recipient = s[0] & 0x1F;
  const bool in = (s[0] & 0x80) != 0;
  const std::uint8_t request = s[1];
  const std::uint16_t value = Le16(s, 2);
  const std::uint16_t index = Le16(s, 4);
  const std::uint16_t length = Le16(s, 6);

  std::optional<std::vector<std::uint8_t>> reply;  // IN data; empty vector for an OUT request
  const std::vector<std::uint8_t> none;
  if (type == kStandard) {
    switch (request) {
      case kGetStatus:
        if (recipient == kToDevice) reply = std::vector<std::uint8_t>{0x01, 0};  // self-powered
        if (recipient == kToInterface && index == 0) reply = std::vector<std::uint8_t>{0, 0};
        if (recipient == kToEndpoint) {
          const std::uint16_t ep = index & 0x8F;
          if (ep == 0 || ep == 0x80) reply = std::vector<std::uint8_t>{0, 0};
          if (ep == (0x80 | kBulkInEndpoint)) reply = std::vector<std::uint8_t>{inHalted_, 0};
          if (ep == kBulkOutEndpoint) reply = std::vector<std::uint8_t>{outHalted_, 0};
        }
        break;
      case kClearFeature:
        if (recipient == kToEndpoint && value == kEndpointHalt && ClearHalt(index)) reply = none;
        break;
      case kSetFeature:
        if (recipient == kToEndpoint && value == kEndpointHalt) {
          const bool bulkIn = (index & 0x8F) == (0x80 | kBulkInEndpoint);
          const bool bulkOut = (index & 0x8F) == kBulkOutEndpoint;
          inHalted_ = inHalted_ || bulkIn;
          outHalted_ = outHalted_ || bulkOut;
          if (bulkIn || bulkOut) reply = none;
        }
        break;
      case kSetAddress:
        reply = none;  // the host controller sets the address itself
        break;
      case kGetDescriptor:
        if (recipient == kToDevice) reply = Descriptor(value, index);
        break;
      case kGetConfiguration:
        reply = std::vector<std::uint8_t>{configuration_};
        break;
      case kSetConfiguration:
        if (value == 0 || value == kConfigurationValue) {
          configuration_ = static_cast<std::uint8_t>(value);
          // A new configuration clears every halt; after a reset of the port it is how this
          // device learns that the host started it afresh.
          inHalted_ = outHalted_ = false;
          ResetFunction(value == 0 ? "unconfigured" : "configured");
          reply = none;
        }
        break;
      case kGetInterface:
        if (index == 0) reply = std::vector<std::uint8_t>{0};
        break;
      case kSetInterface:
        if (index == 0 && value == 0) {
          inHalted_ = outHalted_ = false;
          reply = none;
        }
        break;
      default:
        break;
    }
  } else if (type == kClass && recipient == kToInterface && index == 0 && value == 0) {
    if (request == kGetMaxLun && in && length == 1) reply = std::vector<std::uint8_t>{0};
    if (request == kBulkOnlyReset && !in && length == 0) {
      // The halts stay: the host clears them itself after the reset.
      const bool keptIn = inHalted_;
      const bool keptOut = outHalted_;
      ResetFunction("Bulk-Only Mass Storage Reset");
      inHalted_ = keptIn;
      outHalted_ = keptOut;
      reply = none;
    }
  }

  UrbDone result;
  result.seqnum = urb.seqnum;
  // A request answered with data must have asked for it, and one without must not; the request's
  // direction must be the transfer's, or data would go back on a transfer that carries none.
  if (!reply || in == reply->empty() || in != urb.in) {
    char text[64];
    std::snprintf(text, sizeof text, "CONTROL %02X %02X %04X %04X %u: stalled", s[0], request,
                  value, index, length);
    Log(text);
    result.status = usbip::kStatusStall;
  } else if (in) {
    const std::size_t n = std::min<std::size_t>({reply->size(), length, urb.length});
    result.data.assign(reply->begin(), reply->begin() + static_cast<std::ptrdiff_t>(n));
    result.actualLength = static_cast<std::uint32_t>(n);
  } else {
    result.actualLength = urb.length;
  }
  done->push_back(std::move(result));
}

}  // namespace zelta::kernel_drive

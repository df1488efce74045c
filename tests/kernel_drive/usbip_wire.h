#pragma once
// The USB/IP protocol between the kernel's virtual host controller (vhci-hcd) and a device's
// server: 48-byte headers in network byte order, CMD_SUBMIT with the data of an OUT transfer
// behind it, RET_SUBMIT with the data of an IN transfer behind it, CMD_UNLINK and RET_UNLINK.

#include <array>
#include <cstdint>
#include <string>

namespace zelta::kernel_drive::usbip {

inline constexpr std::uint32_t kCmdSubmit = 1;
inline constexpr std::uint32_t kCmdUnlink = 2;
inline constexpr std::uint32_t kRetSubmit = 3;
inline constexpr std::uint32_t kRetUnlink = 4;
inline constexpr std::uint32_t kDirOut = 0;
inline constexpr std::uint32_t kDirIn = 1;
inline constexpr std::size_t kHeaderSize = 48;
// number_of_packets of a transfer that is not isochronous.
inline constexpr std::uint32_t kNotIso = 0xFFFFFFFFu;

// URB status codes, as the kernel's errno values.
inline constexpr std::int32_t kStatusOk = 0;
inline constexpr std::int32_t kStatusStall = -32;      // -EPIPE
inline constexpr std::int32_t kStatusUnlinked = -104;  // -ECONNRESET
inline constexpr std::int32_t kStatusOverflow = -75;   // -EOVERFLOW

using HeaderBytes = std::array<std::uint8_t, kHeaderSize>;

struct Header {
  std::uint32_t command = 0;
  std::uint32_t seqnum = 0;
  std::uint32_t devid = 0;
  std::uint32_t direction = 0;
  std::uint32_t ep = 0;
  // CMD_SUBMIT
  std::uint32_t transferFlags = 0;
  std::uint32_t transferBufferLength = 0;
  std::uint32_t startFrame = 0;
  std::uint32_t numberOfPackets = 0;
  std::uint32_t interval = 0;
  std::array<std::uint8_t, 8> setup{};
  // CMD_UNLINK: the seqnum of the submission to take back (the same bytes as transferFlags)
  std::uint32_t UnlinkSeqnum() const { return transferFlags; }
};

Header Parse(const HeaderBytes& bytes);
HeaderBytes Encode(const Header& header);

// The replies a device sends. The server side sets devid, direction and ep to 0.
HeaderBytes RetSubmit(std::uint32_t seqnum, std::int32_t status, std::uint32_t actualLength);
HeaderBytes RetUnlink(std::uint32_t seqnum, std::int32_t status);

// Why a command from the host is not one this device can take, or empty. devid: the one the
// device was attached with; endpoints: bit n set when endpoint n exists, IN endpoints in the
// high 16 bits; maxLength: the longest transfer taken.
std::string Problem(const Header& header, std::uint32_t devid, std::uint32_t endpoints,
                    std::uint32_t maxLength);

}  // namespace zelta::kernel_drive::usbip

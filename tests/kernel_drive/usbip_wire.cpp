/*
 * Converts USB/IP headers between their 48 wire bytes and the Header struct, builds the device's
 * replies and judges the host's commands. Parse and Encode share one table of offsets, so a field
 * moved in one must move in the other. The reply builders fill a default Header and hand it to
 * Encode, so the fields they don't set go out as zero. Problem looks only at a parsed Header, and
 * an empty string is its sign of approval.
 */
#include "usbip_wire.h"

namespace zelta::kernel_drive::usbip {

namespace {

std::uint32_t Get32(const HeaderBytes& b, std::size_t at) {
  // Each byte is widened before the shift, because a plain byte would become a signed int and 0x80
  // or more shifted by 24 would reach its sign bit. Bytes 00 00 01 02 give 258.
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

void Put32(HeaderBytes& b, std::size_t at, std::uint32_t value) {
  b[at] = static_cast<std::uint8_t>(value >> 24);
  b[at + 1] = static_cast<std::uint8_t>(value >> 16);
  b[at + 2] = static_cast<std::uint8_t>(value >> 8);
  b[at + 3] = static_cast<std::uint8_t>(value);
}

}  // namespace

Header Parse(const HeaderBytes& bytes) {
  Header h;
  h.command = Get32(bytes, 0);
  h.seqnum = Get32(bytes, 4);
  h.devid = Get32(bytes, 8);
  h.direction = Get32(bytes, 12);
  h.ep = Get32(bytes, 16);
  h.transferFlags = Get32(bytes, 20);
  h.transferBufferLength = Get32(bytes, 24);
  h.startFrame = Get32(bytes, 28);
  h.numberOfPackets = Get32(bytes, 32);
  h.interval = Get32(bytes, 36);
  // The setup packet is the USB request as it goes on the wire, little-endian fields and all.
  for (std::size_t i = 0; i < 8; ++i) h.setup[i] = bytes[40 + i];
  return h;
}

HeaderBytes Encode(const Header& h) {
  HeaderBytes bytes{};
  Put32(bytes, 0, h.command);
  Put32(bytes, 4, h.seqnum);
  Put32(bytes, 8, h.devid);
  Put32(bytes, 12, h.direction);
  Put32(bytes, 16, h.ep);
  Put32(bytes, 20, h.transferFlags);
  Put32(bytes, 24, h.transferBufferLength);
  Put32(bytes, 28, h.startFrame);
  Put32(bytes, 32, h.numberOfPackets);
  Put32(bytes, 36, h.interval);
  for (std::size_t i = 0; i < 8; ++i) bytes[40 + i] = h.setup[i];
  return bytes;
}

HeaderBytes RetSubmit(std::uint32_t seqnum, std::int32_t status, std::uint32_t actualLength) {
  Header h;
  h.command = kRetSubmit;
  h.seqnum = seqnum;
  // The cast keeps the bit pattern: kStatusStall, -32, goes out as FF FF FF E0.
  h.transferFlags = static_cast<std::uint32_t>(status);  // status shares the offset
  h.transferBufferLength = actualLength;
  h.numberOfPackets = kNotIso;
  return Encode(h);
}

HeaderBytes RetUnlink(std::uint32_t seqnum, std::int32_t status) {
  Header h;
  h.command = kRetUnlink;
  h.seqnum = seqnum;
  h.transferFlags = static_cast<std::uint32_t>(status);
  return Encode(h);
}

std::string Problem(const Header& h, std::uint32_t devid, std::uint32_t endpoints,
                    std::uint32_t maxLength) {
  if (h.command != kCmdSubmit && h.command != kCmdUnlink) {
    return "command " + std::to_string(h.command) + " is not CMD_SUBMIT or CMD_UNLINK";
  }
  if (h.seqnum == 0) return "seqnum 0";
  if (h.devid != devid) {
    return "devid " + std::to_string(h.devid) + ", attached as " + std::to_string(devid);
  }
  // The remaining checks concern a transfer, which an unlink doesn't describe; its transferFlags
  // hold a seqnum instead.
  if (h.command == kCmdUnlink) return {};
  if (h.direction != kDirOut && h.direction != kDirIn) {
    return "direction " + std::to_string(h.direction);
  }
  const std::uint32_t bit = h.direction == kDirIn ? 16 : 0;
  // IN endpoint 1 is looked up as bit 17, OUT endpoint 1 as bit 1. The limit of 15 must be tested
  // first: OUT endpoint 17 would otherwise pass as IN endpoint 1, and larger numbers would shift
  // beyond the 32 bits.
  if (h.ep > 15 || (endpoints & (1u << (h.ep + bit))) == 0) {
    return std::string("no ") + (h.direction == kDirIn ? "IN" : "OUT") + " endpoint " +
           std::to_string(h.ep);
  }
  // Both 0 and kNotIso are taken to mean a transfer that is not isochronous.
  if (h.numberOfPackets != kNotIso && h.numberOfPackets != 0) {
    return "an isochronous transfer of " + std::to_string(h.numberOfPackets) + " packets";
  }
  if (h.transferBufferLength > maxLength) {
    return "a transfer of " + std::to_string(h.transferBufferLength) + " bytes (at most " +
           std::to_string(maxLength) + ")";
  }
  return {};
}

}  // namespace zelta::kernel_drive::usbip

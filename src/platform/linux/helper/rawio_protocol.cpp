/*
 * Turns requests, answers and greetings into framed bytes and back, and moves those frames over a
 * descriptor. Each frame is a header with magic, version, kind and body length, followed by fixed
 * fields and then the variable tails whose sizes those fields give. The encoders go through Writer
 * and the decoders through Reader, so both sides must list the fields in the same order and width.
 * ReadFrame checks the header and delivers the raw body, which the caller then passes to the
 * decoder for that kind. Decoders return an empty string on success and otherwise the reason for
 * refusal.
 */
#include "platform/linux/helper/rawio_protocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zelta::linux_os::rawio {

namespace {

constexpr std::uint8_t kMagic0 = 'Z';
constexpr std::uint8_t kMagic1 = 'R';

// Fixed parts of the bodies, before their variable tails.
constexpr std::size_t kRequestFixed = 1 + 1 + 1 + 1 + 4 + 4 + kCdbLength;
// In order: outcome, status, sense length, reserved, host status, driver status, error, resid,
// data length, reason length, reserved; 24 bytes in all. A field added to the encoder must be
// added here too, or the largest answers exceed MaxBody.
constexpr std::size_t kAnswerFixed = 1 + 1 + 1 + 1 + 2 + 2 + 4 + 4 + 4 + 2 + 2;
constexpr std::size_t kHelloFixed = 1 + 1 + 2;

// The largest body a kind can have, with every tail at its limit. DecodeHeader compares the
// announced length with it before ReadFrame allocates anything.
constexpr std::size_t MaxBody(Kind kind) {
  switch (kind) {
    case Kind::Request:
      return kRequestFixed + kMaxDevicePath + kMaxTransfer;
    case Kind::Answer:
      return kAnswerFixed + kMaxSense + kMaxTransfer + kMaxReason;
    case Kind::Hello:
      return kHelloFixed + kMaxReason;
  }
  return 0;
}

class Writer {
 public:
  explicit Writer(Kind kind) {
    // The last four bytes hold the place of the body length, which is known only in Finish.
    bytes_ = {kMagic0, kMagic1, kVersion, static_cast<std::uint8_t>(kind), 0, 0, 0, 0};
  }
  void U8(std::uint8_t value) { bytes_.push_back(value); }
  // Low byte first, whatever the machine's own order: 0x0108 goes out as 08 01.
  void U16(std::uint16_t value) {
    U8(static_cast<std::uint8_t>(value));
    U8(static_cast<std::uint8_t>(value >> 8));
  }
  void U32(std::uint32_t value) {
    U16(static_cast<std::uint16_t>(value));
    U16(static_cast<std::uint16_t>(value >> 16));
  }
  void Bytes(const void* data, std::size_t size) {
    const auto* from = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), from, from + size);
  }
  // Fills in the length without counting the header: a body of 300 bytes gives 2C 01 00 00. The
  // buffer is moved out, so the writer is finished after this call.
  std::vector<std::uint8_t> Finish() {
    const auto length = static_cast<std::uint32_t>(bytes_.size() - kHeaderSize);
    for (int i = 0; i < 4; ++i) bytes_[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return std::move(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Reads fields in order; once past the end it stays there and every later read gives zero.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // at_ never passes size_, so the subtraction cannot wrap, while at_ + count could for a huge
  // count.
  bool Has(std::size_t count) const { return ok_ && size_ - at_ >= count; }
  std::uint8_t U8() {
    if (!Has(1)) return Fail();
    return data_[at_++];
  }
  std::uint16_t U16() {
    // The low half is read in a statement of its own because C++ does not fix which operand of |
    // is evaluated first.
    const std::uint16_t low = U8();
    return static_cast<std::uint16_t>(low | U8() << 8);
  }
  std::uint32_t U32() {
    const std::uint32_t low = U16();
    return low | static_cast<std::uint32_t>(U16()) << 16;
  }
  // Returns a pointer into the caller's buffer, not a copy, so it lives only as long as that
  // buffer. A failed take leaves the position alone but marks the reader as failed for good.
  const std::uint8_t* Take(std::size_t count) {
    if (!Has(count)) {
      Fail();
      return nullptr;
    }
    const std::uint8_t* at = data_ + at_;
    at_ += count;
    return at;
  }
  // False after any failed read as well, so this one test proves that every field was there and
  // nothing is left over.
  bool AtEnd() const { return ok_ && at_ == size_; }
  bool Ok() const { return ok_; }

 private:
  std::uint8_t Fail() {
    ok_ = false;
    return 0;
  }
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

std::string Clipped(const std::string& text) {
  return text.substr(0, kMaxReason);
}

}  // namespace

std::vector<std::uint8_t> EncodeRequest(const Request& request) {
  Writer out(Kind::Request);
  out.U8(request.direction);
  out.U8(kCdbLength);
  // A path too long to send goes as none, which the helper refuses, rather than cut short.
  const bool pathFits = request.device.size() <= kMaxDevicePath;
  out.U8(static_cast<std::uint8_t>(pathFits ? request.device.size() : 0));
  out.U8(0);
  // For data in, this is the number of bytes wanted and no data follow. For data out it must equal
  // data.size(), since DecodeRequest refuses a shorter or longer tail.
  out.U32(request.length);
  out.U32(request.timeoutSeconds);
  out.Bytes(request.cdb, kCdbLength);
  if (pathFits) out.Bytes(request.device.data(), request.device.size());
  if (request.direction == kDataOut) out.Bytes(request.data.data(), request.data.size());
  return out.Finish();
}

std::vector<std::uint8_t> EncodeAnswer(const Answer& answer) {
  // Oversized parts are cut to their limits first, and the length fields are written from the cut
  // sizes, so fields and tails agree.
  const std::size_t sense = std::min(answer.sense.size(), kMaxSense);
  const std::size_t data = std::min<std::size_t>(answer.data.size(), kMaxTransfer);
  const std::string reason = Clipped(answer.reason);
  Writer out(Kind::Answer);
  out.U8(static_cast<std::uint8_t>(answer.outcome));
  out.U8(answer.status);
  out.U8(static_cast<std::uint8_t>(sense));
  out.U8(0);
  out.U16(answer.hostStatus);
  out.U16(answer.driverStatus);
  // Signed values travel as their two's complement bits: -1 goes as FF FF FF FF and the decoder's
  // cast restores it.
  out.U32(static_cast<std::uint32_t>(answer.error));
  out.U32(static_cast<std::uint32_t>(answer.resid));
  out.U32(static_cast<std::uint32_t>(data));
  out.U16(static_cast<std::uint16_t>(reason.size()));
  out.U16(0);
  out.Bytes(answer.sense.data(), sense);
  out.Bytes(answer.data.data(), data);
  out.Bytes(reason.data(), reason.size());
  return out.Finish();
}

std::vector<std::uint8_t> EncodeHello(const Hello& hello) {
  const std::string reason = Clipped(hello.reason);
  Writer out(Kind::Hello);
  out.U8(hello.ready ? 1 : 0);
  out.U8(0);
  out.U16(static_cast<std::uint16_t>(reason.size()));
  out.Bytes(reason.data(), reason.size());
  return out.Finish();
}

// The header must hold kHeaderSize bytes. Magic and version come first, since the meaning of the
// later bytes depends on them; bodyLength is written only on success.
std::string DecodeHeader(const std::uint8_t* header, Kind expected, std::uint32_t* bodyLength) {
  if (header[0] != kMagic0 || header[1] != kMagic1) return "not a frame of this program";
  if (header[2] != kVersion) return "protocol version " + std::to_string(header[2]);
  if (header[3] != static_cast<std::uint8_t>(expected)) {
    return "unexpected message kind " + std::to_string(header[3]);
  }
  // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would shift
  // into the sign bit.
  const std::uint32_t length =
      static_cast<std::uint32_t>(header[4]) | static_cast<std::uint32_t>(header[5]) << 8 |
      static_cast<std::uint32_t>(header[6]) << 16 | static_cast<std::uint32_t>(header[7]) << 24;
  if (length > MaxBody(expected)) return "message of " + std::to_string(length) + " bytes";
  *bodyLength = length;
  return {};
}

// Fields are stored as they are read, so after a refusal the request may be half filled and must
// not be used.
std::string DecodeRequest(const std::uint8_t* body, std::size_t size, Request* request) {
  Reader in(body, size);
  request->direction = in.U8();
  const std::uint8_t cdbLength = in.U8();
  const std::uint8_t pathLength = in.U8();
  const std::uint8_t reserved = in.U8();
  request->length = in.U32();
  request->timeoutSeconds = in.U32();
  const std::uint8_t* cdb = in.Take(kCdbLength);
  // One check covers all the fixed fields, because a failure in any of them sticks in the reader.
  if (!in.Ok()) return "request cut short";
  if (request->direction > kNoData) return "unknown direction";
  if (cdbLength != kCdbLength) return "CDB of " + std::to_string(cdbLength) + " bytes";
  if (reserved != 0) return "reserved byte set";
  if (request->length > kMaxTransfer) {
    return "length " + std::to_string(request->length) + " beyond " + std::to_string(kMaxTransfer);
  }
  if (request->direction == kNoData && request->length != 0) return "length without a direction";
  if (request->timeoutSeconds == 0 || request->timeoutSeconds > kMaxTimeoutSeconds) {
    return "time-out of " + std::to_string(request->timeoutSeconds) + " s";
  }
  if (pathLength == 0 || pathLength > kMaxDevicePath) return "device path length";
  std::memcpy(request->cdb, cdb, kCdbLength);
  const std::uint8_t* path = in.Take(pathLength);
  if (path == nullptr) return "request cut short";
  request->device.assign(reinterpret_cast<const char*>(path), pathLength);
  // A C string ends at the first zero byte, so a path with one inside could be checked as one name
  // and opened as another.
  if (request->device.find('\0') != std::string::npos) return "device path holds a zero byte";
  request->data.clear();
  if (request->direction == kDataOut) {
    const std::uint8_t* data = in.Take(request->length);
    if (data == nullptr) return "request cut short";
    request->data.assign(data, data + request->length);
  }
  // Also refuses data sent along with a request whose direction is not out, since those bytes were
  // never taken.
  if (!in.AtEnd()) return "request longer than its fields";
  return {};
}

// Needs the request being answered, since its direction and length decide how much data may come
// back.
std::string DecodeAnswer(const std::uint8_t* body, std::size_t size, const Request& request,
                         Answer* answer) {
  Reader in(body, size);
  const std::uint8_t outcome = in.U8();
  answer->status = in.U8();
  const std::uint8_t senseLength = in.U8();
  const std::uint8_t reserved = in.U8();
  answer->hostStatus = in.U16();
  answer->driverStatus = in.U16();
  answer->error = static_cast<std::int32_t>(in.U32());
  answer->resid = static_cast<std::int32_t>(in.U32());
  const std::uint32_t dataLength = in.U32();
  const std::uint16_t reasonLength = in.U16();
  const std::uint16_t reserved2 = in.U16();
  if (!in.Ok()) return "answer cut short";
  if (outcome > static_cast<std::uint8_t>(Outcome::SystemError)) return "unknown outcome";
  answer->outcome = static_cast<Outcome>(outcome);
  if (reserved != 0 || reserved2 != 0) return "reserved field set";
  if (senseLength > kMaxSense) return "too much sense data";
  const bool dataIn = request.direction == kDataIn;
  // Data may be shorter than asked for but never longer, and any other direction allows none. This
  // keeps the reply within what the requester made room for.
  if (dataLength > (dataIn ? request.length : 0u)) return "more data than asked for";
  if (reasonLength > kMaxReason) return "reason too long";
  const std::uint8_t* sense = in.Take(senseLength);
  const std::uint8_t* data = in.Take(dataLength);
  const std::uint8_t* reason = in.Take(reasonLength);
  // Must come before the assigns: a failed take gave a null pointer, and AtEnd is then false.
  if (!in.AtEnd()) return "answer size does not match its fields";
  answer->sense.assign(sense, sense + senseLength);
  answer->data.assign(data, data + dataLength);
  answer->reason.assign(reinterpret_cast<const char*>(reason), reasonLength);
  return {};
}

std::string DecodeHello(const std::uint8_t* body, std::size_t size, Hello* hello) {
  Reader in(body, size);
  const std::uint8_t ready = in.U8();
  const std::uint8_t reserved = in.U8();
  const std::uint16_t reasonLength = in.U16();
  if (!in.Ok()) return "greeting cut short";
  // Only 0 and 1 are accepted for the flag, so another value is an error rather than a yes.
  if (ready > 1 || reserved != 0) return "malformed greeting";
  if (reasonLength > kMaxReason) return "reason too long";
  const std::uint8_t* reason = in.Take(reasonLength);
  if (!in.AtEnd()) return "greeting size does not match its fields";
  hello->ready = ready == 1;
  hello->reason.assign(reinterpret_cast<const char*>(reason), reasonLength);
  return {};
}

namespace {

// 1 when all `size` bytes came, 0 at end of file before the first byte, -1 at end of file later
// on, -2 on a read error.
int ReadAll(int fd, std::uint8_t* to, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    // A pipe or socket may deliver a message in pieces, so reading goes on from where the last
    // piece ended.
    const ssize_t n = ::read(fd, to + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -2;
    if (n == 0) return got == 0 ? 0 : -1;
    got += static_cast<std::size_t>(n);
  }
  return 1;
}

}  // namespace

// End means the other side closed between messages, and problem is then left as it was. A close
// anywhere after the first header byte is Truncated.
ReadStatus ReadFrame(int fd, Kind expected, std::vector<std::uint8_t>* body, std::string* problem) {
  std::uint8_t header[kHeaderSize];
  const int headerRead = ReadAll(fd, header, sizeof header);
  if (headerRead == 0) return ReadStatus::End;
  if (headerRead == -1) {
    *problem = "the pipe closed inside a message";
    return ReadStatus::Truncated;
  }
  if (headerRead < 0) {
    *problem = std::string("read: ") + std::strerror(errno);
    return ReadStatus::Failed;
  }
  std::uint32_t length = 0;
  *problem = DecodeHeader(header, expected, &length);
  if (!problem->empty()) return ReadStatus::Malformed;
  body->resize(length);
  // An empty body needs no read, which would otherwise be attempted on an empty buffer. A result
  // of 0 here still means a cut message, since its header had arrived.
  const int bodyRead = length == 0 ? 1 : ReadAll(fd, body->data(), length);
  if (bodyRead == 1) return ReadStatus::Frame;
  if (bodyRead == -2) {
    *problem = std::string("read: ") + std::strerror(errno);
    return ReadStatus::Failed;
  }
  *problem = "the pipe closed inside a message";
  return ReadStatus::Truncated;
}

bool WriteFrame(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t sent = 0;
  bool socket = true;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE, but send works only on
    // sockets. The first ENOTSOCK switches the rest of the frame to write, where the process must
    // ignore SIGPIPE itself to get false back.
    ssize_t n = socket ? ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL) : -1;
    if (n < 0 && socket && errno == ENOTSOCK) {
      socket = false;
      continue;
    }
    if (!socket) n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A call may accept only part of the frame; the next one continues after it. A false return
    // can therefore leave a partial frame with the reader.
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace zelta::linux_os::rawio

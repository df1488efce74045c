#pragma once
// What the Linux backend and its command helper say to each other over their pipe. Every message is
// a frame: an 8-byte header ("ZR", version, kind, body length as little-endian 32 bits) and a body
// whose layout the kind fixes. The helper trusts nothing it reads, so every decoder checks each
// field and the exact size before anything is used.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelta::linux_os::rawio {

constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kCdbLength = 12;
constexpr std::uint32_t kMaxTransfer = 65536;         // the session's data buffers
constexpr std::uint32_t kMaxTimeoutSeconds = 108000;  // the session's command time-out
constexpr std::size_t kMaxDevicePath = 64;
constexpr std::size_t kMaxSense = 252;  // the most sense data a target can send
constexpr std::size_t kMaxReason = 240;

// The pass-through block's direction codes.
constexpr std::uint8_t kDataOut = 0;
constexpr std::uint8_t kDataIn = 1;
constexpr std::uint8_t kNoData = 2;

enum class Kind : std::uint8_t { Hello = 1, Request = 2, Answer = 3 };

struct Request {
  std::string device;  // "/dev/sr0"
  std::uint8_t cdb[kCdbLength] = {};
  std::uint8_t direction = kNoData;
  std::uint32_t length = 0;  // bytes to move
  std::uint32_t timeoutSeconds = 0;
  std::vector<std::uint8_t> data;  // a data-out command's bytes, exactly `length` of them
};

enum class Outcome : std::uint8_t {
  Completed = 0,    // SG_IO returned; the fields below are the kernel's
  Refused = 1,      // the helper would not carry it out; `reason` says why
  SystemError = 2,  // opening the device or SG_IO failed with `error`
};

struct Answer {
  Outcome outcome = Outcome::Refused;
  std::int32_t error = 0;  // errno for SystemError
  std::uint8_t status = 0;
  std::uint16_t hostStatus = 0;
  std::uint16_t driverStatus = 0;
  std::int32_t resid = 0;
  std::vector<std::uint8_t> sense;  // at most kMaxSense bytes
  std::vector<std::uint8_t> data;   // a data-in command's bytes, at most the length asked for
  std::string reason;               // at most kMaxReason characters
};

// The helper's first frame: whether it can carry out commands at all.
struct Hello {
  bool ready = false;
  std::string reason;  // why not
};

std::vector<std::uint8_t> EncodeRequest(const Request& request);
std::vector<std::uint8_t> EncodeAnswer(const Answer& answer);
std::vector<std::uint8_t> EncodeHello(const Hello& hello);

// The body length a valid header announces for `expected`, checked against the largest body that
// kind can have; an empty text, or what is wrong.
std::string DecodeHeader(const std::uint8_t* header, Kind expected, std::uint32_t* bodyLength);
// Each returns an empty text on success, or what is wrong; after a failure the output may hold
// anything.
std::string DecodeRequest(const std::uint8_t* body, std::size_t size, Request* request);
// `request` is the one this answers: data may come back only for data-in, never more than asked.
std::string DecodeAnswer(const std::uint8_t* body, std::size_t size, const Request& request,
                         Answer* answer);
std::string DecodeHello(const std::uint8_t* body, std::size_t size, Hello* hello);

enum class ReadStatus {
  Frame,      // a whole frame is in `body`
  End,        // the other side closed the pipe between frames
  Truncated,  // the pipe closed inside a frame
  Malformed,  // the header is not one of ours
  Failed,     // the read failed
};

// Reads one frame of the kind expected from a blocking descriptor, retrying on EINTR.
ReadStatus ReadFrame(int fd, Kind expected, std::vector<std::uint8_t>* body, std::string* problem);
// Writes all of `bytes`; false on any failure, without raising SIGPIPE on a socket.
bool WriteFrame(int fd, const std::vector<std::uint8_t>& bytes);

}  // namespace zelta::linux_os::rawio

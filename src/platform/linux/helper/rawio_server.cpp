/*
 * Turns a decoded request into a checked SG_IO command and the command's result into an answer,
 * over a pipe, until the conversation ends. ServeConnection reads and decodes a frame, hands it to
 * Serve and writes the answer before it reads again, so after the greeting requests and answers
 * alternate. Serve tests the path, the data size and the command before it opens the drive, and
 * closes the drive before it returns.
 */
#include "platform/linux/helper/rawio_server.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/linux/helper/rawio_commands.h"
#include "platform/linux/sg_io/sg_io_request.h"

namespace zelta::linux_os::rawio {

namespace {

Answer Refusal(std::string reason) {
  Answer answer;
  answer.outcome = Outcome::Refused;
  answer.reason = std::move(reason);
  return answer;
}

// `error` is a positive errno, so callers negate what DeviceAccess returned: -ENOENT from
// OpenDrive arrives here as ENOENT.
Answer Failure(int error, const std::string& what) {
  Answer answer;
  answer.outcome = Outcome::SystemError;
  answer.error = error;
  answer.reason = what + ": " + std::strerror(error);
  return answer;
}

}  // namespace

Answer Serve(const Request& request, DeviceAccess& access) {
  if (std::string reason = CheckDevicePath(request.device); !reason.empty()) {
    return Refusal(std::move(reason));
  }
  // The command is built with `length`, not with the size of the data, so 8 bytes sent for a
  // length of 10 would have the kernel read past the buffer.
  if (request.direction == kDataOut && request.data.size() != request.length) {
    return Refusal("data of " + std::to_string(request.data.size()) + " bytes for a length of " +
                   std::to_string(request.length));
  }
  if (std::string reason = CheckCommand(request); !reason.empty()) {
    return Refusal(std::move(reason));
  }

  // The data phase has a buffer of its own, as the pipe cannot carry the caller's.
  const bool dataPhase = request.direction != kNoData && request.length != 0;
  // Must stay in place until SgIo returns, because Build is given its address; the resize comes
  // only after that.
  std::vector<std::uint8_t> buffer;
  if (dataPhase) {
    buffer =
        request.direction == kDataOut ? request.data : std::vector<std::uint8_t>(request.length, 0);
  }
  const SgDirection direction = request.direction == kDataIn    ? SgDirection::FromDevice
                                : request.direction == kDataOut ? SgDirection::ToDevice
                                                                : SgDirection::None;
  SgIoRequest io;
  if (!io.Build(request.cdb, kCdbLength, direction, buffer.data(), request.length,
                request.timeoutSeconds)) {
    return Refusal("the command cannot be put into an SG_IO request");
  }

  std::string reason;
  const int fd = access.OpenDrive(request.device, &reason);
  if (fd < 0) {
    // A filled reason makes this a refusal and drops the errno; an empty one means a plain system
    // failure.
    if (!reason.empty()) return Refusal(std::move(reason));
    return Failure(-fd, "cannot open " + request.device);
  }

  const int rc = access.SgIo(fd, io.Header());
  // Closed before the result is looked at, so a failed command does not leak the descriptor.
  access.Close(fd);
  if (rc < 0) return Failure(-rc, "SG_IO");

  const sg_io_hdr_t& done = io.Io();
  Answer answer;
  answer.outcome = Outcome::Completed;
  answer.status = done.status;
  answer.hostStatus = done.host_status;
  answer.driverStatus = done.driver_status;
  answer.resid = done.resid;
  answer.sense.assign(io.Sense(), io.Sense() + std::min(io.SenseLength(), kMaxSense));
  if (request.direction == kDataIn && dataPhase) {
    // Cut to what arrived: 36 bytes transferred of 2048 asked for send back 36, without the zeros
    // behind them.
    buffer.resize(io.Transferred());
    answer.data = std::move(buffer);
  }
  return answer;
}

int ServeConnection(int in, int out, DeviceAccess& access, const Hello& hello) {
  if (!WriteFrame(out, EncodeHello(hello)) || !hello.ready) return 1;
  std::vector<std::uint8_t> body;
  for (;;) {
    std::string problem;
    switch (ReadFrame(in, Kind::Request, &body, &problem)) {
      case ReadStatus::End:
        return 0;
      case ReadStatus::Frame:
        break;
      case ReadStatus::Malformed:
        // After a bad header the start of the next frame is unknown, so the connection cannot go
        // on.
        WriteFrame(out, EncodeAnswer(Refusal("malformed request: " + problem)));
        return 1;
      case ReadStatus::Truncated:
      case ReadStatus::Failed:
        return 1;  // nobody left to answer
    }
    Request request;
    if (std::string wrong = DecodeRequest(body.data(), body.size(), &request); !wrong.empty()) {
      WriteFrame(out, EncodeAnswer(Refusal("malformed request: " + wrong)));
      return 1;
    }
    if (!WriteFrame(out, EncodeAnswer(Serve(request, access)))) return 1;
  }
}

}  // namespace zelta::linux_os::rawio

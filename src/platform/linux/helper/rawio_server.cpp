#include "platform/linux/helper/rawio_server.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/linux/helper/rawio_commands.h"

namespace zelta::linux_os::rawio {

namespace {

Answer Refusal(std::string reason) {
  Answer answer;
  answer.outcome = Outcome::Refused;
  answer.reason = std::move(reason);
  return answer;
}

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
  if (request.direction == kDataOut && request.data.size() != request.length) {
    return Refusal("data of " + std::to_string(request.data.size()) + " bytes for a length of " +
                   std::to_string(request.length));
  }
  if (std::string reason = CheckCommand(request); !reason.empty()) {
    return Refusal(std::move(reason));
  }

  std::string reason;
  const int fd = access.OpenDrive(request.device, &reason);
  if (fd < 0) {
    if (!reason.empty()) return Refusal(std::move(reason));
    return Failure(-fd, "cannot open " + request.device);
  }

  const bool noData = request.direction == kNoData || request.length == 0;
  std::vector<std::uint8_t> buffer;
  if (!noData) {
    buffer =
        request.direction == kDataOut ? request.data : std::vector<std::uint8_t>(request.length, 0);
  }
  std::uint8_t cdb[kCdbLength];
  std::memcpy(cdb, request.cdb, sizeof cdb);
  std::uint8_t sense[kMaxSense] = {};

  sg_io_hdr_t io{};
  io.interface_id = 'S';
  io.dxfer_direction = noData                         ? SG_DXFER_NONE
                       : request.direction == kDataIn ? SG_DXFER_FROM_DEV
                                                      : SG_DXFER_TO_DEV;
  io.cmd_len = kCdbLength;
  io.cmdp = cdb;
  io.dxferp = noData ? nullptr : buffer.data();
  io.dxfer_len = noData ? 0 : request.length;
  io.sbp = sense;
  io.mx_sb_len = sizeof sense;
  io.timeout = request.timeoutSeconds * 1000u;  // at most 108,000,000 ms

  const int rc = access.SgIo(fd, &io);
  access.Close(fd);
  if (rc < 0) return Failure(-rc, "SG_IO");

  Answer answer;
  answer.outcome = Outcome::Completed;
  answer.status = io.status;
  answer.hostStatus = io.host_status;
  answer.driverStatus = io.driver_status;
  answer.resid = io.resid;
  answer.sense.assign(sense, sense + std::min<std::size_t>(io.sb_len_wr, sizeof sense));
  if (request.direction == kDataIn && !noData) {
    const std::uint32_t resid = io.resid < 0 ? 0u : static_cast<std::uint32_t>(io.resid);
    buffer.resize(request.length - std::min(resid, request.length));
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

// Feeds arbitrary bytes to the command helper's side of its pipe, as the helper reads them: frames
// from a pipe, each request decoded and checked against the commands it may carry out. What
// decodes must be a request the helper can handle as it stands (fields in range, data of the
// length given) and must encode back to the very bytes it came from. The same bodies go to the
// answer decoder, whose results must fit the request they answer.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/helper/rawio_commands.h"
#include "platform/linux/helper/rawio_protocol.h"

namespace {

using namespace zelta::linux_os::rawio;

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckRequest(const std::vector<std::uint8_t>& body) {
  Request request;
  if (!DecodeRequest(body.data(), body.size(), &request).empty()) return;
  Check(request.direction <= kNoData);
  Check(request.length <= kMaxTransfer);
  Check(request.direction != kNoData || request.length == 0);
  Check(request.timeoutSeconds >= 1 && request.timeoutSeconds <= kMaxTimeoutSeconds);
  Check(!request.device.empty() && request.device.size() <= kMaxDevicePath);
  Check(request.data.size() == (request.direction == kDataOut ? request.length : 0u));
  const std::vector<std::uint8_t> again = EncodeRequest(request);
  Check(again.size() == body.size() + kHeaderSize);
  Check(std::equal(body.begin(), body.end(), again.begin() + kHeaderSize));
  CheckDevicePath(request.device);
  CheckCommand(request);
}

void CheckAnswer(const std::vector<std::uint8_t>& body) {
  Request asked;
  asked.direction = kDataIn;
  asked.length = 4096;
  Answer answer;
  if (!DecodeAnswer(body.data(), body.size(), asked, &answer).empty()) return;
  Check(answer.data.size() <= asked.length);
  Check(answer.sense.size() <= kMaxSense);
  Check(answer.reason.size() <= kMaxReason);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return 0;
  // An empty pipe takes 64 KiB without blocking.
  const std::size_t sent = std::min<std::size_t>(size, 65536);
  if (::write(pipeFds[1], data, sent) != static_cast<ssize_t>(sent)) std::abort();
  ::close(pipeFds[1]);
  std::vector<std::uint8_t> body;
  std::string problem;
  while (ReadFrame(pipeFds[0], Kind::Request, &body, &problem) == ReadStatus::Frame) {
    CheckRequest(body);
    CheckAnswer(body);
  }
  ::close(pipeFds[0]);
  return 0;
}

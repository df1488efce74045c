/*
 * Serves one USB/IP host in a single loop: wait, read a header, check it, read any OUT data, pass
 * it to the device, send what completed. Run drives all of this on the calling thread, and one
 * vector of UrbDone carries completions from the device calls to Send. The set pending_ links Take
 * and Send: a seqnum enters on submission and leaves when its completion is sent or an unlink
 * takes it back. Each way out of Run has recorded its reason through Fail first.
 */
#include "usbip_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "usbip_wire.h"

namespace zelta::kernel_drive {

UsbipConnection::UsbipConnection(int fd, UsbStorageDevice& device, std::uint32_t devid,
                                 std::function<void(const std::string&)> log)
    : fd_(fd), device_(device), devid_(devid), log_(std::move(log)) {}

UsbipConnection::Ended UsbipConnection::Fail(Ended how, std::string why) {
  why_ = std::move(why);
  if (log_) log_("USBIP " + why_);
  return how;
}

// A stream socket may deliver less than asked: a 48-byte header arriving as 20 and then 28 bytes
// takes two rounds. A closed connection (0 from recv) counts as failure, even partway through.
bool UsbipConnection::ReadExactly(void* buffer, std::size_t n) {
  auto* at = static_cast<std::uint8_t*>(buffer);
  while (n > 0) {
    const ssize_t got = ::recv(fd_, at, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

void UsbipConnection::GivenBack(const std::vector<UrbDone>& done) {
  for (const UrbDone& d : done) {
    // Only submissions enter pending_, so an unlink reply has no entry of its own to remove.
    if (!d.unlinkReply) pending_.erase(d.seqnum);
  }
}

bool UsbipConnection::Acceptable(const usbip::Header& h) {
  const std::string problem =
      usbip::Problem(h, devid_, UsbStorageDevice::kEndpoints, UsbStorageDevice::kMaxTransfer);
  if (!problem.empty()) Fail(Ended::Malformed, "not taken from the host: " + problem);
  return problem.empty();
}

bool UsbipConnection::Take(const usbip::Header& h, std::vector<std::uint8_t> out,
                           std::vector<UrbDone>* done) {
  // Run has checked the header already, but Take is public and can be called without Run.
  if (!Acceptable(h)) return false;
  if (h.command == usbip::kCmdUnlink) {
    const std::size_t before = done->size();
    device_.Unlink(h.seqnum, h.UnlinkSeqnum(), done);
    // Unlink may append nothing, so the size is compared before back() is read. Only a submission
    // reported as unlinked is freed here; otherwise its seqnum stays until its own completion
    // passes through GivenBack.
    if (done->size() > before && done->back().status == usbip::kStatusUnlinked) {
      pending_.erase(h.UnlinkSeqnum());
    }
    return true;
  }
  // insert reports false for a seqnum already present: a second submission 7 while the first is
  // unanswered ends the connection, but once 7 is given back it may be used again.
  if (!pending_.insert(h.seqnum).second) {
    Fail(Ended::Malformed,
         "not taken from the host: seqnum " + std::to_string(h.seqnum) + " in use");
    return false;
  }
  Urb urb;
  urb.seqnum = h.seqnum;
  // Acceptable has limited ep to 15, so the narrowing loses nothing.
  urb.endpoint = static_cast<std::uint8_t>(h.ep);
  urb.in = h.direction == usbip::kDirIn;
  urb.length = h.transferBufferLength;
  urb.setup = h.setup;
  if (!urb.in) urb.out = std::move(out);
  device_.Submit(std::move(urb), done);
  return true;
}

bool UsbipConnection::Send(const std::vector<UrbDone>& done) {
  GivenBack(done);
  for (const UrbDone& d : done) {
    const usbip::HeaderBytes header = d.unlinkReply
                                          ? usbip::RetUnlink(d.seqnum, d.status)
                                          : usbip::RetSubmit(d.seqnum, d.status, d.actualLength);
    std::vector<std::uint8_t> message(header.begin(), header.end());
    message.insert(message.end(), d.data.begin(), d.data.end());
    std::size_t sent = 0;
    while (sent < message.size()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
      // would by default end the process.
      const ssize_t n = ::send(fd_, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
  }
  return true;
}

UsbipConnection::Ended UsbipConnection::Run(const std::function<bool()>& stop, int pollMs) {
  std::vector<UrbDone> done;
  while (true) {
    if (stop && stop()) return Fail(Ended::Stopped, "stopped");
    int timeout = pollMs;
    if (const std::optional<double> deadline = device_.Deadline(); deadline && device_.Now()) {
      // Seconds become milliseconds, rounded up: 0.5 ms left gives 1, where 0 would spin until the
      // deadline. A deadline already past is clamped to 0, and pollMs is the upper limit so that
      // stop is still asked in time.
      const double wait = (*deadline - *device_.Now()) * 1000.0;
      timeout = std::clamp(static_cast<int>(std::ceil(wait)), 0, pollMs);
    }
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeout);
    if (ready < 0 && errno != EINTR) return Fail(Ended::Failed, std::strerror(errno));
    done.clear();
    if (ready <= 0) {
      device_.Tick(&done);
      if (!Send(done)) return Fail(Ended::HostClosed, "the host closed the connection");
      continue;
    }
    usbip::HeaderBytes bytes;
    if (!ReadExactly(bytes.data(), bytes.size())) {
      return Fail(Ended::HostClosed, "the host closed the connection");
    }
    const usbip::Header h = usbip::Parse(bytes);
    // The data of an OUT transfer follows its header, which is checked before it is read.
    if (!Acceptable(h)) return Ended::Malformed;
    std::vector<std::uint8_t> out;
    // Only an OUT submission has bytes behind its header; reading them for another command would
    // swallow the next header.
    if (h.command == usbip::kCmdSubmit && h.direction == usbip::kDirOut &&
        h.transferBufferLength > 0) {
      out.resize(h.transferBufferLength);
      if (!ReadExactly(out.data(), out.size())) {
        return Fail(Ended::HostClosed, "the host closed the connection inside a transfer");
      }
    }
    if (!Take(h, std::move(out), &done)) return Ended::Malformed;
    device_.Tick(&done);
    if (!Send(done)) return Fail(Ended::HostClosed, "the host closed the connection");
    if (device_.Unplugged()) return Fail(Ended::Unplugged, "unplugged by the bridge's script");
  }
}

}  // namespace zelta::kernel_drive

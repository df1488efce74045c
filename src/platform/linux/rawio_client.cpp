/*
 * Sends SCSI commands through a separate helper program when the kernel refuses them to this
 * process. HelperKernel::Ioctl turns an SG_IO header into a request, RawioClient::Transact starts
 * the helper if need be and exchanges one frame each way, and Ioctl writes the answer back into
 * the same header. Transact holds mutex_ for the whole exchange, so a client has one command under
 * way at a time. Failures go through Fail, which stops the helper and leaves the state and text
 * that HelperAdvice turns into a message.
 */
#include "platform/linux/rawio_client.h"

#include <linux/capability.h>
#include <poll.h>
#include <scsi/sg.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/sg_io/sg_io_request.h"

#ifndef ZELTA_RAWIO_HELPER_PATH
// The build may define another path. LinuxPlatform::PassThrough takes an empty path to mean that
// there is no helper.
#define ZELTA_RAWIO_HELPER_PATH "/usr/local/libexec/zelta/zelta-rawio-helper"
#endif
#ifndef ZELTA_RAWIO_GROUP
#define ZELTA_RAWIO_GROUP "zelta"
#endif

namespace zelta::linux_os {

namespace {

constexpr int kGreetingSeconds = 10;
constexpr int kMaxRestarts = 3;  // one that keeps ending is not started for ever
constexpr auto kEndGrace = std::chrono::milliseconds(500);

// Kept per thread, as commands for different drives may run at once; the note has to be taken on
// the thread that ran the command.
thread_local std::string helperNote;

// Text from the helper goes into one trace line: printable characters only.
std::string Printable(const std::string& text) {
  std::string clean = text;
  for (char& c : clean) {
    // isprint is undefined for a negative char, hence the cast. A line feed becomes '?', so "a\nb"
    // gives "a?b" and stays on one line.
    if (std::isprint(static_cast<unsigned char>(c)) == 0) c = '?';
  }
  return clean;
}

// Starts `path` with `fd` as its descriptors 0 and 1: 0 with its process id, or an errno.
int Spawn(const std::string& path, int fd, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The same socket serves both ways: the helper reads requests on 0 and writes answers on 1. The
  // copies made by dup2 stay open across the exec although `fd` itself is close-on-exec.
  posix_spawn_file_actions_adddup2(&actions, fd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
  std::string program = path;
  char* argv[] = {program.data(), nullptr};
  char* envp[] = {nullptr};  // it reads none, and gets none
  // posix_spawn returns the error number itself, so errno is not consulted.
  const int error = ::posix_spawn(pid, path.c_str(), &actions, nullptr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

}  // namespace

std::string RawioHelperPath() {
  return ZELTA_RAWIO_HELPER_PATH;
}

std::string RawioHelperGroup() {
  return ZELTA_RAWIO_GROUP;
}

// Asks the kernel for the calling thread's capability sets. Version 3 of the call fills two 32-bit
// halves, so the array needs two elements; CAP_SYS_RAWIO is number 17 and so lies in the first. A
// failed call counts as not holding it.
bool ProcessHoldsRawio() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  return (data[0].effective & (1u << CAP_SYS_RAWIO)) != 0;
}

// ---- The client ------------------------------------------------------------------------------

RawioClient::RawioClient(std::string helperPath) : path_(std::move(helperPath)) {}

// The keeper thread has to be joined by Stop before its member is destroyed, as destroying a
// joinable std::thread ends the program.
RawioClient::~RawioClient() {
  std::lock_guard lock(mutex_);
  Stop();
}

// Waits while Transact is running, so a long command on this drive delays the answer.
HelperState RawioClient::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::string RawioClient::Problem() const {
  std::lock_guard lock(mutex_);
  return problem_;
}

// Called with mutex_ held. It also serves before a helper exists: Stop then finds no descriptor,
// process or thread and does nothing.
void RawioClient::Fail(HelperState state, std::string problem) {
  Stop();
  state_ = state;
  problem_ = std::move(problem);
}

// Called with mutex_ held and no helper running. It checks the path, spawns the helper from the
// keeper thread and waits for its greeting; on false, Fail has already recorded why.
bool RawioClient::Start() {
  if (::access(path_.c_str(), X_OK) != 0) {
    // Saved at once, since later calls may change errno.
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      Fail(HelperState::Missing, path_ + " is not installed");
    } else if (error == EACCES || error == EPERM) {
      Fail(HelperState::NotPermitted, path_ + ": " + std::strerror(error));
    } else {
      Fail(HelperState::Failed, path_ + ": " + std::strerror(error));
    }
    return false;
  }
  // Close-on-exec keeps pair[0] out of the helper. If it inherited that end, closing fd_ in Stop
  // would not give it an end of input.
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    Fail(HelperState::Failed, std::string("socketpair: ") + std::strerror(errno));
    return false;
  }
  // The helper ends with the thread that started it (its parent-death signal), so a thread of
  // its own starts it and lives until Stop, whichever thread asked for the helper.
  std::promise<std::pair<int, pid_t>> spawned;
  // Has to be taken before the promise is moved into the thread.
  std::future<std::pair<int, pid_t>> outcome = spawned.get_future();
  {
    // An earlier Stop left this true; unless it is reset, the new keeper would return at once and
    // the helper would end with it.
    std::lock_guard keeper(keeperMutex_);
    keeperStop_ = false;
  }
  // The promise moves into the thread: set_value may still be inside the promise when get()
  // returns here, so this frame must not own it.
  keeper_ = std::thread([this, fd = pair[1], spawned = std::move(spawned)]() mutable {
    pid_t pid = -1;
    const int error = Spawn(path_, fd, &pid);
    spawned.set_value({error, pid});
    std::unique_lock keeper(keeperMutex_);
    // The predicate covers a Stop that sets the flag before this wait begins, as well as spurious
    // wake-ups.
    keeperWake_.wait(keeper, [this] { return keeperStop_; });
  });
  // Blocks until the spawn has succeeded or failed. Our copy of the helper's end is closed next,
  // or a read on pair[0] would never see the end when the helper dies.
  const auto [error, pid] = outcome.get();
  ::close(pair[1]);
  if (error != 0) {
    ::close(pair[0]);
    Fail(error == EACCES || error == EPERM ? HelperState::NotPermitted
         : error == ENOENT                 ? HelperState::Missing
                                           : HelperState::Failed,
         path_ + ": " + std::strerror(error));
    return false;
  }
  // From here on Stop owns the process and the descriptor; on the earlier failure paths pair[0]
  // had to be closed by hand.
  pid_ = pid;
  fd_ = pair[0];

  // The greeting comes at once; a helper that hangs instead is not waited for.
  timeval limit{kGreetingSeconds, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::vector<std::uint8_t> body;
  std::string problem;
  rawio::Hello hello;
  const rawio::ReadStatus status = rawio::ReadFrame(fd_, rawio::Kind::Hello, &body, &problem);
  if (status != rawio::ReadStatus::Frame) {
    Fail(HelperState::Failed,
         "no greeting from " + path_ + (problem.empty() ? std::string() : ": " + problem));
    return false;
  }
  // An empty string from the decoder means that the greeting was good.
  if (std::string wrong = rawio::DecodeHello(body.data(), body.size(), &hello); !wrong.empty()) {
    Fail(HelperState::Failed, path_ + ": " + wrong);
    return false;
  }
  if (!hello.ready) {
    Fail(HelperState::NotReady, Printable(hello.reason));
    return false;
  }
  limit = {0, 0};  // a command may take as long as its time-out
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  state_ = HelperState::Ready;
  // Never reset: it lets Transact start the helper again after a later failure.
  wasReady_ = true;
  problem_.clear();
  return true;
}

// The order matters: the closed socket asks the helper to leave, EndHelper collects it, and only
// then may the keeper go. Letting the keeper go first would set off the parent-death signal before
// the helper could leave by itself. Calling it twice is harmless.
void RawioClient::Stop() {
  if (fd_ >= 0) ::close(fd_);  // the helper reads the end of its pipe and leaves
  fd_ = -1;
  EndHelper();
  {
    std::lock_guard keeper(keeperMutex_);
    keeperStop_ = true;
  }
  keeperWake_.notify_all();
  if (keeper_.joinable()) keeper_.join();
}

// Polls every 5 ms for up to 500 ms, then kills the helper and waits for it, so that no zombie
// remains. The keeper thread started the process, but any thread of this program may wait for it.
void RawioClient::EndHelper() {
  if (pid_ <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + kEndGrace;
  int status = 0;
  // 0 means that it is still running; its process id or an error ends the loop.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
}

// False means that no usable answer came. The failed request is not sent again; only the next call
// may start a new helper.
bool RawioClient::Transact(const rawio::Request& request, rawio::Answer* answer) {
  std::lock_guard lock(mutex_);
  switch (state_) {
    case HelperState::Missing:
    case HelperState::NotPermitted:
    case HelperState::NotReady:
      return false;  // nothing will change while the program runs
    case HelperState::Failed:
      // One that never came up would not come up for the next command either.
      if (!wasReady_ || restarts_ >= kMaxRestarts) return false;
      // Counted over the client's whole life and also when the start fails: after the first start
      // there are at most three more.
      ++restarts_;
      [[fallthrough]];
    case HelperState::NotStarted:
      if (!Start()) return false;
      break;
    case HelperState::Ready:
      break;
  }
  if (!rawio::WriteFrame(fd_, rawio::EncodeRequest(request))) {
    Fail(HelperState::Failed, path_ + " ended");
    return false;
  }
  std::vector<std::uint8_t> body;
  std::string problem;
  const rawio::ReadStatus status = rawio::ReadFrame(fd_, rawio::Kind::Answer, &body, &problem);
  if (status != rawio::ReadStatus::Frame) {
    Fail(HelperState::Failed,
         path_ + (status == rawio::ReadStatus::End ? " ended" : ": " + problem));
    return false;
  }
  if (std::string wrong = rawio::DecodeAnswer(body.data(), body.size(), request, answer);
      !wrong.empty()) {
    // A bad answer ends the helper too, so the next request begins on a new socket with no
    // leftover bytes.
    Fail(HelperState::Failed, path_ + ": " + wrong);
    return false;
  }
  return true;
}

// ---- SG_IO through the helper ----------------------------------------------------------------

HelperKernel::HelperKernel(RawioClient& client, std::string devicePath)
    : client_(client), devicePath_(std::move(devicePath)) {}

int HelperKernel::Open(const std::string& /*path*/, int /*flags*/) {
  return -ENOSYS;
}
int HelperKernel::Close(int /*fd*/) {
  return -ENOSYS;
}
int HelperKernel::Stat(const std::string& /*path*/, struct stat* /*info*/) {
  return -ENOSYS;
}
int HelperKernel::ReadLink(const std::string& /*path*/, std::string* /*target*/) {
  return -ENOSYS;
}
std::string HelperKernel::GroupName(gid_t /*gid*/) {
  return {};
}

// Returns 0 or a negative errno, as SgPassThrough expects of a kernel. The descriptor is unused
// because the helper is given the device's path instead.
int HelperKernel::Ioctl(int /*fd*/, unsigned long request, void* argument) {
  if (request != SG_IO || argument == nullptr) return -ENOTTY;
  auto& io = *static_cast<sg_io_hdr_t*>(argument);
  if (io.cmd_len != rawio::kCdbLength || io.cmdp == nullptr) return -EINVAL;

  rawio::Request out;
  out.device = devicePath_;
  std::memcpy(out.cdb, io.cmdp, rawio::kCdbLength);
  out.direction = io.dxfer_direction == SG_DXFER_FROM_DEV ? rawio::kDataIn
                  : io.dxfer_direction == SG_DXFER_TO_DEV ? rawio::kDataOut
                                                          : rawio::kNoData;
  out.length = out.direction == rawio::kNoData ? 0 : io.dxfer_len;
  if (out.length > rawio::kMaxTransfer || (out.length != 0 && io.dxferp == nullptr)) return -EINVAL;
  // SG_IO counts in milliseconds and the request in whole seconds: 1500 becomes 2. The clamp keeps
  // the value between 1 and the protocol's limit.
  out.timeoutSeconds =
      std::clamp<std::uint32_t>(SgTimeoutSeconds(io.timeout), 1, rawio::kMaxTimeoutSeconds);
  if (out.direction == rawio::kDataOut) {
    const auto* data = static_cast<const std::uint8_t*>(io.dxferp);
    out.data.assign(data, data + out.length);
  }

  rawio::Answer answer;
  if (!client_.Transact(out, &answer)) {
    helperNote = "helper unavailable: " + Printable(client_.Problem());
    return -EPERM;  // the kernel's refusal stands
  }
  switch (answer.outcome) {
    case rawio::Outcome::Refused:
      helperNote = "helper refused: " + Printable(answer.reason);
      // Not EPERM: SgPassThrough reports that as Refused, but this as Failed.
      return -EACCES;
    case rawio::Outcome::SystemError:
      helperNote = "helper: " + Printable(answer.reason);
      // An error number that is not positive becomes EIO, so that it cannot pass for success.
      return answer.error > 0 ? -answer.error : -EIO;
    case rawio::Outcome::Completed:
      break;
  }
  helperNote = "through the command helper";
  io.status = answer.status;
  // The older form of the status, shifted right by one: 0x02 becomes 0x01.
  io.masked_status = static_cast<unsigned char>((answer.status >> 1) & 0x7F);
  io.host_status = answer.hostStatus;
  io.driver_status = answer.driverStatus;
  io.resid = answer.resid;
  // Cut to the caller's sense buffer; sb_len_wr below reports what was really copied.
  const std::size_t sense = std::min<std::size_t>(answer.sense.size(), io.mx_sb_len);
  if (sense != 0 && io.sbp != nullptr) std::memcpy(io.sbp, answer.sense.data(), sense);
  io.sb_len_wr = static_cast<unsigned char>(io.sbp != nullptr ? sense : 0);
  if (!answer.data.empty()) std::memcpy(io.dxferp, answer.data.data(), answer.data.size());
  return 0;
}

// ---- What the trace and the operator hear -----------------------------------------------------

std::string TakeHelperNote() {
  return std::exchange(helperNote, std::string());
}

// Called before each pass-through, so that a note nobody took is not credited to the next command.
void ClearHelperNote() {
  helperNote.clear();
}

std::string HelperAdvice(HelperState state, const std::string& problem, const std::string& path,
                         const std::string& group) {
  const std::string refused = "The system refused the drive's self-test commands: ";
  switch (state) {
    case HelperState::Missing:
      return refused + "they need the capability CAP_SYS_RAWIO, which only the command helper " +
             path +
             " holds, and it is not installed. Install it from the package, or from a build: " +
             "sudo groupadd -f " + group + " && sudo install -D -m 0750 -g " + group +
             " zelta-rawio-helper " + path + " && sudo setcap cap_sys_rawio=p " + path;
    case HelperState::NotPermitted:
      return refused + "only members of the group " + group + " may have the command helper " +
             path + " send them. Add yourself to it (sudo usermod -aG " + group + " $USER) " +
             "and log in again";
    case HelperState::NotReady:
      return refused + "the command helper " + path + " cannot send them, as " + problem +
             ". Give it the capability with: sudo setcap cap_sys_rawio=p " + path;
    case HelperState::Failed:
      return refused + "the command helper failed (" + problem + ")";
    // The empty result tells HelperRefusalAdvice to go on to the next drive's helper.
    case HelperState::NotStarted:
    case HelperState::Ready:
      break;
  }
  return {};
}

}  // namespace zelta::linux_os

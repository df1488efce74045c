#pragma once
// The backend's side of the command helper: starting it, one request at a time over its pipe, and a
// stand-in kernel whose SG_IO goes through it, so that the pass-through code stays the same.

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/linux/helper/rawio_protocol.h"
#include "platform/linux/kernel_calls.h"

namespace zelta::linux_os {

// Where the build installs the helper, and the group whose members may run it.
std::string RawioHelperPath();
std::string RawioHelperGroup();

// Whether this process holds CAP_SYS_RAWIO in effect, and so may send any command itself.
bool ProcessHoldsRawio();

enum class HelperState {
  NotStarted,
  Ready,         // running, and said it can carry out commands
  Missing,       // there is no program at the helper's path
  NotPermitted,  // this user may not run it
  NotReady,      // it runs but cannot carry out commands; Problem() says why
  Failed,        // it could not be started, or ended or broke off; Problem() says why
};

class RawioClient {
 public:
  explicit RawioClient(std::string helperPath);
  ~RawioClient();
  RawioClient(const RawioClient&) = delete;
  RawioClient& operator=(const RawioClient&) = delete;

  // Carries out one request, starting the helper on first use and again after a helper that was
  // ready has ended. False when no answer came; State() and Problem() then say why.
  bool Transact(const rawio::Request& request, rawio::Answer* answer);

  HelperState State() const;
  std::string Problem() const;
  const std::string& Path() const { return path_; }

 private:
  bool Start();
  void Stop();
  void EndHelper();
  void Fail(HelperState state, std::string problem);

  const std::string path_;
  mutable std::mutex mutex_;
  HelperState state_ = HelperState::NotStarted;
  std::string problem_;
  bool wasReady_ = false;
  int restarts_ = 0;
  pid_t pid_ = -1;
  int fd_ = -1;

  std::thread keeper_;  // the helper's parent, from its start to Stop
  std::mutex keeperMutex_;
  std::condition_variable keeperWake_;
  bool keeperStop_ = false;
};

// SG_IO for one device through the helper; every other call fails with ENOTTY or ENOSYS. When the
// helper cannot be had the ioctl fails with EPERM, as the kernel's refusal did.
class HelperKernel : public KernelCalls {
 public:
  HelperKernel(RawioClient& client, std::string devicePath);

  int Open(const std::string& path, int flags) override;
  int Close(int fd) override;
  int Ioctl(int fd, unsigned long request, void* argument) override;
  int Stat(const std::string& path, struct stat* info) override;
  int ReadLink(const std::string& path, std::string* target) override;
  std::string GroupName(gid_t gid) override;

 private:
  RawioClient& client_;
  std::string devicePath_;
};

// What the last pass-through on this thread has to say for the trace (the helper carried it out, or
// why it did not), taken once.
std::string TakeHelperNote();
void ClearHelperNote();

// The advice line after refused commands when the helper could not take them over; empty for a
// state that calls for none.
std::string HelperAdvice(HelperState state, const std::string& problem, const std::string& path,
                         const std::string& group);

}  // namespace zelta::linux_os

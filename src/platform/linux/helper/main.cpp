// zelta-rawio-helper: the one part of ZELTA that holds CAP_SYS_RAWIO. The Linux backend starts it
// when the kernel refuses a drive command for want of that capability, and talks to it over the
// descriptors 0 (requests) and 1 (answers). It reads no settings and no environment.

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "platform/linux/helper/rawio_server.h"
#include "platform/linux/helper/rawio_system.h"

int main() {
  using namespace zelta::linux_os::rawio;

  // Ends with the program that started it; the pipe's end of file covers a death before this.
  const pid_t parent = ::getppid();
  ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
  if (::getppid() != parent) return 1;
  ::signal(SIGPIPE, SIG_IGN);

  Hello hello;
  hello.reason = CloseInheritedDescriptors();  // nothing of the caller's but the pipe
  if (hello.reason.empty()) hello.reason = DropPrivileges();
  hello.ready = hello.reason.empty();
  SystemDeviceAccess access;
  return ServeConnection(STDIN_FILENO, STDOUT_FILENO, access, hello);
}

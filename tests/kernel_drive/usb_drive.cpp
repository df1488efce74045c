// zelta-kernel-drive usb: one drive of a scenario behind a USB bridge of our own, attached to the
// kernel's virtual host controller (vhci-hcd, USB/IP) as a high-speed mass-storage device, so
// that usb-storage, the SCSI layer and sr meet our firmware as they meet a drive in a USB
// enclosure. The bridge's behaviour is the scenario drive's "usbBridge".
//
//   zelta-kernel-drive usb --port N [--scenario S] [--drive N] [--log FILE] [--vhci DIR]
//
// --port: the virtual host controller's high-speed port (0 to 7). SIGUSR1 unplugs the drive
// (closes the connection, as a cable pulled out), SIGUSR2 plugs it in again; SIGTERM ends it.

#include "usb_drive.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "firmware_log.h"
#include "served_drive.h"
#include "usbip_connection.h"

namespace zelta::kernel_drive {

namespace {

volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t unplugRequested = 0;
volatile std::sig_atomic_t plugRequested = 0;
void OnStop(int) {
  stopRequested = 1;
}
void OnUnplug(int) {
  unplugRequested = 1;
}
void OnPlug(int) {
  plugRequested = 1;
}

constexpr int kHighSpeed = 3;  // USB_SPEED_HIGH

struct Options {
  int port = -1;
  ServedDriveOptions served;
  std::string vhci = "/sys/devices/platform/vhci_hcd.0";
};

int Usage() {
  std::fputs(
      "usage: zelta-kernel-drive usb --port N [--scenario S] [--drive N] [--log FILE] "
      "[--vhci DIR]\n",
      stderr);
  return 64;
}

// Both ends of a loopback TCP connection: USB/IP runs over TCP, and the host controller takes a
// connected stream socket of the process that attaches it.
bool ConnectedPair(int* server, int* client, std::string* error) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bool ok = listener >= 0 &&
            ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listener, 1) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  *client = ok ? ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
  ok = ok && *client >= 0 &&
       ::connect(*client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  *server = ok ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  if (*server < 0) {
    *error = std::string("no loopback connection (is lo up?): ") + std::strerror(errno);
    if (*client >= 0) ::close(*client);
    ok = false;
  }
  if (listener >= 0) ::close(listener);
  if (ok) {
    const int one = 1;
    ::setsockopt(*server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return ok;
}

// Hands the client end to the host controller; it keeps the socket for as long as the device is
// attached. A port that was just let go takes a moment to be free again.
bool Attach(const Options& options, int client, std::uint32_t devid, std::string* error) {
  const std::string path = options.vhci + "/attach";
  char line[64];
  std::snprintf(line, sizeof line, "%d %d %u %d", options.port, client, devid, kHighSpeed);
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      *error = path + ": " + std::strerror(errno) + " (is the module vhci_hcd loaded?)";
      return false;
    }
    const ssize_t n = ::write(fd, line, std::strlen(line));
    const int saved = errno;
    ::close(fd);
    if (n >= 0) return true;
    *error = path + ": " + std::strerror(saved);
    if (saved != EBUSY) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace

int ServeUsb(int argc, char** argv) {
  Options options;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    if (arg == "--port") {
      options.port = std::atoi(value);
    } else if (TakeServedDriveOption(arg, value, &options.served)) {
    } else if (arg == "--vhci") {
      options.vhci = value;
    } else {
      return Usage();
    }
  }
  if (options.port < 0 || options.port > 7) return Usage();
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  action.sa_handler = OnUnplug;
  sigaction(SIGUSR1, &action, nullptr);
  action.sa_handler = OnPlug;
  sigaction(SIGUSR2, &action, nullptr);

  ServedDrive served;
  if (!LoadServedDrive(options.served, &served)) return 1;
  FirmwareLog& log = served.log;
  sim::SimPc* pc = served.pc.get();
  const int drive = served.drive;
  sim::FirmwareDrive* firmware = served.firmware;
  const sim::UsbBridge bridge = pc->Device(drive).usbBridge.value_or(sim::UsbBridge{});

  int commands = 0;
  UsbStorageDevice::Hooks hooks;
  hooks.now = [pc] { return pc->Now(); };
  hooks.log = [&log, pc](const std::string& line) { log.Line(pc->Now(), line); };
  hooks.resetDrive = [&] {
    firmware->PowerOn(pc->Now());
    log.Line(pc->Now(), "DRIVE reset by the bridge");
  };
  hooks.drive = [&](sim::DriveRequest& request) {
    const sim::DriveAnswer answer = pc->SendToDevice(drive, request);
    std::string line = "CMD " + std::to_string(++commands) + " " + RequestText(request);
    if (answer.hang || !answer.carriedOut) {
      line += " HANG until the host resets the bridge";
    } else {
      line += AnswerText(request, answer, firmware);
    }
    log.Line(pc->Now(), line);
    return answer;
  };
  UsbIdentity identity;
  // Each port's bridge its own serial number, as each enclosure has.
  identity.serial = "00000000000" + std::to_string(options.port + 1);
  UsbStorageDevice device(bridge, identity, hooks);
  const std::uint32_t devid = (1u << 16) | static_cast<std::uint32_t>(options.port + 2);

  bool first = true;
  std::string error;
  while (stopRequested == 0) {
    int server = -1;
    int client = -1;
    if (!ConnectedPair(&server, &client, &error) || !Attach(options, client, devid, &error)) {
      std::fprintf(stderr, "zelta-kernel-drive: %s\n", error.c_str());
      if (client >= 0) ::close(client);
      if (server >= 0) ::close(server);
      return 1;
    }
    ::close(client);
    if (first) {
      log.Line(pc->Now(), "serving USB port " + std::to_string(options.port) + ": " +
                              served.description + " behind a bridge of subclass " +
                              std::to_string(bridge.subclass));
      first = false;
    } else {
      log.Line(pc->Now(), "attached again on USB port " + std::to_string(options.port));
    }
    UsbipConnection connection(server, device, devid, hooks.log);
    connection.Run([] { return stopRequested != 0 || unplugRequested != 0; });
    ::close(server);
    unplugRequested = 0;
    log.Line(pc->Now(), "detached: " + connection.Why());
    // Out of the port until asked to come back.
    while (stopRequested == 0 && plugRequested == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    plugRequested = 0;
    if (stopRequested == 0) device.Replug();
  }
  log.Line(pc->Now(), "stopped");
  return 0;
}

}  // namespace zelta::kernel_drive

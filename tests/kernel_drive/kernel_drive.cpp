// zelta-kernel-drive: serves one drive of a scenario to the kernel's SCSI target through TCM-User,
// so that the kernel sees our simulated firmware as a real CD-RW drive (through the loopback
// fabric: /dev/srN and /dev/sgN). Every command the kernel passes is answered by the simulated
// PC's own firmware model on the real clock: data, status, sense and residue; the kernel's abort
// and reset notices release a command the firmware let hang. Run by scripts/vm.sh inside a virtual
// machine (tests/vm/kernel_drive.sh sets the target up); it needs the kernel's target modules and
// root, so ctest does not run it.
//
//   zelta-kernel-drive serve --device NAME [--scenario S] [--drive N] [--log FILE]
//                            [--cmd-time-out SECONDS]
//   zelta-kernel-drive reset /dev/sgN
//
// serve: NAME is the TCM-User device in configfs (target/core/user_H/NAME), already enabled.
// --drive is the device's index in the scenario (default: its last drive with the self-test);
// --cmd-time-out the device's attrib/cmd_time_out, after which the kernel has given up on a
// command the firmware never answers. The log has one line per command and notice: the
// firmware's own account of the run. reset: a LUN reset through the SCSI generic device, as an
// initiator's error handling sends one.

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "atapi_host.h"
#include "platform/sim/scenario.h"
#include "tcmu_ring.h"

namespace {

using zelta::kernel_drive::RingEntry;
using zelta::kernel_drive::TcmuRing;
using zelta::sim::Direction;
using zelta::sim::DriveAnswer;
using zelta::sim::DriveRequest;

volatile std::sig_atomic_t stopRequested = 0;
void OnStop(int) {
  stopRequested = 1;
}

int Usage() {
  std::fputs(
      "usage: zelta-kernel-drive serve --device NAME [--scenario S] [--drive N] [--log FILE] "
      "[--cmd-time-out SECONDS]\n"
      "       zelta-kernel-drive reset /dev/sgN\n",
      stderr);
  return 64;
}

// The ring carries no data direction: the CDB says it. Commands that send data to a drive; every
// other command with a data area reads.
bool SendsData(const std::array<std::uint8_t, 16>& cdb) {
  switch (cdb[0]) {
    case 0x04:  // FORMAT UNIT
    case 0x0A:  // WRITE(6)
    case 0x15:  // MODE SELECT(6)
    case 0x1D:  // SEND DIAGNOSTIC
    case 0x2A:  // WRITE(10)
    case 0x2E:  // WRITE AND VERIFY(10)
    case 0x3B:  // WRITE BUFFER
    case 0x54:  // SEND OPC INFORMATION
    case 0x55:  // MODE SELECT(10)
    case 0x5D:  // SEND CUE SHEET
    case 0xA2:  // SEND EVENT
    case 0xA3:  // SEND KEY
    case 0xAA:  // WRITE(12)
    case 0xB6:  // SET STREAMING
    case 0xBF:  // SEND DISC STRUCTURE
      return true;
    case zelta::sim::kOpSelfTest:
      return cdb[1] == zelta::sim::kSelfTestRequest;
    default:
      return false;
  }
}

const char* DirectionName(Direction direction) {
  return direction == Direction::In ? "in" : direction == Direction::Out ? "out" : "none";
}

const char* NoticeName(std::uint8_t type) {
  switch (type) {
    case 1:
      return "abort-task";
    case 2:
      return "abort-task-set";
    case 3:
      return "clear-aca";
    case 4:
      return "clear-task-set";
    case 5:
      return "lun-reset";
    case 6:
      return "target-warm-reset";
    case 7:
      return "target-cold-reset";
    case 128:
      return "lun-reset-pro";
    default:
      return "unknown";
  }
}

class FirmwareLog {
 public:
  bool Open(const std::string& path) {
    if (path.empty()) return true;
    file_ = std::fopen(path.c_str(), "a");
    return file_ != nullptr;
  }
  ~FirmwareLog() {
    if (file_ != nullptr && file_ != stderr) std::fclose(file_);
  }
  void Line(double at, const std::string& text) {
    std::fprintf(file_, "%9.3f %s\n", at, text.c_str());
    std::fflush(file_);
  }

 private:
  std::FILE* file_ = stderr;
};

std::string Hex(const std::uint8_t* bytes, std::size_t n) {
  std::string text;
  char b[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += b;
  }
  return text;
}

struct Options {
  std::string device;
  std::string scenario;
  int drive = -1;
  std::string log;
  double cmdTimeOut = 0;
};

class Server {
 public:
  Server(zelta::sim::SimPc& pc, int drive, TcmuRing& ring, FirmwareLog& log, double cmdTimeOut)
      : pc_(pc), drive_(drive), ring_(ring), log_(log), cmdTimeOut_(cmdTimeOut) {}

  void Run() {
    while (stopRequested == 0) {
      if (held_) {
        ServeHeld();
        continue;
      }
      if (ring_.Tail() == ring_.Head()) {
        ring_.Wait(500);
        continue;
      }
      RingEntry entry;
      if (!ring_.Read(ring_.Tail(), &entry)) {
        log_.Line(pc_.Now(),
                  "RING malformed entry at " + std::to_string(ring_.Tail()) + ": stopping");
        return;
      }
      switch (entry.kind) {
        case RingEntry::Kind::Command:
          Serve(entry);
          break;
        case RingEntry::Kind::Notice:
          // A notice read while a command hung has been told already.
          if (noticed_.erase(ring_.Tail()) == 0) Notice(entry, "nothing in hand");
          ring_.Skip(entry);
          break;
        default:
          ring_.Skip(entry);
          break;
      }
    }
  }

 private:
  struct Held {
    RingEntry entry;
    std::optional<double> until;  // when the kernel has given up on it
  };

  void Serve(const RingEntry& entry) {
    std::vector<std::uint8_t> data(entry.dataLength, 0);
    DriveRequest request;
    request.cdb = entry.cdb;
    request.cdbLength = entry.cdbLength;
    request.direction = entry.dataLength == 0  ? Direction::None
                        : SendsData(entry.cdb) ? Direction::Out
                                               : Direction::In;
    if (request.direction == Direction::Out) ring_.Gather(entry, data.data(), data.size());
    request.data = data.empty() ? nullptr : data.data();
    request.length = entry.dataLength;
    // Through the host an ATAPI drive sits behind in a real machine: the kernel's SCSI layer sends
    // 6-byte mode commands, and libata makes those 10-byte ones.
    const DriveAnswer answer = zelta::kernel_drive::SendAsAtapiHost(
        [this](DriveRequest& asSent) { return pc_.SendToDevice(drive_, asSent); }, request);

    std::string line = "CMD " + std::to_string(entry.id) + " CDB " + Hex(entry.cdb.data(), 12) +
                       " DIR " + DirectionName(request.direction) + " LEN " +
                       std::to_string(request.length);
    if (request.direction == Direction::Out) line += " DATA " + Hex(data.data(), data.size());
    if (answer.hang || !answer.carriedOut) {
      // The drive never answers (a lost command looks the same from the kernel's side): the
      // command stays in the ring until the kernel aborts it or gives up on it.
      held_ = Held{entry, std::nullopt};
      // Past the kernel's own deadline, with room for its timer under emulation.
      if (cmdTimeOut_ > 0) held_->until = pc_.Now() + cmdTimeOut_ + 2.0;
      log_.Line(pc_.Now(), line + (answer.hang ? " HANG" : " LOST") +
                               " until the kernel aborts it or gives up on it");
      return;
    }
    // Every byte of a data-in area is written: the kernel does not clear it between commands.
    if (request.direction == Direction::In) ring_.Scatter(entry, data.data(), data.size());
    const bool check = answer.CheckCondition();
    ring_.Complete(entry, answer.Status(), check ? answer.sense.data() : nullptr,
                   check ? answer.senseLength : 0, answer.transferred);
    char outcome[96];
    std::snprintf(outcome, sizeof outcome, " STATUS %u SENSE %X/%02X/%02X XFER %u BUSY %.3f",
                  answer.Status(), check ? answer.SenseKey() : 0, check ? answer.sense[12] : 0,
                  check ? answer.sense[13] : 0, answer.transferred, answer.seconds);
    line += outcome;
    // The start of what went back, to tell a result or a page by.
    if (request.direction == Direction::In && answer.transferred > 0) {
      line += " IN " + Hex(data.data(), std::min<std::size_t>(answer.transferred, 16));
    }
    if (auto* firmware = zelta::sim::FirmwareOf(pc_, drive_)) {
      line += firmware->TrayOpen() ? " TRAY open" : " TRAY closed";
    }
    log_.Line(pc_.Now(), line);
  }

  // While a command hangs, the entries behind it are read for a notice naming it.
  void ServeHeld() {
    const std::uint32_t after = ring_.Tail();
    RingEntry heldEntry;
    ring_.Read(after, &heldEntry);
    std::uint32_t position = ring_.After(after, heldEntry);
    std::string released;
    while (position != ring_.Head() && released.empty()) {
      RingEntry entry;
      if (!ring_.Read(position, &entry)) break;
      if (entry.kind == RingEntry::Kind::Notice && noticed_.insert(position).second) {
        bool names = entry.noticeType == 5 || entry.noticeType == 128;  // a LUN reset ends all
        for (std::uint16_t id : entry.noticeIds) names = names || id == held_->entry.id;
        Notice(entry, names ? "names the command in hand" : "not the command in hand");
        if (names) released = "after the kernel's notice";
      }
      position = ring_.After(position, entry);
    }
    if (released.empty() && held_->until && pc_.Now() >= *held_->until) {
      released = "after the device's cmd_time_out";
    }
    if (released.empty()) {
      ring_.Wait(100);
      return;
    }
    // The kernel has finished the command itself; this answer only frees its place in the ring.
    // ABORTED COMMAND, I/O PROCESS TERMINATED: should it ever reach a host, it shows.
    static constexpr std::uint8_t kAborted[18] = {0x70, 0, 0x0B, 0, 0, 0,    0,
                                                  10,   0, 0,    0, 0, 0x00, 0x06};
    ring_.Complete(held_->entry, 0x02, kAborted, sizeof kAborted, 0);
    log_.Line(pc_.Now(), "RELEASE " + std::to_string(held_->entry.id) + " " + released);
    held_.reset();
  }

  void Notice(const RingEntry& entry, const std::string& what) {
    std::string ids;
    for (std::uint16_t id : entry.noticeIds) ids += " " + std::to_string(id);
    log_.Line(pc_.Now(), std::string("NOTICE ") + NoticeName(entry.noticeType) + " ids" +
                             (ids.empty() ? " none" : ids) + ": " + what);
  }

  zelta::sim::SimPc& pc_;
  int drive_;
  TcmuRing& ring_;
  FirmwareLog& log_;
  double cmdTimeOut_;
  std::optional<Held> held_;
  std::set<std::uint32_t> noticed_;
};

int Serve(const Options& options) {
  FirmwareLog log;
  if (!log.Open(options.log)) {
    std::fprintf(stderr, "zelta-kernel-drive: cannot write the log %s\n", options.log.c_str());
    return 1;
  }
  std::string error;
  zelta::sim::ScenarioOptions scenarioOptions;
  scenarioOptions.clock = zelta::sim::ClockMode::Real;
  scenarioOptions.hostBoundsTimeouts = true;
  std::unique_ptr<zelta::sim::SimPc> pc =
      zelta::sim::LoadScenario(options.scenario, &error, scenarioOptions);
  if (pc == nullptr) {
    std::fprintf(stderr, "zelta-kernel-drive: %s\n", error.c_str());
    return 1;
  }
  int drive = options.drive;
  if (drive < 0) {
    for (int i = 0; i < pc->DeviceCount(); ++i) {
      const auto* firmware = zelta::sim::FirmwareOf(*pc, i);
      if (firmware != nullptr && firmware->Config().model.selfTest) drive = i;
    }
  }
  const auto* firmware = zelta::sim::FirmwareOf(*pc, drive);
  if (firmware == nullptr) {
    std::fprintf(stderr, "zelta-kernel-drive: the scenario has no drive %d with firmware\n", drive);
    return 1;
  }
  const std::string uio = zelta::kernel_drive::FindUioDevice(options.device);
  if (uio.empty()) {
    std::fprintf(stderr, "zelta-kernel-drive: no UIO device for the TCM-User device %s\n",
                 options.device.c_str());
    return 1;
  }
  TcmuRing ring;
  if (!ring.Open(uio, &error)) {
    std::fprintf(stderr, "zelta-kernel-drive: %s\n", error.c_str());
    return 1;
  }
  const zelta::sim::DriveModel model = firmware->Config().model;
  log.Line(pc->Now(), "serving " + options.device + " on " + uio + ": " + model.vendor + " " +
                          model.product + " " + model.revision + " (drive " +
                          std::to_string(drive) + " of " +
                          (options.scenario.empty() ? "default" : options.scenario) +
                          "), read length " + (ring.ReadLengthSupported() ? "yes" : "no") +
                          ", notices " + (ring.NoticesSupported() ? "yes" : "no"));
  Server server(*pc, drive, ring, log, options.cmdTimeOut);
  server.Run();
  log.Line(pc->Now(), "stopped");
  return 0;
}

int Reset(const char* device) {
  const int fd = open(device, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "zelta-kernel-drive: cannot open %s: %s\n", device, std::strerror(errno));
    return 1;
  }
  int what = SG_SCSI_RESET_DEVICE;
  const int rc = ioctl(fd, SG_SCSI_RESET, &what);
  const int saved = errno;
  close(fd);
  if (rc != 0) {
    std::fprintf(stderr, "zelta-kernel-drive: the reset of %s failed: %s\n", device,
                 std::strerror(saved));
    return 1;
  }
  std::printf("reset %s: done\n", device);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  if (mode == "reset") return argc == 3 ? Reset(argv[2]) : Usage();
  if (mode != "serve") return Usage();
  Options options;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    if (arg == "--device") {
      options.device = value;
    } else if (arg == "--scenario") {
      options.scenario = value;
    } else if (arg == "--drive") {
      options.drive = std::atoi(value);
    } else if (arg == "--log") {
      options.log = value;
    } else if (arg == "--cmd-time-out") {
      options.cmdTimeOut = std::atof(value);
    } else {
      return Usage();
    }
  }
  if (options.device.empty()) return Usage();
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);
  return Serve(options);
}

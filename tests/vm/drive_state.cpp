// zelta-drive-state: runs the drive session's drive-state operations, one per argument, on a real
// drive and prints one line per step, so that a script can compare them with what the device
// model did.
//
//   zelta-drive-state [--aspi] [--trace FILE] DRIVE STEP...
//
// DRIVE is the index in the drive table (as zelta-cli list shows it). Steps: ready, absent, tray,
// eject, load, unit-attention, self-test (the vendor exchange for test 0), result-within:SECONDS
// (one self-test result request, 0xE6 03, sent straight through the system's pass-through with a
// time-out of SECONDS instead of the session's 30 hours, so that the system itself gives up on a
// drive that never answers). --aspi asks for ASPI the way the window does (the application tag),
// else the session uses pass-through.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drive/atapi_device.h"
#include "drive/command_trace.h"
#include "platform/application.h"
#include "platform/platform.h"
#include "platform/records.h"
#include "platform/system_error.h"

namespace {

using zelta::AtapiDevice;
using zelta::CommandResult;

constexpr std::int32_t kAspiTag = 0x7FFF;
constexpr std::int32_t kReadySeconds = 30;

int Usage() {
  std::fputs("usage: zelta-drive-state [--aspi] [--trace FILE] DRIVE STEP...\n", stderr);
  return 64;
}

std::string Outcome(const CommandResult& result) {
  char text[64];
  std::snprintf(text, sizeof text, "status %u sense %X/%02X/%02X", result.status, result.senseKey,
                result.asc, result.ascq);
  return text;
}

const char* YesNo(bool value) {
  return value ? "true" : "false";
}

// The result request with a short time-out, on the session's device handle: what the platform's
// pass-through reports, unfiltered by the session.
void ResultWithin(AtapiDevice& device, std::uint32_t seconds) {
  zelta::PassThroughRequest request{};
  std::uint8_t data[12] = {};
  zelta::SCSI_PASS_THROUGH_DIRECT& spt = request.spt;
  spt.Length = sizeof spt;
  spt.CdbLength = 12;
  spt.SenseInfoLength = sizeof request.SenseBuffer;
  spt.DataIn = zelta::SCSI_IOCTL_DATA_IN;
  spt.DataTransferLength = sizeof data;
  spt.TimeOutValue = seconds;
  spt.DataBuffer = data;
  spt.SenseInfoOffset = zelta::kPassThroughSenseOffset;
  spt.Cdb[0] = 0xE6;
  spt.Cdb[1] = 0x03;
  std::uint32_t returned = 0;
  const bool completed = zelta::Os().DeviceIoControl(
      device.DeviceHandle(), zelta::IOCTL_SCSI_PASS_THROUGH_DIRECT, &request, sizeof request,
      &request, sizeof request, &returned, nullptr);
  if (completed) {
    std::printf("result-within: completed status 0x%02X moved %u sense %u\n", spt.ScsiStatus,
                spt.DataTransferLength, spt.SenseInfoLength);
  } else {
    std::printf("result-within: failed error %s\n",
                zelta::SystemErrorText(zelta::Os().GetLastError()).c_str());
  }
  std::fflush(stdout);
}

// One step; false for a step name the program does not know.
bool RunStep(AtapiDevice& device, const std::string& step) {
  std::string line;
  if (step.rfind("result-within:", 0) == 0) {
    const long seconds = std::strtol(step.c_str() + std::strlen("result-within:"), nullptr, 10);
    if (seconds <= 0) return false;
    ResultWithin(device, static_cast<std::uint32_t>(seconds));
    return true;
  }
  if (step == "ready") {
    const bool inTime = device.WaitReady(kReadySeconds);
    line = std::string("in-time ") + YesNo(inTime);
  } else if (step == "absent") {
    line = YesNo(device.IsMediumAbsent());
  } else if (step == "tray") {
    const bool open = device.IsTrayOpen();
    const bool closed = device.IsTrayClosed();
    line = open ? "open" : closed ? "closed" : "unknown";
  } else if (step == "eject") {
    line = std::string("done ") + YesNo(device.EjectTray());
  } else if (step == "load") {
    line = std::string("done ") + YesNo(device.LoadTray());
  } else if (step == "unit-attention") {
    device.ClearUnitAttention();
    line = "cleared";
  } else if (step == "self-test") {
    std::uint8_t* request = device.WriteBuffer();
    std::memset(request, 0, 12);
    request[1] = 0x0A;
    request[4] = 1;  // test 0
    const bool sent = device.SendSelfTestRequest(12);
    line = std::string("request ") + YesNo(sent);
    if (sent) line += std::string(" result ") + YesNo(device.ReadSelfTestResult());
  } else {
    return false;
  }
  std::printf("%s: %s %s\n", step.c_str(), line.c_str(), Outcome(device.LastResult()).c_str());
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool aspi = false;
  const char* tracePath = nullptr;
  int arg = 1;
  for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
    if (std::strcmp(argv[arg], "--aspi") == 0) {
      aspi = true;
    } else if (std::strcmp(argv[arg], "--trace") == 0 && arg + 1 < argc) {
      tracePath = argv[++arg];
    } else {
      return Usage();
    }
  }
  if (argc - arg < 2) return Usage();
  char* end = nullptr;
  const long index = std::strtol(argv[arg], &end, 10);
  if (*end != '\0' || index < 0 || index >= AtapiDevice::kMaxDrives) return Usage();

  std::FILE* traceFile = nullptr;
  std::unique_ptr<zelta::TraceWriter> trace;
  if (tracePath != nullptr) {
    traceFile = std::fopen(tracePath, "w");
    if (traceFile == nullptr) {
      std::perror(tracePath);
      return 64;
    }
    trace = std::make_unique<zelta::TraceWriter>(traceFile);
  }

  zelta::Application::SetTag(aspi ? kAspiTag : 0);
  zelta::AtapiDevice::SetDefaultCommandObserver(trace.get());
  int exitCode = 0;
  {
    AtapiDevice device(nullptr);
    const zelta::DriveInfo* info = device.GetDriveInfo(static_cast<std::uint32_t>(index));
    if (info == nullptr || !device.SelectDrive(static_cast<std::int16_t>(index))) {
      std::printf("drive %ld: none (%u found)\n", index, device.GetDriveCount());
      exitCode = 2;
    } else {
      std::printf("drive %ld: %s via %s at %d-%d-%d-%d\n", index, info->identification,
                  device.AspiMode() ? "aspi" : "pt", info->adapter, info->path, info->target,
                  info->lun);
      for (int i = arg + 1; i < argc; ++i) {
        if (!RunStep(device, argv[i])) {
          std::fprintf(stderr, "unknown step %s\n", argv[i]);
          exitCode = 64;
          break;
        }
      }
    }
  }
  const std::string advice = zelta::Os().TakeCommandRefusalAdvice();
  if (!advice.empty()) std::fprintf(stderr, "%s\n", advice.c_str());
  zelta::AtapiDevice::SetDefaultCommandObserver(nullptr);
  trace.reset();
  if (traceFile != nullptr) std::fclose(traceFile);
  return exitCode;
}

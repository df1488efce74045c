/*
 * Opens one drive session for a command and takes it down again. Open may install a simulated
 * platform, then starts the trace, and last constructs the AtapiDevice, whose constructor runs
 * discovery with whatever platform, tag and observer are in place by then. Discovery reports to
 * OnDriveFound, which raises a file-wide flag; CheckDrives later reads that flag and the drive
 * count.
 */
#include "cli/cli_session.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "app/startup.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/simulation.h"
#include "drive/atapi_device.h"
#include "drive/command_trace.h"
#include "platform/application.h"
#include "platform/platform.h"
#include "platform/sim/sim_pc.h"

namespace zelta::cli {

namespace {

// The discovery callback is a plain function without context, as the session wants it.
bool supportedDriveReported = false;

void OnDriveFound(const char* identification) {
  if (identification != nullptr && IsSupportedIdentification(identification)) {
    supportedDriveReported = true;
  }
}

}  // namespace

CliSession::CliSession() = default;

CliSession::~CliSession() {
  // Users go before what they use: the device holds an unowned pointer to the trace writer, and
  // the writer was given the file. The previous platform returns after the device is gone.
  device_.reset();
  trace_.reset();
  if (traceFile_ != nullptr) std::fclose(traceFile_);
  if (installed_) InstallPlatform(previous_);
}

int CliSession::Open(const Options& options, std::FILE* err) {
  if (options.simulate) {
    std::string error;
    pc_ = MakeSimulatedPc(options.scenario, &error);
    if (pc_ == nullptr) {
      WriteLine(err, "zelta-cli: " + error);
      return kExitUsage;
    }
    previous_ = InstallPlatform(pc_.get());
    installed_ = true;
  }

  if (!options.tracePath.empty()) {
    traceFile_ = std::fopen(options.tracePath.c_str(), "w");
    if (traceFile_ == nullptr) {
      WriteLine(err, "zelta-cli: cannot write the trace file " + options.tracePath + ": " +
                         std::strerror(errno));
      return kExitUsage;
    }
    trace_ = std::make_unique<TraceWriter>(traceFile_);
    // Several sessions write one trace: each line names its drive.
    trace_->SetDriveTagged(options.command == Command::Run &&
                           (options.all || options.drives.size() > 1 || options.watch));
  }

  // The device's constructor reads this tag to decide whether to try ASPI, so it has to be set
  // first.
  Application::SetTag(kAspiApplicationTag);
  supportedDriveReported = false;
  // The trace starts with discovery, inside the session's constructor.
  AtapiDevice::SetDefaultCommandObserver(trace_.get());
  try {
    device_ = std::make_unique<AtapiDevice>(OnDriveFound);
  } catch (...) {
    // As in the window: a session that cannot be created means no drive.
    device_.reset();
  }
  AtapiDevice::SetDefaultCommandObserver(nullptr);
  // A missing device still counts as opened; CheckDrives reports it as NoDrive.
  return kExitPassed;
}

CliSession::DriveCheck CliSession::CheckDrives(bool requireSupported, std::FILE* err) const {
  if (device_ == nullptr || device_->GetDriveCount() == 0) {
    std::string message = kNoDriveMessage;
    const std::string advice = Os().DriveAccessAdvice();
    if (!advice.empty()) message += advice;
    WriteLine(err, message);
    return DriveCheck::NoDrive;
  }
  // The flag covers the whole discovery: one supported drive is enough, whichever drive is chosen
  // later.
  if (requireSupported && !supportedDriveReported) {
    WriteLine(err, kUnsupportedDriveMessage);
    return DriveCheck::Unsupported;
  }
  return DriveCheck::Ok;
}

void CliSession::ReportCommandRefusals(std::FILE* err) const {
  const std::string advice = Os().TakeCommandRefusalAdvice();
  if (!advice.empty()) WriteLine(err, advice);
}

}  // namespace zelta::cli

#include "views/cli/cli_session.h"

#include <string>

#include "app/bench/bench_run.h"
#include "app/bench/exit_codes.h"
#include "app/startup.h"
#include "drive/atapi_device.h"
#include "drive/command_trace.h"
#include "platform/application.h"
#include "platform/platform.h"
#include "util/printable.h"
#include "views/cli/console.h"

namespace zelta::cli {

CliSession::CliSession() = default;

CliSession::~CliSession() {
  drives_.reset();
  device_.reset();
}

int CliSession::Open(const Options& options, std::FILE* err) {
  SessionOptions session;
  session.simulate = options.simulate;
  session.scenario = options.scenario;
  session.tracePath = options.tracePath;
  tracePath_ = options.tracePath;
  session.traceDriveTagged = options.command == Command::Run &&
                             (options.all || options.drives.size() > 1 || options.watch);
  switch (opener_.Open(session)) {
    case SessionOpener::Failure::Scenario:
      WriteLine(err, "zelta-cli: " + opener_.Error());
      return kExitUsage;
    case SessionOpener::Failure::Trace:
      WriteLine(err, "zelta-cli: " + opener_.Error() + ": " + opener_.ErrorReason());
      return kExitUsage;
    case SessionOpener::Failure::None:
      break;
  }
  // A drive that comes and goes has no lasting index: its lines name its address, as its log does.
  if (options.command == Command::Run && options.watch && opener_.Trace() != nullptr) {
    opener_.Trace()->SetDriveTag(TraceWriter::DriveTag::Address);
  }

  Application::SetTag(kAspiApplicationTag);
  AtapiDevice::SetDefaultCommandTimeout(options.commandTimeout);
  supportedDriveReported_ = false;
  // As in the window: a session that cannot be created means no drive.
  const DriveFoundCallback found = [this](const char* identification) {
    if (identification != nullptr && IsSupportedIdentification(identification)) {
      supportedDriveReported_ = true;
    }
  };
  device_ = OpenDriveSession(found, opener_.Trace());
  // The drives a table could not hold are found too; the watch finds its own as they come.
  if (device_ != nullptr && !(options.command == Command::Run && options.watch)) {
    drives_ = std::make_unique<DriveCatalog>(*device_, found, opener_.Trace());
  }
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
  if (requireSupported && !supportedDriveReported_) {
    WriteLine(err, kUnsupportedDriveMessage);
    return DriveCheck::Unsupported;
  }
  return DriveCheck::Ok;
}

const char* CliSession::RefusalEnded(DriveCheck check) {
  return check == DriveCheck::NoDrive ? "no-drive" : "unsupported-drive";
}

int CliSession::ReportTrace(int exitCode, std::FILE* err) const {
  const TraceWriter* trace = opener_.Trace();
  if (trace == nullptr || !trace->Failed()) return exitCode;
  WriteLine(err, "zelta-cli: the trace " + Printable(tracePath_) +
                     " could not be written whole, it ends early: " + TraceFailureText(*trace));
  return WorstExitCode(exitCode, kExitNotRecorded);
}

void CliSession::ReportCommandRefusals(std::FILE* err) const {
  const std::string advice = Os().TakeCommandRefusalAdvice();
  if (!advice.empty()) WriteLine(err, advice);
}

}  // namespace zelta::cli

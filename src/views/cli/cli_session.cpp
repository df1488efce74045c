#include "views/cli/cli_session.h"

#include <string>

#include "app/bench/exit_codes.h"
#include "app/startup.h"
#include "drive/atapi_device.h"
#include "platform/application.h"
#include "platform/platform.h"
#include "views/cli/console.h"

namespace zelta::cli {

CliSession::CliSession() = default;

CliSession::~CliSession() {
  device_.reset();
}

int CliSession::Open(const Options& options, std::FILE* err) {
  SessionOptions session;
  session.simulate = options.simulate;
  session.scenario = options.scenario;
  session.tracePath = options.tracePath;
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

  Application::SetTag(kAspiApplicationTag);
  supportedDriveReported_ = false;
  // As in the window: a session that cannot be created means no drive.
  device_ = OpenDriveSession(
      [this](const char* identification) {
        if (identification != nullptr && IsSupportedIdentification(identification)) {
          supportedDriveReported_ = true;
        }
      },
      opener_.Trace());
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

void CliSession::ReportCommandRefusals(std::FILE* err) const {
  const std::string advice = Os().TakeCommandRefusalAdvice();
  if (!advice.empty()) WriteLine(err, advice);
}

}  // namespace zelta::cli

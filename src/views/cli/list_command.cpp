#include <cstdio>
#include <string>

#include "app/bench/exit_codes.h"
#include "app/record/run_record.h"
#include "app/startup.h"
#include "drive/atapi_device.h"
#include "util/printable.h"
#include "views/cli/cli_session.h"
#include "views/cli/commands.h"
#include "views/cli/console.h"
#include "views/cli/drive_json.h"

namespace zelta::cli {

int ListDrives(const CliSession& session, const Options& options) {
  // Listing is how one finds out why a drive is refused, so an unsupported drive is shown too.
  if (session.CheckDrives(false, stderr) != CliSession::DriveCheck::Ok) {
    if (options.json) PrintJson(stdout, nlohmann::ordered_json::array());
    return kExitNotMade;
  }
  const DriveCatalog& catalog = *session.Drives();
  nlohmann::ordered_json drives = nlohmann::ordered_json::array();
  for (int i = 0; i < catalog.Count(); ++i) {
    const DriveInfo* info = catalog.Info(i);
    if (info == nullptr) continue;
    if (options.json) {
      drives.push_back(DriveRecordJson(i, *info));
    } else {
      WriteLine(stdout, Printable(FormatDriveLine(*info) + " " +
                                  AtapiDevice::DriveClassName(info->driveClass)));
    }
  }
  if (options.json) PrintJson(stdout, drives);
  return kExitPassed;
}

}  // namespace zelta::cli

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
  if (const int refused = session.Refusal(options, false); refused != kExitPassed) return refused;
  const DriveCatalog& catalog = *session.Drives();
  nlohmann::ordered_json drives = nlohmann::ordered_json::array();
  for (int i = 0; i < catalog.Count(); ++i) {
    const DriveInfo* info = catalog.Info(i);
    if (info == nullptr) continue;
    if (options.json) {
      nlohmann::ordered_json drive = {{"formatVersion", kRunFormatVersion}};
      drive.update(DriveRecordJson(i, *info));
      drives.push_back(std::move(drive));
    } else {
      WriteLine(stdout, Printable(FormatDriveLine(*info) + " " +
                                  AtapiDevice::DriveClassName(info->driveClass)));
    }
  }
  if (options.json) PrintJson(stdout, drives);
  return kExitPassed;
}

}  // namespace zelta::cli

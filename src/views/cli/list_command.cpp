#include <cstdio>
#include <string>

#include "app/bench/exit_codes.h"
#include "app/record/run_record.h"
#include "app/startup.h"
#include "drive/atapi_device.h"
#include "drive/drive_identity.h"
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
    // The serial number is what the label on the drive says: one read-only command, two when
    // the unit serial number page has none.
    AtapiDevice& table = catalog.TableOf(i);
    table.SelectDrive(static_cast<std::int16_t>(catalog.IndexInTable(i)));
    DriveIdentity identity = IdentityFromDiscovery(*info);
    ReadDriveSerial(table, &identity);
    if (options.json) {
      nlohmann::ordered_json drive = {{"formatVersion", kRunFormatVersion}};
      drive.update(DriveRecordJson(i, *info));
      drive["serial"] = identity.HasSerial() ? nlohmann::ordered_json(identity.serial) : nullptr;
      drive["serialSource"] = identity.HasSerial()
                                  ? nlohmann::ordered_json(SerialSourceName(identity.serialSource))
                                  : nullptr;
      drives.push_back(std::move(drive));
    } else {
      WriteLine(stdout, Printable(FormatDriveLine(*info) + " " +
                                  AtapiDevice::DriveClassName(info->driveClass) + " " +
                                  (identity.HasSerial() ? identity.serial : "no serial number")));
    }
  }
  if (options.json) PrintJson(stdout, drives);
  return kExitPassed;
}

}  // namespace zelta::cli

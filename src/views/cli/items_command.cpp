/*
 * Prints the self-test items one drive offers, as plain captions or as one JSON object. The
 * session's refusal and the choice of drive come first, and either can end the command before the
 * drive is queried. Notices go to standard error, so standard output holds nothing but the items.
 */
#include <cstdio>

#include "app/bench/drive_choice.h"
#include "app/bench/exit_codes.h"
#include "app/record/run_record.h"
#include "app/self_test_items.h"
#include "drive/atapi_device.h"
#include "views/cli/cli_session.h"
#include "views/cli/commands.h"
#include "views/cli/console.h"
#include "views/cli/drive_json.h"
#include "zelta_version.h"

namespace zelta::cli {

namespace {

// The list of key and value pairs becomes a JSON object, and the ordered type keeps the keys in
// the order written here.
nlohmann::ordered_json ItemsJson(const nlohmann::ordered_json& drive, bool feature,
                                 const nlohmann::ordered_json& items) {
  return {{"formatVersion", kRunFormatVersion},
          {"zeltaVersion", kVersionText},
          {"drive", drive},
          {"feature", feature},
          {"items", items}};
}

}  // namespace

int ShowItems(const CliSession& session, const Options& options) {
  if (const int refused = session.Refusal(options, true); refused != kExitPassed) return refused;
  const DriveCatalog& drives = *session.Drives();
  const DriveChoice choice = ChooseDrive(drives, options.drive);
  if (choice.drives.empty()) return RefuseChoice(options, choice);
  const int index = choice.drives.front();

  // The chosen index counts over the whole catalog, while the device knows the drive by its place
  // in its own table, hence the two lookups.
  const SelfTestFeature feature = DiscoverItems(drives.TableOf(index), drives.IndexInTable(index));
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
    if (!feature.offered[static_cast<std::size_t>(itemIndex)]) continue;
    const SelfTestItem& item = ItemAt(itemIndex);
    if (options.json) {
      items.push_back(
          {{"name", item.caption}, {"itemIndex", itemIndex}, {"testIndex", item.testIndex}});
    } else {
      WriteLine(stdout, item.caption);
    }
  }
  if (!feature.found) WriteLine(stderr, kNoFeatureMessage);
  // The object is printed even when the feature was not found: feature is then false, and the exit
  // code is kExitNotMade.
  if (options.json) {
    const DriveInfo* info = drives.Info(index);
    // Without drive information the drive key stays in the object, with null as its value.
    const nlohmann::ordered_json drive =
        info != nullptr ? DriveRecordJson(index, *info) : nlohmann::ordered_json();
    PrintJson(stdout, ItemsJson(drive, feature.found, items));
  }
  session.ReportCommandRefusals(stderr);
  return feature.found ? kExitPassed : kExitNotMade;
}

}  // namespace zelta::cli

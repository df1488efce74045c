/*
 * Turns a RunRecord into ordered JSON, whose keys keep the order in which they are added. RunJson
 * assembles the run object from the drive, the items, the counts and the written files, and
 * HistoryLineJson wraps that object with the host and the simulated flag. Fields that must be
 * present but have no value become null, while optional ones such as the log, the operator or the
 * counts are left out altogether. Other code looks these keys up by name, so renaming one also
 * affects the reading of lines already in the history.
 */
#include "app/record/run_record.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "app/startup.h"
#include "drive/atapi_device.h"
#include "zelta_version.h"

namespace zelta {

namespace {

using Json = nlohmann::ordered_json;

// The table's fields are filled from drive answers; never trust a terminating zero.
template <std::size_t N>
std::string Field(const char (&text)[N]) {
  // strnlen stops at the array's end, so a field filled to its last byte gives all N characters
  // and nothing beyond them.
  return std::string(text, strnlen(text, N));
}

const char* ResultName(ItemOutcome::Result result) {
  switch (result) {
    case ItemOutcome::Result::Passed:
      return "pass";
    case ItemOutcome::Result::Failed:
      return "fail";
    case ItemOutcome::Result::NotRun:
      break;
  }
  return "not-run";
}

// Milliseconds are all a stopwatch reading means here.
double Rounded(double seconds) {
  // For example, 1.23456 becomes 1234.56, rounds to 1235 and gives 1.235.
  return std::round(seconds * 1000.0) / 1000.0;
}

Json DriveJson(const RunRecord& run) {
  if (run.driveIndex < 0) return Json();
  Json drive = DriveRecordJson(run.driveIndex, run.drive);
  // The key stays, with null as its value, so the object keeps the same shape and nobody relies on
  // an index that may later belong to another drive.
  if (!run.lastingIndex) drive["index"] = nullptr;
  // Three cases follow: an identity with a serial gives the serial and its source, an identity
  // without one gives null for both, and no identity at all gives a null serial with the source
  // "not-read".
  const bool serial = run.identity && run.identity->HasSerial();
  drive["serial"] = serial ? Json(run.identity->serial) : Json();
  // Null: the drive reports none. A drive that was refused, or never got that far, was not asked.
  drive["serialSource"] = serial         ? Json(SerialSourceName(run.identity->serialSource))
                          : run.identity ? Json()
                                         : Json(kSerialNotRead);
  return drive;
}

Json ItemsJson(const RunRecord& run) {
  Json items = Json::array();
  // Without a drive, or when the run was refused with "no-feature", the list is empty; other
  // refusals that name a drive list every item as "not-run".
  if (run.driveIndex < 0 || run.ended == "no-feature") return items;
  for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
    const SelfTestItem& item = ItemAt(itemIndex);
    const ItemOutcome& outcome = run.items[static_cast<std::size_t>(itemIndex)];
    items.push_back({{"name", item.caption},
                     {"testIndex", item.testIndex},
                     {"result", ResultName(outcome.result)},
                     {"seconds", outcome.seconds ? Json(Rounded(*outcome.seconds)) : Json()},
                     {"reason", outcome.reason ? ReasonJson(*outcome.reason) : Json()}});
  }
  return items;
}

Json FileJson(const WrittenFile& file, bool records) {
  Json json = {{"path", file.path.empty() ? Json() : Json(file.path)}, {"status", file.status}};
  // Only the log counts records, so the trace's object has no such key.
  if (records) json["records"] = file.records;
  json["error"] = file.error.empty() ? Json() : Json(file.error);
  return json;
}

}  // namespace

std::string IsoUtc(RunRecord::Clock::time_point when) {
  const std::time_t seconds = RunRecord::Clock::to_time_t(when);
  std::tm utc{};
#ifdef _WIN32
  // The Windows function takes its arguments in the opposite order to gmtime_r. Both fill the
  // caller's buffer, so no static storage is shared between threads.
  gmtime_s(&utc, &seconds);
#else
  gmtime_r(&seconds, &utc);
#endif
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(text, length);
}

Json DriveRecordJson(int index, const DriveInfo& info) {
  // The class's name without the padding the drive list's column gives it.
  std::string className = AtapiDevice::DriveClassName(info.driveClass) != nullptr
                              ? AtapiDevice::DriveClassName(info.driveClass)
                              : "";
  while (!className.empty() && className.back() == ' ') className.pop_back();
  // This bounded copy also serves the support check below, which takes a C string and so needs the
  // terminating zero that the raw field may lack.
  const std::string identification = Field(info.identification);
  return {
      {"index", index},
      {"adapter", info.adapter},
      {"path", info.path},
      {"target", info.target},
      {"lun", info.lun},
      {"root", Field(info.rootPath)},
      {"vendor", Field(info.vendorId)},
      {"product", Field(info.productId)},
      {"revision", Field(info.productRevision)},
      {"identification", identification},
      {"class", className},
      {"viaAspi", info.viaAspi != 0},
      {"supported", IsSupportedIdentification(identification.c_str())},
  };
}

Json CountsJson(const ItemCounts& counts) {
  Json list = Json::array();
  for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
    const auto row = static_cast<std::size_t>(itemIndex);
    list.push_back({{"name", ItemAt(itemIndex).caption},
                    {"passed", counts.passed[row]},
                    {"failed", counts.failed[row]}});
  }
  return list;
}

Json RunJson(const RunRecord& run) {
  Json json = {{"formatVersion", kRunFormatVersion},
               {"zeltaVersion", kVersionText},
               {"startedAt", IsoUtc(run.startedAt)},
               {"endedAt", IsoUtc(run.endedAt)},
               {"drive", DriveJson(run)},
               {"items", ItemsJson(run)},
               {"ended", run.ended}};
  // Written only when true, so a reader has to take a missing key as false.
  if (run.removed) json["removed"] = true;
  // A run that never started has 0 cycles and gets neither key; a single run still writes "cycles"
  // as 1 with its counts.
  if (run.cycles > 0) {
    json["cycles"] = run.cycles;
    json["counts"] = CountsJson(run.counts);
  }
  if (run.log) json["log"] = FileJson(*run.log, true);
  if (run.trace) json["trace"] = FileJson(*run.trace, false);
  if (!run.operatorName.empty()) json["operator"] = run.operatorName;
  if (!run.asset.empty()) json["asset"] = run.asset;
  return json;
}

Json HistoryLineJson(const RunRecord& run, const std::string& host) {
  Json line = {{"formatVersion", kRunFormatVersion},
               {"zeltaVersion", kVersionText},
               {"host", host},
               {"simulated", run.simulated}};
  // The object needs a name of its own: items() only refers to it, and a temporary in the loop's
  // header could be destroyed before the first pass.
  const Json object = RunJson(run);
  for (const auto& [key, value] : object.items()) {
    // The two version keys already stand at the head of the line; the rest follow the host and the
    // simulated flag in RunJson's order.
    if (key != "formatVersion" && key != "zeltaVersion") line[key] = value;
  }
  return line;
}

}  // namespace zelta

/*
 * Joins the first session's drive table and as many further ones as are needed into one list. Each
 * discovery is told to pass over the places already seen, and the drives it finds are appended, so
 * an index in the list leads through places_ to a table and a position in it.
 */
#include "app/bench/drive_catalog.h"

#include <cstring>
#include <set>
#include <string>
#include <tuple>

#include "drive/command_trace.h"

namespace zelta {

namespace {

// A drive's place, as discovery knows it before it sends the drive anything.
using Where = std::tuple<std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::string>;

Where WhereOf(const DriveInfo& info) {
  // The length is bounded by the array, so a root path that fills it without a terminator is still
  // read correctly.
  return {info.adapter, info.path, info.target, info.lun,
          std::string(info.rootPath, strnlen(info.rootPath, sizeof info.rootPath))};
}

}  // namespace

DriveCatalog::DriveCatalog(AtapiDevice& first, const DriveFoundCallback& found, TraceWriter* trace)
    : trace_(trace) {
  std::set<Where> seen;
  const auto take = [&](const AtapiDevice& table) {
    for (int i = 0; i < table.GetDriveCount(); ++i) {
      const DriveInfo* info = table.GetDriveInfo(static_cast<std::uint32_t>(i));
      if (info == nullptr) continue;
      seen.insert(WhereOf(*info));
      // Names the table pushed last, so a table has to be in tables_ before take is called for it.
      places_.push_back({tables_.size() - 1, i});
    }
  };
  tables_.push_back({&first, nullptr, nullptr});
  take(first);
  // Each further table takes up to 16 of the drives the tables before could not hold.
  for (const AtapiDevice* last = &first; last->DrivesLeftOut() > 0;) {
    Table table;
    // Count() is the list index the new table's first drive will get, 16 after a full first table.
    if (trace != nullptr) table.trace = std::make_unique<TableTrace>(*trace, Count());
    // Set only around the construction of the session and null afterwards, whatever it was before.
    AtapiDevice::SetDefaultCommandObserver(table.trace.get());
    table.owned = std::make_unique<AtapiDevice>(
        found, [&seen](const DriveInfo& info) { return seen.count(WhereOf(info)) == 0; });
    AtapiDevice::SetDefaultCommandObserver(nullptr);
    table.session = table.owned.get();
    // Ends the loop even if the last table still reports drives left out; the empty table is
    // dropped.
    if (table.session->GetDriveCount() == 0) break;  // nothing more could be found
    last = table.session;
    tables_.push_back(std::move(table));
    take(*last);
  }
}

DriveCatalog::~DriveCatalog() = default;

const DriveInfo* DriveCatalog::Info(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  const Place& place = places_[static_cast<std::size_t>(index)];
  return tables_[place.table].session->GetDriveInfo(static_cast<std::uint32_t>(place.index));
}

AtapiDevice& DriveCatalog::TableOf(int index) const {
  // An index outside the list, negative ones included, throws std::out_of_range here, where Info
  // returns null.
  return *tables_[places_.at(static_cast<std::size_t>(index)).table].session;
}

int DriveCatalog::IndexInTable(int index) const {
  return places_.at(static_cast<std::size_t>(index)).index;
}

CommandObserver* DriveCatalog::ObserverOf(int index) const {
  const Table& table = tables_[places_.at(static_cast<std::size_t>(index)).table];
  // The first table has no trace of its own and falls back to the catalog's, which may be null.
  if (table.trace != nullptr) return table.trace.get();
  return trace_;
}

}  // namespace zelta

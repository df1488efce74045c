#pragma once
// Every drive the system reports, however many: a drive table holds 16, so the drives the first
// table could not hold are found in further tables, each by a discovery that passes over the drives
// already found and sends them nothing. The first table stays as the session found it (the
// window's list, in its order); the others follow, so that a drive's index is its place in the
// whole list. The window keeps its table of 16; zelta-cli lists and tests them all.

#include <memory>
#include <vector>

#include "drive/atapi_device.h"

namespace zelta {

class CommandObserver;
class TableTrace;
class TraceWriter;

class DriveCatalog {
 public:
  // first: the session whose discovery found the drives (not owned; it outlives the catalog).
  // found hears of every drive the further tables identify, as the first session's callback did;
  // their commands go to trace (null: none), each line naming the drive's index in the whole list.
  DriveCatalog(AtapiDevice& first, const DriveFoundCallback& found, TraceWriter* trace);
  ~DriveCatalog();
  DriveCatalog(const DriveCatalog&) = delete;
  DriveCatalog& operator=(const DriveCatalog&) = delete;

  int Count() const { return static_cast<int>(places_.size()); }
  // The drive at index in the whole list, or null past its end.
  const DriveInfo* Info(int index) const;
  // The session whose table holds the drive, and the drive's index in that table.
  AtapiDevice& TableOf(int index) const;
  int IndexInTable(int index) const;
  // What a further session over the drive's table reports its commands to.
  CommandObserver* ObserverOf(int index) const;

 private:
  struct Table {
    AtapiDevice* session = nullptr;
    std::unique_ptr<AtapiDevice> owned;  // the further tables' sessions
    std::unique_ptr<TableTrace> trace;
  };
  struct Place {
    std::size_t table = 0;
    int index = 0;
  };

  std::vector<Table> tables_;
  std::vector<Place> places_;
  TraceWriter* trace_;
};

}  // namespace zelta

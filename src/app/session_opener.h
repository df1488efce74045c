#pragma once
// Opening a session, once for every front end (the Qt window, the Win32 window, zelta-cli): the
// machine (this computer, or the simulated PC of a scenario on its chosen clock), the command
// trace, and the drive session whose creation finds the drives.

#include <cstdio>
#include <memory>
#include <string>

#include "drive/atapi_device.h"
#include "drive/command_trace.h"

namespace zelta {

class Platform;
namespace sim {
class SimPc;
}

// With a simulated PC, ZELTA_VIRTUAL_CLOCK=1 lets simulated time pass only when the program waits,
// so that a whole run takes moments whatever the scenario says (the end-to-end tests use it).
inline constexpr char kVirtualClockVariable[] = "ZELTA_VIRTUAL_CLOCK";

struct SessionOptions {
  bool simulate = false;
  // A scenario's name or file; empty for the default one.
  std::string scenario;
  // Where every drive command is written; empty for none.
  std::string tracePath;
  // Several sessions write one trace: each line names its drive.
  bool traceDriveTagged = false;
};

class SessionOpener {
 public:
  enum class Failure { None, Scenario, Trace };

  SessionOpener();
  // The trace closed and the machine that was installed before put back.
  ~SessionOpener();
  SessionOpener(const SessionOpener&) = delete;
  SessionOpener& operator=(const SessionOpener&) = delete;

  // Installs the machine and opens the trace. On failure, Error() says what went wrong without
  // the program's name (the scenario's own words, or "cannot write the trace file PATH"), and
  // ErrorReason() what the system said about a trace file.
  Failure Open(const SessionOptions& options);
  const std::string& Error() const { return error_; }
  const std::string& ErrorReason() const { return errorReason_; }

  // The command trace; null without one.
  TraceWriter* Trace() const { return trace_.get(); }

 private:
  std::unique_ptr<sim::SimPc> pc_;
  Platform* previous_ = nullptr;
  bool installed_ = false;
  std::FILE* traceFile_ = nullptr;
  std::unique_ptr<TraceWriter> trace_;
  std::string error_;
  std::string errorReason_;
};

// The simulated PC a scenario describes, on the virtual clock when ZELTA_VIRTUAL_CLOCK=1; null
// with *error set when the scenario cannot be loaded.
std::unique_ptr<sim::SimPc> MakeSimulatedPc(const std::string& scenario, std::string* error);

// The drive session of a front end: its creation finds the drives and reports each one's
// identification to found; trace (not owned, may be null) watches every command from the first.
// Null when the session cannot be created, which the front ends count as no drive.
std::unique_ptr<AtapiDevice> OpenDriveSession(const DriveFoundCallback& found,
                                              CommandObserver* trace);

}  // namespace zelta

/*
 * Prepares the surroundings of a drive session: Open installs a simulated machine when asked, then
 * opens the trace, and OpenDriveSession creates the session with that trace watching. The
 * destructor undoes what Open did, in reverse order.
 */
#include "app/session_opener.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/startup.h"
#include "drive/command_trace.h"
#include "platform/file_lock.h"
#include "platform/platform.h"
#include "platform/sim/scenario.h"
#include "platform/sim/sim_pc.h"

namespace zelta {

SessionOpener::SessionOpener() = default;

SessionOpener::~SessionOpener() {
  // The writer goes before the file it writes to. The earlier platform is put back while pc_ still
  // exists, since members are destroyed only after this body.
  trace_.reset();
  if (traceFile_ != nullptr) std::fclose(traceFile_);
  if (installed_) InstallPlatform(previous_);
}

SessionOpener::Failure SessionOpener::Open(const SessionOptions& options) {
  if (options.simulate) {
    pc_ = MakeSimulatedPc(options.scenario, &error_);
    if (pc_ == nullptr) return Failure::Scenario;
    previous_ = InstallPlatform(pc_.get());
    // Set only after a successful install, so a scenario that fails to load leaves the platform
    // untouched.
    installed_ = true;
  }

  if (!options.tracePath.empty()) {
    std::string why;
    traceFile_ = OpenForWriting(options.tracePath.c_str(), {}, &why);
    if (traceFile_ == nullptr) {
      errorReason_ = why;
      error_ = "cannot write the trace file " + options.tracePath;
      return Failure::Trace;
    }
    trace_ = std::make_unique<TraceWriter>(traceFile_);
    trace_->SetDriveTagged(options.traceDriveTagged);
  }
  return Failure::None;
}

std::unique_ptr<sim::SimPc> MakeSimulatedPc(const std::string& scenario, std::string* error) {
  sim::ScenarioOptions options;
  const char* virtualClock = std::getenv(kVirtualClockVariable);
  // Only the exact text "1" counts; anything else keeps the default clock.
  if (virtualClock != nullptr && std::strcmp(virtualClock, "1") == 0) {
    options.clock = sim::ClockMode::Virtual;
  }
  return sim::LoadScenario(scenario, error, options);
}

std::unique_ptr<AtapiDevice> OpenDriveSession(const DriveFoundCallback& found,
                                              CommandObserver* trace) {
  std::unique_ptr<AtapiDevice> device;
  // The trace starts with discovery, inside the session's constructor.
  AtapiDevice::SetDefaultCommandObserver(trace);
  try {
    device = std::make_unique<AtapiDevice>(found);
  } catch (...) {
    device.reset();
    KeepSessionFailure(trace);
  }
  // Reached after success and failure alike, so a device made later does not inherit this trace.
  AtapiDevice::SetDefaultCommandObserver(nullptr);
  return device;
}

}  // namespace zelta

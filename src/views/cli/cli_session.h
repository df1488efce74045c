#pragma once
// Everything a command needs before it talks to a drive: the machine (real or simulated), the
// application tag, the drive session with its discovery callback, the command trace.

#include <cstdio>
#include <memory>

#include "app/session_opener.h"
#include "views/cli/cli_options.h"

namespace zelta {
struct DriveChoice;
}

namespace zelta::cli {

// A choice of drives that left none, told as Refusal tells its own.
int RefuseChoice(const Options& options, const DriveChoice& choice);

class CliSession {
 public:
  CliSession();
  ~CliSession();
  CliSession(const CliSession&) = delete;
  CliSession& operator=(const CliSession&) = delete;

  // Installs the machine, opens the trace and creates the drive session, which finds the drives.
  // Returns 0, or the exit code of a bad scenario or an unwritable trace (reported on err).
  int Open(const Options& options, std::FILE* err);

  // Whether the machine lets the command go on, or the window's start-up refusal: no drive (with
  // what the machine suggests) or, when asked, no drive of the supported model; first of all a
  // --drive that is not in the list, whatever the list holds, is a usage error. Says why on
  // standard error, and under --json as the error object on standard output; returns 0 to go on,
  // else the exit code.
  int Refusal(const Options& options, bool requireSupported) const;

  // Null when creating the session failed.
  AtapiDevice* Device() const { return device_.get(); }
  // The command trace; null without --trace.
  TraceWriter* Trace() const { return opener_.Trace(); }

  // What the system said about commands it refused, once.
  void ReportCommandRefusals(std::FILE* err) const;

 private:
  SessionOpener opener_;
  bool supportedDriveReported_ = false;
  std::unique_ptr<AtapiDevice> device_;  // last: goes before the trace and the machine
};

}  // namespace zelta::cli

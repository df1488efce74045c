#pragma once
// Everything a command needs before it talks to a drive: the machine (real or simulated), the
// application tag, the drive session with its discovery callback, the command trace.

#include <cstdio>
#include <memory>

#include "app/session_opener.h"
#include "views/cli/cli_options.h"

namespace zelta::cli {

class CliSession {
 public:
  CliSession();
  ~CliSession();
  CliSession(const CliSession&) = delete;
  CliSession& operator=(const CliSession&) = delete;

  // Installs the machine, opens the trace and creates the drive session, which finds the drives.
  // Returns 0, or the exit code of a bad scenario or an unwritable trace (reported on err).
  int Open(const Options& options, std::FILE* err);

  enum class DriveCheck { Ok, NoDrive, Unsupported };
  // The window's start-up refusals, on err: no drive (with what the machine suggests), and, when
  // asked, no drive of the supported model.
  DriveCheck CheckDrives(bool requireSupported, std::FILE* err) const;
  // How a run refused by the check ended, as its record says: "no-drive", "unsupported-drive".
  static const char* RefusalEnded(DriveCheck check);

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

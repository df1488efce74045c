#pragma once
// Everything a command needs before it talks to a drive: the machine (real or simulated), the
// application tag, the drive session with its discovery callback, the command trace.

#include <cstdio>
#include <memory>
#include <string>

#include "app/bench/drive_catalog.h"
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
  // Every drive the system reports, the session's table first; null when creating the session
  // failed, and under --watch (which finds its drives as they come).
  const DriveCatalog* Drives() const { return drives_.get(); }
  // The command trace; null without --trace.
  TraceWriter* Trace() const { return opener_.Trace(); }

  // What the system said about commands it refused, once.
  void ReportCommandRefusals(std::FILE* err) const;
  // A trace that could not be written whole is said on err, and the exit code says it too.
  int ReportTrace(int exitCode, std::FILE* err) const;

 private:
  SessionOpener opener_;
  std::string tracePath_;
  bool supportedDriveReported_ = false;
  std::unique_ptr<AtapiDevice> device_;  // goes before the trace and the machine
  std::unique_ptr<DriveCatalog> drives_;
};

}  // namespace zelta::cli

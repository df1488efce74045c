#pragma once
// Everything a command needs before it talks to a drive: the machine (real or simulated), the
// application tag, the drive session with its discovery callback, the command trace.

#include <cstdio>
#include <memory>
#include <string>

#include "app/bench/drive_catalog.h"
#include "app/record/certificate_files.h"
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

  // Whether the machine lets the command go on, or why not: a --drive that is not in the list,
  // whatever the list holds, is a usage error; then no drive at all (with what the machine
  // suggests), and, when asked, no drive of the supported model, as the window refuses to start.
  // Says why on standard error, and under --json as the error object on standard output; returns
  // 0 to go on, else the exit code.
  int Refusal(const Options& options, bool requireSupported) const;
  // A bench of drives (run) on a machine without a drive of the supported model: the drives
  // named keep their records and history lines, and under --json are printed as run objects (an
  // array of them with several), as any refused drive is; without a drive named the bench prints
  // the error object. Returns the exit code.
  int RefuseBench(const Options& options, const BenchRequest& request, bool several) const;
  bool SupportedDriveReported() const { return supportedDriveReported_; }

  // Null when creating the session failed.
  AtapiDevice* Device() const { return device_.get(); }
  // Every drive the system reports, the session's table first; null when creating the session
  // failed, and under --watch (which finds its drives as they come).
  const DriveCatalog* Drives() const { return drives_.get(); }
  // The command trace; null without --trace.
  TraceWriter* Trace() const { return opener_.Trace(); }
  // Where run writes each drive's certificate; null without --certificates.
  CertificateWriter* Certificates() const { return certificates_.get(); }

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
  std::unique_ptr<CertificateWriter> certificates_;
};

}  // namespace zelta::cli

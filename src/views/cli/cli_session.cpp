/*
 * Prepares what a command needs before it talks to a drive, and turns each failure into a message
 * and an exit code. Open comes first: it opens the machine and the trace, then the certificate
 * writer, then the drive session and, except for a watching run, the catalogue. Refusal judges by
 * that catalogue and by the flag the discovery callback sets. ReportTrace belongs after the work,
 * because it folds a trace failure into the exit code the work ended with.
 */
#include "views/cli/cli_session.h"

#include <string>
#include <vector>

#include "app/bench/bench_run.h"
#include "app/bench/drive_choice.h"
#include "app/bench/exit_codes.h"
#include "app/startup.h"
#include "drive/atapi_device.h"
#include "drive/command_trace.h"
#include "platform/application.h"
#include "platform/platform.h"
#include "util/printable.h"
#include "views/cli/console.h"
#include "views/cli/drive_json.h"

namespace zelta::cli {

namespace {

// Differs from Refuse in writing the message to the stream Open was given; the JSON object still
// goes to standard output.
int Usage(const Options& options, std::FILE* err, const std::string& message) {
  WriteLine(err, message);
  if (options.json) PrintJson(stdout, ErrorJson(kExitUsage, "usage", message));
  return kExitUsage;
}

}  // namespace

CliSession::CliSession() = default;

CliSession::~CliSession() {
  // The catalogue was built on the device, so it goes first. Both were handed the trace of
  // opener_, which is destroyed only after this body.
  drives_.reset();
  device_.reset();
}

int CliSession::Open(const Options& options, std::FILE* err) {
  SessionOptions session;
  session.simulate = options.simulate;
  session.scenario = options.scenario;
  session.tracePath = options.tracePath;
  // Kept for ReportTrace, which is not given the options.
  tracePath_ = options.tracePath;
  // Lines are tagged when a run may cover several drives: two --drive options do it, a single one
  // does not.
  session.traceDriveTagged = options.command == Command::Run &&
                             (options.all || options.drives.size() > 1 || options.watch);
  switch (opener_.Open(session)) {
    case SessionOpener::Failure::Scenario:
      return Usage(options, err, "zelta-cli: " + opener_.Error());
    case SessionOpener::Failure::Trace:
      return Usage(options, err, "zelta-cli: " + opener_.Error() + ": " + opener_.ErrorReason());
    case SessionOpener::Failure::None:
      break;
  }
  if (options.command == Command::Run && !options.certificateFolder.empty()) {
    certificates_ = std::make_unique<CertificateWriter>(CertificateRequest{
        options.certificateFolder, PartiesFromSettings(options.parties), options.paper, {}});
    // Tried before the drive session is created, so an unusable folder ends the run before any
    // drive is looked for.
    std::string why;
    if (!certificates_->Begin(&why)) {
      return Usage(options, err,
                   "zelta-cli: cannot write certificates into " +
                       Printable(options.certificateFolder) + ": " + Printable(why));
    }
  }
  // A drive that comes and goes has no lasting index: its lines name its address, as its log does.
  if (options.command == Command::Run && options.watch && opener_.Trace() != nullptr) {
    opener_.Trace()->SetDriveTag(TraceWriter::DriveTag::Address);
  }

  Application::SetTag(kAspiApplicationTag);
  AtapiDevice::SetDefaultCommandTimeout(options.commandTimeout);
  // Cleared before the callback below can run; the callback only ever sets it, so one supported
  // drive among several is enough.
  supportedDriveReported_ = false;
  // As in the window: a session that cannot be created means no drive.
  const DriveFoundCallback found = [this](const char* identification) {
    if (identification != nullptr && IsSupportedIdentification(identification)) {
      supportedDriveReported_ = true;
    }
  };
  device_ = OpenDriveSession(found, opener_.Trace());
  // The drives a table could not hold are found too; the watch finds its own as they come.
  if (device_ != nullptr && !(options.command == Command::Run && options.watch)) {
    drives_ = std::make_unique<DriveCatalog>(*device_, found, opener_.Trace());
  }
  // Passed even when device_ is null: a missing drive is left for Refusal to tell.
  return kExitPassed;
}

int CliSession::Refusal(const Options& options, bool requireSupported) const {
  // No catalogue counts as no drives, so this refuses every watching run as well as a session that
  // could not be created.
  const int count = drives_ != nullptr ? drives_->Count() : 0;
  std::vector<int> requested = options.drives;
  if (options.drive >= 0) requested.push_back(options.drive);
  std::string noDrive = kNoDriveMessage;
  if (count == 0) noDrive += Os().DriveAccessAdvice();
  for (const int index : requested) {
    // Indexes start at 0: with two drives, 0 and 1 go on and 2 is refused. The first bad index
    // ends the check.
    if (index < count) continue;
    std::string message = "zelta-cli: there is no drive " + std::to_string(index) +
                          "; the list holds " + (count == 0 ? "none" : std::to_string(count)) +
                          " (see zelta-cli list)";
    if (count == 0) message += "\n" + noDrive;
    return Refuse(options.json, kExitUsage, "usage", message);
  }
  if (count == 0) return Refuse(options.json, kExitNotMade, "no-drive", noDrive);
  // The flag speaks for the whole machine, not for the drive asked for.
  if (requireSupported && !supportedDriveReported_) {
    return Refuse(options.json, kExitNotMade, "unsupported-drive", kUnsupportedDriveMessage);
  }
  return kExitPassed;
}

int CliSession::RefuseBench(const Options& options, const BenchRequest& request,
                            bool several) const {
  // The qualified name is needed, since RefuseBench alone would mean this member.
  const std::vector<RunRecord> refused =
      zelta::RefuseBench(drives_.get(), options.drives, "unsupported-drive", request,
                         [](const std::string& warning) { WriteLine(stderr, Printable(warning)); });
  // A negative index in the first record means no drive was named. front() needs at least one
  // record.
  if (refused.front().driveIndex < 0) {
    return Refuse(options.json, kExitNotMade, "unsupported-drive", kUnsupportedDriveMessage);
  }
  WriteLine(stderr, kUnsupportedDriveMessage);
  if (options.json) {
    nlohmann::ordered_json runs = nlohmann::ordered_json::array();
    for (const RunRecord& record : refused) runs.push_back(RunJson(record));
    // With several, even a single record is printed inside an array.
    PrintJson(stdout, several ? runs : runs.front());
  }
  return kExitNotMade;
}

int RefuseChoice(const Options& options, const DriveChoice& choice) {
  return Refuse(options.json, choice.exitCode,
                choice.exitCode == kExitUsage ? "usage" : "unsupported-drive", choice.refusal);
}

int CliSession::ReportTrace(int exitCode, std::FILE* err) const {
  const TraceWriter* trace = opener_.Trace();
  if (trace == nullptr || !trace->Failed()) return exitCode;
  WriteLine(err, "zelta-cli: the trace " + Printable(tracePath_) +
                     " could not be written whole, it ends early: " + TraceFailureText(*trace));
  // The code of the work is weighed against the trace failure, not simply overwritten.
  return WorstExitCode(exitCode, kExitNotRecorded);
}

void CliSession::ReportCommandRefusals(std::FILE* err) const {
  const std::string advice = Os().TakeCommandRefusalAdvice();
  // WriteLine would turn an empty advice into a blank line.
  if (!advice.empty()) WriteLine(err, advice);
}

}  // namespace zelta::cli

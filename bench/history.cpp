// The costs of keeping evidence: appending one history line (goal: under 1 ms), a CSV and an HTML
// report over 10,000 runs read from the history (goal: under 1 s), and reading a drive's identity
// after a run on the simulated PC's real clock (goal: under 0.5 s).

#include "app/record/history.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/record/report_writers.h"
#include "app/record/run_record.h"
#include "drive/atapi_device.h"
#include "drive/drive_identity.h"
#include "platform/platform.h"
#include "platform/sim/scenario.h"

namespace {

using namespace zelta;

// A run of the repair bench's kind: one failed item with its reason, operator and asset given.
nlohmann::ordered_json TypicalLine(int number) {
  RunRecord run;
  run.startedAt = RunRecord::Clock::now();
  run.endedAt = run.startedAt + std::chrono::seconds(41);
  run.driveIndex = number % 16;
  std::snprintf(run.drive.identification, sizeof run.drive.identification, "%s",
                "KALDOR  CD-RW  KD4411R  ");
  std::snprintf(run.drive.vendorId, sizeof run.drive.vendorId, "%s", "KALDOR  ");
  std::snprintf(run.drive.productId, sizeof run.drive.productId, "%s", "CD-RW  KD4411R  ");
  std::snprintf(run.drive.productRevision, sizeof run.drive.productRevision, "%s", "1.20");
  std::snprintf(run.drive.rootPath, sizeof run.drive.rootPath, "%s", "E:\\");
  run.identity = DriveIdentity{};
  run.identity->serialSource = SerialSource::UnitSerialPage;
  run.identity->serial = "KD4411R-" + std::to_string(30000 + number);
  for (ItemOutcome& item : run.items) {
    item.result = ItemOutcome::Result::Passed;
    item.seconds = 5.873;
  }
  run.items[6].result = ItemOutcome::Result::Failed;
  CommandResult answer;
  answer.status = 2;
  answer.senseKey = 4;
  answer.asc = 0x40;
  answer.ascq = 0x81;
  run.items[6].reason = ReasonFromCommand(FailedStep::SelfTestCommand, answer);
  run.ended = "completed";
  // As zelta-cli keeps a run: one cycle, with its counts.
  run.cycles = 1;
  run.counts.passed.fill(1);
  run.counts.passed[6] = 0;
  run.counts.failed[6] = 1;
  run.operatorName = "T. Operator";
  run.asset = "A-" + std::to_string(number);
  return HistoryLineJson(run, "bench-pc");
}

std::filesystem::path Scratch(const char* name) {
  return std::filesystem::temp_directory_path() / (std::string("zelta-bench-") + name);
}

void BM_AppendHistoryLine(benchmark::State& state) {
  const std::string path = Scratch("append.jsonl").string();
  std::filesystem::remove(path);
  const nlohmann::ordered_json line = TypicalLine(1);
  for (auto _ : state) {
    std::string error;
    if (!AppendHistoryLine(path, line, &error)) state.SkipWithError(error.c_str());
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_AppendHistoryLine)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One report, as `report --csv` or `report --html` writes it: the history read, the file written.
void BM_ReportOver10000Runs(benchmark::State& state) {
  const bool html = state.range(0) != 0;
  const std::string path = Scratch("report.jsonl").string();
  std::filesystem::remove(path);
  {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 10000; ++i) out << TypicalLine(i).dump() << '\n';
  }
  const std::string report = Scratch(html ? "report.html" : "report.csv").string();
  for (auto _ : state) {
    const HistoryContents contents = ReadHistory(path, {});
    std::ofstream(report, std::ios::binary)
        << (html ? HtmlReport(contents.runs, "now") : CsvReport(contents.runs));
    benchmark::DoNotOptimize(contents.runs.size());
  }
  for (const std::string& file : {path, report}) std::filesystem::remove(file);
}
BENCHMARK(BM_ReportOver10000Runs)
    ->ArgName("html")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_IdentityReadRealClock(benchmark::State& state) {
  std::string error;
  auto pc = sim::LoadScenario("default", &error, {sim::ClockMode::Real});
  if (!pc) {
    state.SkipWithError(error.c_str());
    return;
  }
  ScopedPlatform use(*pc);
  AtapiDevice device(nullptr);
  const auto index = static_cast<std::int16_t>(device.GetDriveCount() - 1);
  device.SelectDrive(index);
  for (auto _ : state) {
    const DriveIdentity identity = ReadDriveIdentity(device, *device.GetDriveInfo(index));
    if (!identity.HasSerial()) state.SkipWithError("no serial read");
  }
}
BENCHMARK(BM_IdentityReadRealClock)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

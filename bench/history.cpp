// The costs of keeping evidence: appending one history line, stored on the disk before it counts
// as kept (goal: under 1 ms), a CSV and an HTML report over 10,000 runs read from the history
// (goal: under 1 s), and reading a drive's serial number at the end of a run on the simulated PC's
// real clock (goal: under 0.5 s).

#include "app/record/history.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/record/report_stream.h"
#include "app/record/run_record.h"
#include "drive/atapi_device.h"
#include "drive/drive_identity.h"
#include "platform/platform.h"
#include "platform/sim/scenario.h"
#include "typical_run.h"

namespace {

using namespace zelta;

std::filesystem::path Scratch(const char* name) {
  return std::filesystem::temp_directory_path() / (std::string("zelta-bench-") + name);
}

void BM_AppendHistoryLine(benchmark::State& state) {
  const std::string path = Scratch("append.jsonl").string();
  std::filesystem::remove(path);
  const nlohmann::ordered_json line = bench::TypicalLine(1);
  for (auto _ : state) {
    std::string error;
    if (!AppendHistoryLine(path, line, &error)) state.SkipWithError(error.c_str());
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_AppendHistoryLine)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One report, as `report --csv` or `report --html` writes it: the history read, the file written.
class FileOutput : public ReportOutput {
 public:
  explicit FileOutput(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {}
  ~FileOutput() override {
    if (file_ != nullptr) std::fclose(file_);
  }
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;
  bool Write(const char* data, std::size_t size) override {
    return file_ != nullptr && std::fwrite(data, 1, size, file_) == size;
  }

 private:
  std::FILE* file_;
};

void BM_ReportOver10000Runs(benchmark::State& state) {
  const bool html = state.range(0) != 0;
  const std::string path = Scratch("report.jsonl").string();
  bench::WriteHistory(path, 10000);
  const std::string report = Scratch(html ? "report.html" : "report.csv").string();
  for (auto _ : state) {
    FileOutput out(report);
    const ReportResult result = WriteReports(path, {}, html ? nullptr : &out, html ? &out : nullptr,
                                             "now", [](const std::string&) {});
    if (!result.csvWhole || !result.htmlWhole) state.SkipWithError("the report was not written");
    benchmark::DoNotOptimize(result.scan.runs);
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

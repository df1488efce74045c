// What a certificate costs: one run's page and PDF drawn (the same content, as report
// --certificates and run --certificates draw it), and the certificates of 1,000 runs written to
// a folder from the history in one reading, as report --certificates writes them.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/record/certificate.h"
#include "app/record/certificate_files.h"
#include "app/record/history.h"
#include "typical_run.h"

namespace {

using namespace zelta;

void BM_CertificateOfOneRun(benchmark::State& state) {
  const bool pdf = state.range(0) != 0;
  const nlohmann::json run = nlohmann::json::parse(bench::TypicalLine(1).dump());
  const CertificateContent content = CertificateOf(run, {"Shop", "Customer"}, "now");
  for (auto _ : state) {
    std::string bytes;
    std::string why;
    if (pdf) {
      if (!CertificatePdf(content, Paper::A4, &bytes, &why)) state.SkipWithError(why.c_str());
    } else {
      bytes = CertificateHtml(content);
    }
    benchmark::DoNotOptimize(bytes.size());
  }
}
BENCHMARK(BM_CertificateOfOneRun)->ArgName("pdf")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CertificatesOf1000Runs(benchmark::State& state) {
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "zelta-bench-cert";
  const std::string history = (scratch / "history.jsonl").string();
  std::filesystem::create_directories(scratch);
  bench::WriteHistory(history, 1000);
  for (auto _ : state) {
    std::filesystem::remove_all(scratch / "out");
    CertificateWriter writer({(scratch / "out").string(), {"Shop", "Customer"}, Paper::A4, "now"});
    std::string why;
    if (!writer.Begin(&why)) state.SkipWithError(why.c_str());
    std::size_t written = 0;
    ScanHistory(
        history, {},
        [&](const nlohmann::json& run) {
          std::vector<std::string> files;
          if (writer.Write(run, &files, &why)) ++written;
        },
        [](const std::string&) {});
    if (written != 1000) state.SkipWithError("not every certificate was written");
  }
  std::filesystem::remove_all(scratch);
}
BENCHMARK(BM_CertificatesOf1000Runs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

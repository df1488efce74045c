#pragma once
// The history the benchmarks read: runs of the repair bench's kind, as zelta-cli keeps them.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/failure_reason.h"
#include "app/record/run_record.h"

namespace zelta::bench {

// A run of the repair bench's kind: one failed item with its reason, operator and asset given.
inline nlohmann::ordered_json TypicalLine(int number) {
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

// A history of that many such runs at path, one line each.
inline void WriteHistory(const std::string& path, int runs) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (int i = 0; i < runs; ++i) out << TypicalLine(i).dump() << '\n';
}

}  // namespace zelta::bench

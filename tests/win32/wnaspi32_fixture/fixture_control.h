#pragma once
// How a test sets up the WNASPI32.dll test fixture and reads what it saw.
//
// The fixture reads the environment variable ZELTA_WNASPI32 when it is loaded, as words
// "key=value" separated by spaces:
//   support=HH         ASPI status in GetASPI32SupportInfo, hexadecimal (default 01, ready)
//   completion=MODE    immediate: requests finish inside SendASPI32Command; deferred: they finish
//                      a moment later on a thread of the fixture, which then sets the event
//   devices=LIST       comma-separated HA.TARGET.LUN:MODEL; MODEL is a simulated drive model
//                      (a CD-ROM device with firmware) or "disk" (a device of another type)
//   adapters=N         host adapters reported (default: highest adapter of a device + 1)
// Unknown words and malformed values are ignored; a device with an unknown model is left out.

#include <cstdint>

namespace zelta::fixture {

inline constexpr char kConfigVariable[] = "ZELTA_WNASPI32";
inline constexpr char kStatsExport[] = "ZeltaFixtureStats";

struct Stats {
  std::int32_t executed;           // execute requests that reached a drive
  std::int32_t completedOnThread;  // of those, finished on the fixture's own thread
  std::int32_t eventsSignalled;    // completion events set
  std::int32_t selfTestRuns;       // self-tests the drives performed
  std::uint8_t lastFlags;          // SRB_Flags of the last execute request
  std::uint8_t lastCdb[12];        // its CDB
};

using StatsFn = void (*)(Stats* stats);

}  // namespace zelta::fixture

#pragma once
// The simulated PC behind --simulate.

#include <memory>
#include <string>

namespace zelta::sim {
class SimPc;
}

namespace zelta::cli {

// The environment variable that puts the simulated PC on its virtual clock, so that a whole run
// takes milliseconds (end-to-end tests).
inline constexpr char kVirtualClockVariable[] = "ZELTA_VIRTUAL_CLOCK";

// The PC a scenario (name or file; empty for the default one) describes; null with *error set
// when the scenario cannot be loaded.
std::unique_ptr<sim::SimPc> MakeSimulatedPc(const std::string& scenario, std::string* error);

}  // namespace zelta::cli

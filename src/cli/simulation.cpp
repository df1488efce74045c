/*
 * Loads the simulated PC for a scenario, letting an environment variable choose its clock first.
 */
#include "cli/simulation.h"

#include <cstdlib>
#include <cstring>

#include "platform/sim/scenario.h"
#include "platform/sim/sim_pc.h"

namespace zelta::cli {

std::unique_ptr<sim::SimPc> MakeSimulatedPc(const std::string& scenario, std::string* error) {
  sim::ScenarioOptions options;
  const char* virtualClock = std::getenv(kVirtualClockVariable);
  // Just the exact text "1" counts; "true" or "01" keeps the default clock.
  if (virtualClock != nullptr && std::strcmp(virtualClock, "1") == 0) {
    options.clock = sim::ClockMode::Virtual;
  }
  return sim::LoadScenario(scenario, error, options);
}

}  // namespace zelta::cli

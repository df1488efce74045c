#pragma once
// Scenario files: a simulated PC described in plain JSON (docs/scenarios.md lists every key).
// A scenario is named by a path, or by a name looked up as <dir>/NAME.json, where dir is
// $ZELTA_SCENARIO_DIR, else the folder installed with the program, else (in the build tree) the
// scenarios/ folder of the source tree.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/firmware_drive.h"
#include "platform/sim/sim_pc.h"

namespace zelta::sim {

// The most a scenario file may hold; a bigger one is refused before it is read.
inline constexpr std::size_t kMaxScenarioBytes = 1024 * 1024;

struct ScenarioOptions {
  // Overrides the scenario's own clock; tests force ClockMode::Virtual.
  std::optional<ClockMode> clock;
  // The host bounds a command that never answers with a time-out of its own (a kernel's SCSI
  // target does), so "timeout" faults are fine on the real clock.
  bool hostBoundsTimeouts = false;
};

// Builds the PC a scenario describes. An empty name gives the built-in default scenario; so does
// "default" when no default.json can be found. On failure: null, and *error (when given) says
// what is wrong and where.
std::unique_ptr<SimPc> LoadScenario(const std::string& nameOrPath, std::string* error,
                                    const ScenarioOptions& options = {});

// The same from JSON text; origin names it in error messages, and relative paths in it (disc
// images) start in directory (empty: the working folder; a loaded file's own folder).
std::unique_ptr<SimPc> ParseScenario(std::string_view json, std::string* error,
                                     const ScenarioOptions& options = {},
                                     std::string_view origin = "scenario",
                                     const std::string& directory = {});

// Why a scenario of `size` bytes is refused, or empty when it is not too large.
std::string ScenarioSizeProblem(std::string_view origin, std::uintmax_t size);

// The built-in default: an NT PC with a fixed disk C:, a DVD-ROM at D: and the supported drive at
// E: with a disc in, all seven items offered and passing. Identical to scenarios/default.json.
std::unique_ptr<SimPc> DefaultScenario(const ScenarioOptions& options = {});
std::string_view DefaultScenarioText();

// Where names are looked up, and the file a name or path stands for.
std::string ScenarioDirectory();
std::string ScenarioFile(const std::string& nameOrPath);
// Names of the scenario files in ScenarioDirectory(), sorted.
std::vector<std::string> ScenarioNames();

// The firmware of a device of a scenario's PC; null when it has none.
FirmwareDrive* FirmwareOf(SimPc& pc, int device);

}  // namespace zelta::sim

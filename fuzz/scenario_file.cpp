// Feeds arbitrary text to the scenario reader, which builds a simulated PC from a file anyone can
// pass with --simulate=FILE. It either builds the PC or says what is wrong; AddressSanitizer and
// UndefinedBehaviorSanitizer catch the rest.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/sim/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  zelta::sim::ScenarioOptions options;
  options.clock = zelta::sim::ClockMode::Virtual;
  const auto pc = zelta::sim::ParseScenario(text, &error, options, "fuzz");
  if (pc == nullptr && error.empty()) std::abort();
  return 0;
}

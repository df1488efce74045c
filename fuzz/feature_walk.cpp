// Feeds arbitrary GET CONFIGURATION answers to the self-test feature walk; AddressSanitizer
// catches any read past the answer.
#include "app/feature_walk.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const zelta::SelfTestFeature feature =
      zelta::FindSelfTestFeature(data, static_cast<std::uint32_t>(size));
  // Nothing is offered unless the descriptor was found.
  if (!feature.found) {
    for (bool offered : feature.offered) {
      if (offered) __builtin_trap();
    }
  }
  return 0;
}

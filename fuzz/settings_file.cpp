// Feeds arbitrary text to the settings file's reader (the registry of Linux). What it accepts is
// written back and read again to the same values; what it refuses it says why.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "platform/file_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  zelta::RegistryStore::Tree tree;
  std::string problem;
  if (!zelta::FileRegistry::FromText(text, &tree, &problem)) {
    Check(!problem.empty());
    return 0;
  }
  zelta::RegistryStore::Tree again;
  Check(zelta::FileRegistry::FromText(zelta::FileRegistry::ToText(tree), &again, &problem));
  Check(again == tree);
  return 0;
}

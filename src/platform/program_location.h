#pragma once
// Where the running program lies, so that data installed with it are found wherever the package
// put the program, without a path fixed at build time.

#include <filesystem>

namespace zelta {

// The folder of the running executable; empty when the system cannot tell.
std::filesystem::path ProgramDirectory();

}  // namespace zelta

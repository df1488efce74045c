#pragma once
// A file for the program's own use while it works (the parts of a report that come later on the
// page than they are read): nobody else's to see, and gone when it is closed or the program ends.

#include <cstdio>
#include <string>

namespace zelta {

// Open for reading and writing, empty; null with why (the system's words) when none can be made.
std::FILE* OpenScratchFile(std::string* why);

}  // namespace zelta

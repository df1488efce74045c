#pragma once
// Starting the helper program, or a script that plays it, for the tests.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fake_kernel.h"

namespace zelta::linux_os::testing {

// The helper as built.
inline const char* BuiltHelper() {
  return ZELTA_TEST_HELPER;
}

// Starts `program` with `fd` as its descriptors 0 and 1; the process id, or -1.
pid_t SpawnWithPipe(const std::string& program, int fd);

// Waits up to ten seconds for a child to end; its wait status, or -1 when it did not end (it is
// then killed).
int WaitBounded(pid_t pid);

// A script in `tree` that plays the helper: it notes each start in the file `starts`, writes
// `bytes` and then, when `stay` holds, waits for the end of its input. Returns its path.
std::string ScriptedHelper(const TempTree& tree, const std::string& name,
                           const std::vector<std::uint8_t>& bytes, bool stay);

// How many times the scripted helpers of `tree` were started.
int Starts(const TempTree& tree);

}  // namespace zelta::linux_os::testing

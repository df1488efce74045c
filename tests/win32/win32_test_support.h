#pragma once
// What the Windows tests need from the system beside the platform layer: the environment, the
// loader's view of WNASPI32, and raw registry access to check what OSInfo stored. Plain types only,
// so that the tests need not include windows.h.

#include <cstdint>
#include <string>
#include <vector>

#include "fixture_control.h"

namespace zelta::win32_testing {

// Sets a variable of this process's environment; null removes it.
void SetEnvironment(const char* name, const char* value);
// A variable of this process's environment; empty when it is not set.
std::string Environment(const char* name);

bool ModuleLoaded(const char* name);
// Whether LoadLibraryA, called by the test itself, finds a library of that bare name; leaves
// nothing loaded.
bool BareNameLoads(const char* name);
// Waits up to the given time for the module to leave the process (a fixture thread may still hold
// it for a moment after its last request); true when it is gone.
bool WaitUntilUnloaded(const char* name, int milliseconds);
// True when LoadLibraryA("WNASPI32") gives the test fixture (Wine prefers its own WNASPI32 unless
// told otherwise). Leaves nothing loaded.
bool FixtureIsTheAspiModule();
// The fixture's counters; false when WNASPI32 is not loaded.
bool FixtureStats(fixture::Stats* stats);

// Under HKEY_LOCAL_MACHINE, through the system directly.
struct RawValue {
  std::uint32_t type = 0;
  std::vector<std::uint8_t> bytes;
};
bool SetRawValue(const std::string& subKey, const char* name, const RawValue& value);
bool QueryRawValue(const std::string& subKey, const char* name, RawValue* value);
bool KeyExists(const std::string& subKey);
void DeleteKeyTree(const std::string& subKey);

std::uint32_t ProcessId();

}  // namespace zelta::win32_testing

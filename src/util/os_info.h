#pragma once
// Tells the NT family from the 9x family, and keeps text settings in the registry under
// HKEY_LOCAL_MACHINE\SOFTWARE\<key>\.

#include <cstddef>

namespace zelta {

class OSInfo {
 public:
  static constexpr std::size_t kRegistryBufferSize = 256;

  OSInfo();

  bool IsNT() const { return isNT; }

  // Copies the value's bytes into destination (kRegistryBufferSize bytes) and returns true;
  // returns false and leaves destination untouched when the value cannot be read whole.
  bool ReadRegistryString(const char* key, const char* valueName, char* destination) const;
  // Stores text as REG_SZ without its terminating zero; true when it was stored.
  bool WriteRegistryString(const char* key, const char* valueName, const char* text) const;

 private:
  bool isNT = false;
};

}  // namespace zelta

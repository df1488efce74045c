#pragma once
// A registry kept in memory, with the handle semantics of the Reg* calls. The simulated PC uses it
// as it is; the Linux backend keeps it in a settings file (FileRegistry).

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/records.h"

namespace zelta {

class RegistryStore {
 public:
  struct Value {
    std::uint32_t type = REG_NONE;
    std::vector<std::uint8_t> data;
    bool operator==(const Value&) const = default;
  };
  // Key path ("HKEY_LOCAL_MACHINE\SOFTWARE\ZELTA", upper case) -> value name (upper case) -> value.
  using Tree = std::map<std::string, std::map<std::string, Value>>;

  RegistryStore() = default;
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;
  virtual ~RegistryStore() = default;

  std::int32_t OpenKey(HKEY root, const char* subKey, std::uint32_t access, HKEY* result);
  std::int32_t QueryValue(HKEY key, const char* valueName, std::uint32_t* type, std::uint8_t* data,
                          std::uint32_t* dataSize);
  std::int32_t CreateKey(HKEY root, const char* subKey, HKEY* result);
  std::int32_t SetValue(HKEY key, const char* valueName, std::uint32_t type,
                        const std::uint8_t* data, std::uint32_t dataSize);
  std::int32_t CloseKey(HKEY key);

  // Direct access for set-up and inspection (tests, scenario files).
  void Put(const std::string& keyPath, const std::string& valueName, Value value);
  bool Get(const std::string& keyPath, const std::string& valueName, Value* value) const;
  bool HasKey(const std::string& keyPath) const;
  std::size_t OpenKeyCount() const;

  // Faults: writes (creating keys, setting values) fail; opening with write access is refused.
  void SetWritesFail(bool fail);
  void SetFullAccessDenied(bool denied);

  // "HKEY_LOCAL_MACHINE\SOFTWARE\ZELTA\" -> "HKEY_LOCAL_MACHINE\SOFTWARE\ZELTA".
  static std::string Normalize(const std::string& path);

 protected:
  // Called with the lock held after a change; false rolls the change back and fails the call. A
  // store kept elsewhere may bring the tree up to date with what others stored meanwhile.
  virtual bool Persist(Tree& /*tree*/) { return true; }
  void ReplaceTree(Tree tree);

 private:
  std::string ResolveLocked(HKEY root, const char* subKey) const;

  mutable std::mutex mutex_;
  Tree tree_;
  std::map<std::uintptr_t, std::string> open_;
  std::uintptr_t nextHandle_ = 0x1000;
  bool writesFail_ = false;
  bool fullAccessDenied_ = false;
};

}  // namespace zelta

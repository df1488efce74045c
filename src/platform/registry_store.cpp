/*
 * Emulates registry calls over a map from full key path to values, guarded by one mutex. Keys and
 * value names are upper-cased on the way in, so lookups ignore case. An open handle is just a
 * number mapped to a path in open_, and each call looks that path up in the tree again. CreateKey
 * and SetValue copy the tree, change it, then call Persist, and put the copy back when it returns
 * false.
 */
#include "platform/registry_store.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace zelta {

namespace {

std::string Upper(std::string text) {
  // toupper is undefined for a negative char other than EOF, so the lambda takes each byte as
  // unsigned.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

HKEY ToKey(std::uintptr_t value) {
  return reinterpret_cast<HKEY>(value);  // NOLINT(performance-no-int-to-ptr): keys are numbers
}

}  // namespace

std::string RegistryStore::Normalize(const std::string& path) {
  std::string result;
  // Starting as true drops leading separators: "\Software\\Zelta\" becomes "SOFTWARE\ZELTA".
  bool lastWasSeparator = true;
  for (char c : path) {
    if (c == '\\') {
      if (!lastWasSeparator) result += '\\';
      lastWasSeparator = true;
    } else {
      result += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      lastWasSeparator = false;
    }
  }
  while (!result.empty() && result.back() == '\\') result.pop_back();
  return result;
}

// The caller must hold mutex_. An empty result means that root is neither HKEY_LOCAL_MACHINE nor
// an open handle; callers turn it into ERROR_INVALID_HANDLE.
std::string RegistryStore::ResolveLocked(HKEY root, const char* subKey) const {
  std::string base;
  if (root == HKEY_LOCAL_MACHINE) {
    base = "HKEY_LOCAL_MACHINE";
  } else {
    auto it = open_.find(reinterpret_cast<std::uintptr_t>(root));
    if (it == open_.end()) return {};
    base = it->second;
  }
  if (subKey == nullptr || *subKey == '\0') return base;
  return Normalize(base + "\\" + subKey);
}

std::int32_t RegistryStore::OpenKey(HKEY root, const char* subKey, std::uint32_t access,
                                    HKEY* result) {
  std::lock_guard lock(mutex_);
  if (result == nullptr) return ERROR_INVALID_HANDLE;
  const std::string path = ResolveLocked(root, subKey);
  if (path.empty()) return ERROR_INVALID_HANDLE;
  // Any access bit besides KEY_QUERY_VALUE counts as more than reading. The test comes before the
  // lookup, so a refused caller gets ERROR_ACCESS_DENIED even for a key that does not exist.
  if ((access & ~KEY_QUERY_VALUE) != 0 && fullAccessDenied_) return ERROR_ACCESS_DENIED;
  if (tree_.find(path) == tree_.end()) return ERROR_FILE_NOT_FOUND;
  // Numbers only count up, so a closed handle is not mistaken for a later one.
  const std::uintptr_t handle = nextHandle_++;
  open_[handle] = path;
  *result = ToKey(handle);
  return ERROR_SUCCESS;
}

std::int32_t RegistryStore::CreateKey(HKEY root, const char* subKey, HKEY* result) {
  std::lock_guard lock(mutex_);
  if (result == nullptr) return ERROR_INVALID_HANDLE;
  const std::string path = ResolveLocked(root, subKey);
  if (path.empty()) return ERROR_INVALID_HANDLE;
  // A key that already exists is simply opened: nothing is persisted, and writesFail_ does not
  // matter.
  if (tree_.find(path) == tree_.end()) {
    if (writesFail_) return ERROR_ACCESS_DENIED;
    Tree before = tree_;
    // Every key on the way exists afterwards, as with the real call.
    for (std::size_t pos = path.find('\\'); pos != std::string::npos;
         pos = path.find('\\', pos + 1)) {
      // Indexing alone inserts an empty key. For "HKEY_LOCAL_MACHINE\SOFTWARE\ZELTA" the loop
      // makes "HKEY_LOCAL_MACHINE" and "HKEY_LOCAL_MACHINE\SOFTWARE"; the full path follows after
      // it.
      tree_[path.substr(0, pos)];
    }
    tree_[path];
    if (!Persist(tree_)) {
      tree_ = std::move(before);
      return ERROR_WRITE_FAULT;
    }
  }
  const std::uintptr_t handle = nextHandle_++;
  open_[handle] = path;
  *result = ToKey(handle);
  return ERROR_SUCCESS;
}

std::int32_t RegistryStore::QueryValue(HKEY key, const char* valueName, std::uint32_t* type,
                                       std::uint8_t* data, std::uint32_t* dataSize) {
  std::lock_guard lock(mutex_);
  auto handle = open_.find(reinterpret_cast<std::uintptr_t>(key));
  if (handle == open_.end()) return ERROR_INVALID_HANDLE;
  auto keyIt = tree_.find(handle->second);
  if (keyIt == tree_.end()) return ERROR_FILE_NOT_FOUND;
  // A null name means the value with the empty name, here and in SetValue.
  auto valueIt = keyIt->second.find(Upper(valueName != nullptr ? valueName : ""));
  if (valueIt == keyIt->second.end()) return ERROR_FILE_NOT_FOUND;
  const Value& value = valueIt->second;
  if (type != nullptr) *type = value.type;
  const auto size = static_cast<std::uint32_t>(value.data.size());
  // Without a buffer the call only reports the size, so a caller can ask first and allocate
  // afterwards.
  if (data == nullptr) {
    if (dataSize != nullptr) *dataSize = size;
    return ERROR_SUCCESS;
  }
  if (dataSize == nullptr) return ERROR_INVALID_HANDLE;
  // With a 10-byte value and room for 4, *dataSize becomes 10 and data stays untouched; the type
  // has been reported by then.
  if (*dataSize < size) {
    *dataSize = size;
    return ERROR_MORE_DATA;
  }
  if (size > 0) std::memcpy(data, value.data.data(), size);
  *dataSize = size;
  return ERROR_SUCCESS;
}

std::int32_t RegistryStore::SetValue(HKEY key, const char* valueName, std::uint32_t type,
                                     const std::uint8_t* data, std::uint32_t dataSize) {
  std::lock_guard lock(mutex_);
  auto handle = open_.find(reinterpret_cast<std::uintptr_t>(key));
  if (handle == open_.end()) return ERROR_INVALID_HANDLE;
  if (writesFail_) return ERROR_ACCESS_DENIED;
  if (data == nullptr && dataSize != 0) return ERROR_INVALID_HANDLE;
  // A whole copy is kept because Persist may itself alter the tree, so undoing just this value
  // would not be enough.
  Tree before = tree_;
  Value value;
  value.type = type;
  if (dataSize > 0) value.data.assign(data, data + dataSize);
  tree_[handle->second][Upper(valueName != nullptr ? valueName : "")] = std::move(value);
  if (!Persist(tree_)) {
    tree_ = std::move(before);
    return ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}

std::int32_t RegistryStore::CloseKey(HKEY key) {
  std::lock_guard lock(mutex_);
  return open_.erase(reinterpret_cast<std::uintptr_t>(key)) == 1 ? ERROR_SUCCESS
                                                                 : ERROR_INVALID_HANDLE;
}

// Bypasses Persist and writesFail_, so set-up works while faults are switched on.
void RegistryStore::Put(const std::string& keyPath, const std::string& valueName, Value value) {
  std::lock_guard lock(mutex_);
  const std::string path = Normalize(keyPath);
  for (std::size_t pos = path.find('\\'); pos != std::string::npos;
       pos = path.find('\\', pos + 1)) {
    tree_[path.substr(0, pos)];
  }
  tree_[path][Upper(valueName)] = std::move(value);
}

bool RegistryStore::Get(const std::string& keyPath, const std::string& valueName,
                        Value* value) const {
  std::lock_guard lock(mutex_);
  auto keyIt = tree_.find(Normalize(keyPath));
  if (keyIt == tree_.end()) return false;
  auto valueIt = keyIt->second.find(Upper(valueName));
  if (valueIt == keyIt->second.end()) return false;
  // A null value turns the call into a test for existence.
  if (value != nullptr) *value = valueIt->second;
  return true;
}

bool RegistryStore::HasKey(const std::string& keyPath) const {
  std::lock_guard lock(mutex_);
  return tree_.count(Normalize(keyPath)) == 1;
}

std::size_t RegistryStore::OpenKeyCount() const {
  std::lock_guard lock(mutex_);
  return open_.size();
}

void RegistryStore::SetWritesFail(bool fail) {
  std::lock_guard lock(mutex_);
  writesFail_ = fail;
}

void RegistryStore::SetFullAccessDenied(bool denied) {
  std::lock_guard lock(mutex_);
  fullAccessDenied_ = denied;
}

// Must not be called from Persist, which runs with mutex_ already held; the mutex is not
// recursive. Open handles keep their paths and see the new tree from the next call on.
void RegistryStore::ReplaceTree(Tree tree) {
  std::lock_guard lock(mutex_);
  tree_ = std::move(tree);
}

}  // namespace zelta

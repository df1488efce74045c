#pragma once
// The registry of a machine without one: the values live in a JSON file under the user's
// configuration folder, each with its type and its bytes, so any value survives unchanged. Every
// change rewrites the file through a temporary file and a rename, so a crash leaves either the old
// store or the new one, never half of one.

#include <string>

#include "platform/registry_store.h"

namespace zelta {

class FileRegistry : public RegistryStore {
 public:
  // Loads the store from the file; a missing file is an empty registry, an unreadable or
  // malformed one too (it is then left alone until the next successful write replaces it).
  explicit FileRegistry(std::string path);

  const std::string& Path() const { return path_; }
  // True when the file existed but could not be understood.
  bool LoadFailed() const { return loadFailed_; }

  // $ZELTA_SETTINGS_FILE, else $XDG_CONFIG_HOME/zelta/registry.json, else
  // ~/.config/zelta/registry.json.
  static std::string DefaultPath();

 protected:
  bool Persist(const Tree& tree) override;

 private:
  std::string path_;
  bool loadFailed_ = false;
};

}  // namespace zelta

#pragma once
// The registry of a machine without one: the values live in a JSON file under the user's
// configuration folder, each with its type and its bytes, so any value survives unchanged.
//
// Nobody else can steer it: the file is read only when it is a regular file of the user's own,
// and every change goes to a freshly made file in the same folder (a folder of the user's own)
// that then replaces it, so a crash leaves either the old store or the new one, never half of
// one. Writers take turns on the folder, and each writes what it changed on top of what the file
// holds by then, so two programs writing at once lose nothing of each other's.

#include <string>

#include "platform/registry_store.h"

namespace zelta {

class FileRegistry : public RegistryStore {
 public:
  // Loads the store from the file; a missing file is an empty registry, an unreadable, malformed
  // or foreign one too (it is then left alone until the next successful write replaces it). An
  // empty path keeps the settings in memory until the program ends.
  explicit FileRegistry(std::string path);

  const std::string& Path() const { return path_; }
  // True when the file existed but could not be read or understood; LoadProblem then says why.
  bool LoadFailed() const { return loadFailed_; }
  const std::string& LoadProblem() const { return loadProblem_; }

  // $ZELTA_SETTINGS_FILE, else $XDG_CONFIG_HOME/zelta/registry.json, else
  // ~/.config/zelta/registry.json, with ~ the home folder of $HOME or, where that is not the
  // user's own, of the user's account. Run as root, a folder is taken only where nobody else can
  // steer the way to it (WayIsTrusted). Empty when there is no folder of the user's own for them,
  // with `problem` saying so.
  static std::string DefaultPath(std::string* problem = nullptr);

  // The same choice from given values: the three variables (null when not set) and the home
  // folder of the user's account (empty when there is none).
  static std::string ChoosePath(const char* settingsFile, const char* xdgConfigHome,
                                const char* home, const std::string& accountHome,
                                std::string* problem);

  // The file's text and back. FromText is false, with what is wrong, for a text that is not a
  // store of this layout.
  static bool FromText(const std::string& text, Tree* tree, std::string* problem);
  static std::string ToText(const Tree& tree);

 protected:
  bool Persist(Tree& tree) override;

 private:
  std::string path_;
  bool loadFailed_ = false;
  std::string loadProblem_;
  Tree saved_;  // the store as this program last read or wrote it
};

}  // namespace zelta

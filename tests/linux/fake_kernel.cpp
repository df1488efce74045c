/*
 * Creates and removes the temporary folder tree that stands in for sysfs and /dev in the tests.
 */
#include "fake_kernel.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace zelta::linux_os::testing {

TempTree::TempTree() {
  // mkdtemp overwrites the six X in place, so the pattern must be a writable string.
  std::string pattern = ::testing::TempDir() + "zelta-linux-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create " << pattern;
  root_ = pattern;
}

TempTree::~TempTree() {
  // The error_code overload keeps remove_all from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void TempTree::MakeDir(const std::string& relative) const {
  std::filesystem::create_directories(std::filesystem::path(root_) / relative);
}

void TempTree::MakeFile(const std::string& relative) const {
  const std::filesystem::path path = std::filesystem::path(root_) / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path);
}

}  // namespace zelta::linux_os::testing

#pragma once
// A path as a shell would expand it before a word: the options' values after '=' ("--log=~/x.log")
// reach the program as typed.

#include <string>

namespace zelta {

// "~" or "~/..." at the start: the user's home folder (HOME); "~name" or "~name/...": that user's.
// Anything else, an unknown user and a home that is not known, as given. On Windows, where no
// shell expands a tilde, always as given.
std::string ExpandHome(const std::string& path);

}  // namespace zelta

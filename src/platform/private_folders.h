#pragma once
// The folders the program keeps the user's own files in (the history, the settings). Run as root,
// it goes only where nobody else can steer it: under sudo -E or su the environment still names
// the other user's folders.

#include <string>

namespace zelta {

// True when the effective user is root, for whom the rules below are stricter.
bool RunningAsRoot();

// Whether nobody but root and the effective user can change where `path` leads: every folder on
// the way down from the root, as far as they exist, belongs to one of them and may be written by
// nobody else (a folder with the sticky bit, such as /tmp, counts: nobody else may move or replace
// what is theirs in it), and every symbolic link on the way belongs to one of them too. False,
// with why, when not.
bool WayIsTrusted(const std::string& path, std::string* why);

// Creates `folder` and any missing parents, each for the user alone (0700); run as root, only
// along a way that WayIsTrusted. True when the folder is then there; false with why.
bool MakePrivateFolder(const std::string& folder, std::string* why);

}  // namespace zelta

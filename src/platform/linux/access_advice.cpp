/*
 * Turns refused drives or refused commands into one line of advice for the operator, with a shell
 * command to paste where one can be given. DeviceAccessAdvice collects paths and distinct groups,
 * then joins them twice: as prose for reading and with bare commas for usermod.
 * CommandRefusalAdvice quotes the program's path so that setcap receives it as one word. The
 * functions only build text and keep no state.
 */
#include "platform/linux/access_advice.h"

#include <algorithm>
#include <cctype>

namespace zelta::linux_os {

namespace {

// "a", "a and b", "a, b and c".
std::string JoinedForReading(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

std::string Joined(const std::vector<std::string>& items, const char* separator) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += separator;
    text += items[i];
  }
  return text;
}

// A path as a shell reads it back: quoted when it holds anything but the usual characters.
std::string ShellWord(const std::string& text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    // The cast matters because isalnum is undefined for a negative char, which a non-ASCII byte
    // can be.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '/' || c == '.' || c == '_' ||
           c == '-' || c == '+';
  });
  if (plain && !text.empty()) return text;
  std::string quoted = "'";
  // No escape works inside single quotes, so a quote closes the string, adds an escaped one and
  // reopens it: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string DeviceAccessAdvice(const std::vector<RefusedDevice>& devices) {
  if (devices.empty()) return {};
  std::vector<std::string> paths;
  std::vector<std::string> groups;
  for (const RefusedDevice& device : devices) {
    paths.push_back(device.path);
    // Two drives of group cdrom name it once; a linear search keeps the order of first appearance.
    if (!device.group.empty() &&
        std::find(groups.begin(), groups.end(), device.group) == groups.end()) {
      groups.push_back(device.group);
    }
  }
  std::string text =
      JoinedForReading(paths) + (paths.size() == 1 ? " is" : " are") + " not accessible: ";
  if (groups.empty()) {
    return text + "your account needs read and write access to " +
           (paths.size() == 1 ? "it" : "them");
  }
  return text + "add yourself to the group" + (groups.size() == 1 ? " " : "s ") +
         JoinedForReading(groups) + " (sudo usermod -aG " + Joined(groups, ",") +
         " $USER) and log in again";
}

std::string CommandRefusalAdvice(const std::string& programPath) {
  const std::string program =
      programPath.empty() ? "<path of the program>" : ShellWord(programPath);
  return "The system refused the drive's self-test commands: sending them needs the capability "
         "CAP_SYS_RAWIO. Run the program with sudo, or allow it once with: sudo setcap "
         "cap_sys_rawio+ep " +
         program;
}

}  // namespace zelta::linux_os

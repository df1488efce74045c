#pragma once
// The commands the helper carries out: those this program sends, and nothing else.

#include <string>

#include "platform/linux/helper/rawio_protocol.h"

namespace zelta::linux_os::rawio {

// Empty when the request is one of the program's commands with its direction and length; otherwise
// why it is refused.
std::string CheckCommand(const Request& request);

// Empty when the path names an optical drive's device the way the backend does ("/dev/srN");
// otherwise why it is refused.
std::string CheckDevicePath(const std::string& path);

}  // namespace zelta::linux_os::rawio

#pragma once
// The widget-free half of start-up: the drive list lines, the supported model, the stored log path.

#include <cstddef>
#include <string>

#include "drive/drive_types.h"
#include "zelta_version.h"

namespace zelta {

class AtapiDevice;

inline constexpr char kNoDriveMessage[] =
    "No Drive Detected!\n\nPlease verify the power and IDE connections to drive and make sure IDE "
    "settings in BIOS are correct.\n";
inline constexpr char kUnsupportedDriveMessage[] =
    "Unsupported Drive Detected! \n\nDrive detected but is not supported by this program.\n";

class CommandObserver;

// Inside a catch block around the making of the drive session: keeps the cause on standard error
// and in the trace (when there is one), since the operator is only told "No Drive Detected!".
void KeepSessionFailure(CommandObserver* trace);

// "ZELTA v" and the version, then one space.
std::string WindowTitle();
// One line of the drive list: "%2d-%d-%d-%d %.2s%24s %4s".
std::string FormatDriveLine(const DriveInfo& info);
// The identification right-aligned in 24 columns, compared exactly with the supported model.
bool IsSupportedIdentification(const char* identification);
// The index the drive list selects: the last drive of the supported model; -1 when none.
int DefaultDriveIndex(const AtapiDevice& device);
// The stored LOG_PATH (a 256-byte buffer, not necessarily zero-terminated) without leading and
// trailing blanks and control characters.
std::string TrimLogPath(const char* buffer, std::size_t size);

}  // namespace zelta

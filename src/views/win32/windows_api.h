#pragma once
// The system's headers for the window's files. The program's own records use some of the system's
// names (HANDLE, GENERIC_READ, ERROR_MORE_DATA...); they are declared first, before the system's
// macros of those names come in, so every file includes this before anything else of the system.
// clang-format off
#include "platform/records.h"
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
// clang-format on

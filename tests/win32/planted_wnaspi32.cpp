// A WNASPI32.dll as someone might plant it beside a program, in a download folder or on PATH:
// loading it runs its DllMain, which leaves a file where ZELTA_PLANTED_MARKER says. It offers no
// ASPI entry point, so a program that loaded it carries on as without ASPI.

#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    char marker[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA("ZELTA_PLANTED_MARKER", marker, sizeof marker);
    if (length > 0 && length < sizeof marker) {
      HANDLE file = CreateFileA(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
  }
  return TRUE;
}

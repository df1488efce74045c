/* Linked into every program of a Windows test build: tells cmake/toolchains/wine-run.sh that the
   program really started. Wine reports success for a program it could not start at all (a
   32-bit one without 32-bit Wine, a missing DLL), so an exit code alone proves nothing. */

#include <windows.h>

#define ZELTA_STARTED_VARIABLE "ZELTA_WINE_STARTED"

static void __attribute__((constructor)) ZeltaTellWineRunStarted(void) {
  char path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA(ZELTA_STARTED_VARIABLE, path, sizeof path);
  if (length == 0 || length >= sizeof path) return;
  /* Only the program wine-run.sh started counts, not the programs it starts in turn. */
  SetEnvironmentVariableA(ZELTA_STARTED_VARIABLE, NULL);
  HANDLE file =
      CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

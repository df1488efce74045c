// WNASPI32.dll for the tests: the two entry points of ASPI for Win32 over simulated drives, so that
// the drive session loads, asks and drives it through the system's own loader, events and threads.

#include <cstdlib>
#include <string>

#include "aspi_manager.h"
#include "fixture_control.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace zelta::fixture {
namespace {

std::string Config() {
  char text[1024] = {};
  const DWORD length = ::GetEnvironmentVariableA(kConfigVariable, text, sizeof text);
  return length > 0 && length < sizeof text ? std::string(text, length) : std::string();
}

struct Job {
  SRB_ExecSCSICmd* request;
  ::HMODULE module;
};

AspiManager& Manager();

DWORD WINAPI CompleteLater(void* parameter) {
  const Job job = *static_cast<Job*>(parameter);
  delete static_cast<Job*>(parameter);
  // Long enough that the sender is already waiting or polling when the answer lands.
  ::Sleep(2);
  Manager().Complete(job.request, true);
  // The thread holds its own reference to this module, so an unload cannot pull its code away.
  ::FreeLibraryAndExitThread(job.module, 0);
}

bool Defer(SRB_ExecSCSICmd* request) {
  ::HMODULE module = nullptr;
  if (::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                           reinterpret_cast<LPCSTR>(&CompleteLater), &module) == FALSE) {
    return false;
  }
  auto* job = new Job{request, module};
  ::HANDLE thread = ::CreateThread(nullptr, 0, &CompleteLater, job, 0, nullptr);
  if (thread == nullptr) {
    delete job;
    ::FreeLibrary(module);
    return false;
  }
  ::CloseHandle(thread);
  return true;
}

bool Signal(void* event) {
  return ::SetEvent(static_cast<::HANDLE>(event)) != FALSE;
}

AspiManager& Manager() {
  static AspiManager manager(Config(), &Signal, &Defer);
  return manager;
}

}  // namespace
}  // namespace zelta::fixture

extern "C" {

__declspec(dllexport) std::uint32_t __cdecl GetASPI32SupportInfo() {
  return zelta::fixture::Manager().SupportInfo();
}

__declspec(dllexport) std::uint32_t __cdecl SendASPI32Command(void* srb) {
  return zelta::fixture::Manager().Send(srb);
}

__declspec(dllexport) void __cdecl ZeltaFixtureStats(zelta::fixture::Stats* stats) {
  if (stats != nullptr) *stats = zelta::fixture::Manager().GetStats();
}

}  // extern "C"

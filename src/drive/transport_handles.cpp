/*
 * Acquires and releases the transport's system resources through Os(): device handles, the
 * WNASPI32 module and completion events. Unload and Close clear what they held, so a destructor
 * running after them releases nothing twice. AspiLibrary keeps its module only once both entry
 * points are found and the support status is SS_COMP.
 */
#include "drive/transport_handles.h"

#include "platform/platform.h"

namespace zelta {

namespace {

constexpr char kAspiModuleName[] = "WNASPI32";

// The status is the second-lowest byte: 0x0102 gives 0x01.
std::uint8_t SupportStatus(std::uint32_t supportInfo) {
  return static_cast<std::uint8_t>((supportInfo >> 8) & 0xFF);
}

}  // namespace

void UniqueDeviceHandle::Reset(HANDLE handle) {
  // Passing the handle already held must not close it, or handle_ would name a closed one.
  if (handle_ != INVALID_HANDLE_VALUE && handle_ != handle) Os().CloseHandle(handle_);
  handle_ = handle;
}

bool AspiLibrary::Load() {
  Unload();  // never hold two references to the module
  module_ = Os().LoadLibraryA(kAspiModuleName);
  if (module_ == nullptr) return false;
  getSupportInfo_ = reinterpret_cast<GetASPI32SupportInfoFn>(
      Os().GetProcAddress(module_, "GetASPI32SupportInfo"));
  sendCommand_ =
      reinterpret_cast<SendASPI32CommandFn>(Os().GetProcAddress(module_, "SendASPI32Command"));
  if (getSupportInfo_ == nullptr || sendCommand_ == nullptr) {
    Unload();
    return false;
  }
  if (SupportStatus(getSupportInfo_()) == SS_COMP) return true;
  Unload();
  return false;
}

void AspiLibrary::Unload() {
  if (module_ != nullptr) Os().FreeLibrary(module_);
  module_ = nullptr;
  getSupportInfo_ = nullptr;
  sendCommand_ = nullptr;
}

bool AspiLibrary::IsAvailable() {
  HMODULE module = Os().LoadLibraryA(kAspiModuleName);
  if (module == nullptr) return false;
  auto supportInfo =
      reinterpret_cast<GetASPI32SupportInfoFn>(Os().GetProcAddress(module, "GetASPI32SupportInfo"));
  auto sendCommand =
      reinterpret_cast<SendASPI32CommandFn>(Os().GetProcAddress(module, "SendASPI32Command"));
  // supportInfo points into the module, so it is called after the null tests and before
  // FreeLibrary.
  const bool ready =
      supportInfo != nullptr && sendCommand != nullptr && SupportStatus(supportInfo()) == SS_COMP;
  Os().FreeLibrary(module);
  return ready;
}

CompletionEvent::CompletionEvent() : event_(Os().CreateEventA(nullptr, true, false, nullptr)) {}

void CompletionEvent::Close() {
  if (event_ != nullptr) Os().CloseHandle(event_);
  event_ = nullptr;
}

}  // namespace zelta

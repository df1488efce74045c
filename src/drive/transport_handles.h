#pragma once
// What the command transport holds of the system, each released by its owner: the data buffers,
// the current drive's device handle, the loaded WNASPI32 with its two entry points, and a
// command's completion event.

#include <cstdint>
#include <memory>

#include "platform/records.h"

namespace zelta {

// A fixed-size data buffer; its contents start undefined, as they are overwritten before use.
class DataBuffer {
 public:
  explicit DataBuffer(std::uint32_t size)
      : bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(size)) {}
  std::uint8_t* get() { return bytes_.get(); }
  const std::uint8_t* get() const { return bytes_.get(); }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
};

// A device handle, closed when it is replaced by another or when its owner goes.
class UniqueDeviceHandle {
 public:
  UniqueDeviceHandle() = default;
  ~UniqueDeviceHandle() { Reset(INVALID_HANDLE_VALUE); }
  UniqueDeviceHandle(const UniqueDeviceHandle&) = delete;
  UniqueDeviceHandle& operator=(const UniqueDeviceHandle&) = delete;

  HANDLE get() const { return handle_; }
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Takes `handle` over; the one held before is closed unless it is the same.
  void Reset(HANDLE handle);

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// WNASPI32, loaded and ready, or nothing: the module and both entry points are set together.
class AspiLibrary {
 public:
  AspiLibrary() = default;
  ~AspiLibrary() { Unload(); }
  AspiLibrary(const AspiLibrary&) = delete;
  AspiLibrary& operator=(const AspiLibrary&) = delete;

  // Loads the module, looks up both entry points and asks whether ASPI is ready; on any failure
  // nothing stays loaded.
  bool Load();
  void Unload();
  // Whether the module loads and reports ready; a module of its own, freed again.
  static bool IsAvailable();

  bool Loaded() const { return sendCommand_ != nullptr; }
  SendASPI32CommandFn SendCommand() const { return sendCommand_; }

 private:
  HMODULE module_ = nullptr;
  GetASPI32SupportInfoFn getSupportInfo_ = nullptr;
  SendASPI32CommandFn sendCommand_ = nullptr;
};

// A manual-reset event, not signalled, for one ASPI request; null when the system has none to give.
class CompletionEvent {
 public:
  CompletionEvent();
  ~CompletionEvent() { Close(); }
  CompletionEvent(const CompletionEvent&) = delete;
  CompletionEvent& operator=(const CompletionEvent&) = delete;

  HANDLE get() const { return event_; }
  void Close();

 private:
  HANDLE event_ = nullptr;
};

}  // namespace zelta

#pragma once
// The command ring of a TCM-User device (the kernel's SCSI target handing a LUN's commands to a
// program): mapped from its UIO device, read entry by entry from the tail, completed in order.

#include <sys/uio.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zelta::kernel_drive {

struct RingEntry {
  enum class Kind { Pad, Command, Notice, Unknown };
  Kind kind = Kind::Unknown;
  std::uint32_t length = 0;  // bytes the entry takes in the ring
  std::uint16_t id = 0;      // the command's id
  // A command: its CDB as the kernel kept it, and where its data lie in the map.
  std::array<std::uint8_t, 16> cdb{};
  std::uint8_t cdbLength = 0;
  std::vector<iovec> data;  // iov_base: offset from the start of the map, checked to lie inside
  std::uint32_t dataLength = 0;
  // A notice of an abort or reset: its type and the ids of the commands it names.
  std::uint8_t noticeType = 0;
  std::vector<std::uint16_t> noticeIds;
};

class TcmuRing {
 public:
  TcmuRing() = default;
  TcmuRing(const TcmuRing&) = delete;
  TcmuRing& operator=(const TcmuRing&) = delete;
  ~TcmuRing();

  // Maps /dev/uioN whose map size sysfs gives; false with *error when it cannot.
  bool Open(const std::string& uioDevice, std::string* error);

  // Waits for the kernel's signal at most timeoutMs (-1: for good); false on a time-out or a
  // signal to this process.
  bool Wait(int timeoutMs);

  std::uint32_t Tail() const;
  std::uint32_t Head() const;
  std::uint32_t After(std::uint32_t position, const RingEntry& entry) const;
  bool ReadLengthSupported() const;
  bool NoticesSupported() const;

  // The entry at a ring position between the tail and the head; false when it is malformed.
  bool Read(std::uint32_t position, RingEntry* entry) const;

  // A command's data: out of the map (data-out), or into it, every byte (data-in).
  void Gather(const RingEntry& entry, std::uint8_t* to, std::size_t length) const;
  void Scatter(const RingEntry& entry, const std::uint8_t* from, std::size_t length);

  // Writes the answer over the command at the tail, moves the tail past it and tells the kernel.
  void Complete(const RingEntry& entry, std::uint8_t status, const std::uint8_t* sense,
                std::size_t senseLength, std::uint32_t readLength);
  // Moves the tail past an entry that needs no answer (padding, notices).
  void Skip(const RingEntry& entry);

 private:
  std::uint32_t RingOffset() const;
  std::uint32_t RingSize() const;
  std::uint8_t* At(std::uint32_t position) const;
  void SetTail(std::uint32_t tail);

  int fd_ = -1;
  std::uint8_t* map_ = nullptr;
  std::size_t mapSize_ = 0;
};

// The uio device of a TCM-User device: /dev/uioN whose sysfs name is tcm-user/HBA/NAME/...; empty
// when there is none.
std::string FindUioDevice(const std::string& deviceName);

}  // namespace zelta::kernel_drive

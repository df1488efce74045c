/*
 * Maps the memory that a TCM-User device shares with the kernel and works the command ring in it
 * from the user side. Open() has to succeed first, because the ring methods read through the
 * mapping it sets up. A caller compares Tail() with Head(), decodes an entry with Read(), moves
 * its data with Gather() or Scatter(), and ends it with Complete() or Skip(), which advance the
 * tail. The kernel moves the head and this side the tail. Read() checks the entry's lengths and
 * offsets, and the copying methods rely on that.
 */
#include "tcmu_ring.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>

#include "tcmu_abi.h"

namespace zelta::kernel_drive {

namespace {

// A file that cannot be opened gives an empty string, which callers treat as missing. The newline
// is dropped, so Open() can insist that the number fills the whole line.
std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The length of a CDB by its operation code's group; the kernel passes that many bytes.
std::uint8_t CommandSize(std::uint8_t opcode) {
  // The top three bits of the operation code are its group: 0x2A >> 5 is 1, so 10 bytes; 0xA3 >> 5
  // is 5, so 12 bytes.
  static constexpr std::uint8_t kByGroup[8] = {6, 10, 10, 12, 16, 12, 10, 10};
  return kByGroup[opcode >> 5];
}

// Copying with memcpy avoids any demand on alignment or type at an address inside the shared
// memory.
template <typename T>
T Get(const std::uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

template <typename T>
void Put(std::uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

// The head and the tail are shared with the kernel: read and written whole, in order.
std::uint32_t* MailboxWord(std::uint8_t* map, std::size_t offset) {
  return reinterpret_cast<std::uint32_t*>(map + offset);
}

}  // namespace

// Returns an empty string if nothing matches or sysfs has no UIO class. The loop does not stop at
// a match, so the last one read wins.
std::string FindUioDevice(const std::string& deviceName) {
  DIR* dir = opendir("/sys/class/uio");
  if (dir == nullptr) return {};
  std::string found;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.rfind("uio", 0) != 0) continue;
    // tcm-user/HBA/NAME/CONFIG
    const std::string label = ReadLine("/sys/class/uio/" + name + "/name");
    if (label.rfind("tcm-user/", 0) != 0) continue;
    // 9 is the length of "tcm-user/". In "tcm-user/1/disk0/x" the slashes found are at 10 and 16,
    // and the 5 characters from 11 are "disk0".
    const std::size_t first = label.find('/', 9);
    if (first == std::string::npos) continue;
    const std::size_t second = label.find('/', first + 1);
    // Without a second slash the count becomes huge and substr() takes the rest of the label. The
    // whole name is compared, so a mere prefix does not match.
    if (label.substr(first + 1, second - first - 1) == deviceName) found = "/dev/" + name;
  }
  closedir(dir);
  return found;
}

TcmuRing::~TcmuRing() {
  if (map_ != nullptr) munmap(map_, mapSize_);
  if (fd_ >= 0) close(fd_);
}

bool TcmuRing::Open(const std::string& uioDevice, std::string* error) {
  const std::string name = uioDevice.substr(uioDevice.rfind('/') + 1);
  const std::string sizeText = ReadLine("/sys/class/uio/" + name + "/maps/map0/size");
  char* end = nullptr;
  // Base 0 accepts the 0x form in which sysfs gives the size.
  const unsigned long long size = std::strtoull(sizeText.c_str(), &end, 0);
  if (sizeText.empty() || end == nullptr || *end != '\0' || size < zk_tcmu.tail + 4) {
    *error = "no map size for " + uioDevice + " in sysfs";
    return false;
  }
  fd_ = open(uioDevice.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    *error = "cannot open " + uioDevice + ": " + std::strerror(errno);
    return false;
  }
  // For a UIO device, offset 0 selects map 0, the one whose size was read above. MAP_SHARED is
  // what lets the kernel see the answers written here.
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (map == MAP_FAILED) {
    *error = "cannot map " + uioDevice + ": " + std::strerror(errno);
    return false;
  }
  map_ = static_cast<std::uint8_t*>(map);
  mapSize_ = size;
  const auto version = Get<std::uint16_t>(map_ + zk_tcmu.version);
  // RingOffset() and RingSize() read through map_, so it is set before this check. The sum is made
  // in 64 bits: in 32 bits, 0xFFFFF000 + 0x2000 would wrap to 0x1000 and pass.
  if (version != zk_tcmu.mailboxVersion ||
      static_cast<std::uint64_t>(RingOffset()) + RingSize() > mapSize_) {
    *error = "the ring of " + uioDevice + " is not one this program knows (mailbox version " +
             std::to_string(version) + ")";
    return false;
  }
  return true;
}

bool TcmuRing::Wait(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  // A timeout and an interrupting signal both give false, so the caller gets back to its own loop
  // to look at its stop flag.
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  std::uint32_t count = 0;
  // Reading the 4-byte event count uses up the event; otherwise the next poll() would return at
  // once.
  return read(fd_, &count, sizeof count) == sizeof count;
}

std::uint32_t TcmuRing::RingOffset() const {
  return Get<std::uint32_t>(map_ + zk_tcmu.cmdrOffset);
}

std::uint32_t TcmuRing::RingSize() const {
  return Get<std::uint32_t>(map_ + zk_tcmu.cmdrSize);
}

std::uint8_t* TcmuRing::At(std::uint32_t position) const {
  return map_ + RingOffset() + position;
}

std::uint32_t TcmuRing::Tail() const {
  return __atomic_load_n(MailboxWord(map_, zk_tcmu.tail), __ATOMIC_ACQUIRE);
}

// The acquire load keeps the reading of entries behind the reading of the head, so an entry below
// it is seen as the kernel completed it.
std::uint32_t TcmuRing::Head() const {
  return __atomic_load_n(MailboxWord(map_, zk_tcmu.head), __ATOMIC_ACQUIRE);
}

// An entry that ends exactly at the ring's end leads back to 0: in a ring of 4096, position 4032
// plus length 64.
std::uint32_t TcmuRing::After(std::uint32_t position, const RingEntry& entry) const {
  return (position + entry.length) % RingSize();
}

bool TcmuRing::ReadLengthSupported() const {
  return (Get<std::uint16_t>(map_ + zk_tcmu.flags) & zk_tcmu.capReadLength) != 0;
}

bool TcmuRing::NoticesSupported() const {
  return (Get<std::uint16_t>(map_ + zk_tcmu.flags) & zk_tcmu.capNotices) != 0;
}

// False means the entry is malformed and may be only partly filled in. Padding and unknown
// operations give true, because their length is good and the caller can step over them.
bool TcmuRing::Read(std::uint32_t position, RingEntry* entry) const {
  const std::uint32_t ringSize = RingSize();
  *entry = RingEntry{};
  if (static_cast<std::uint64_t>(position) + zk_tcmu.headerSize > ringSize) return false;
  const std::uint8_t* raw = At(position);
  const auto lenOp = Get<std::uint32_t>(raw + zk_tcmu.lenOp);
  entry->length = lenOp & ~zk_tcmu.opMask;
  entry->id = Get<std::uint16_t>(raw + zk_tcmu.cmdId);
  // A length of zero would make After() return the same position for ever, so anything shorter
  // than a header is refused.
  if (entry->length < zk_tcmu.headerSize ||
      static_cast<std::uint64_t>(position) + entry->length > ringSize) {
    return false;
  }
  const std::uint32_t op = lenOp & zk_tcmu.opMask;
  if (op == zk_tcmu.opPad) {
    entry->kind = RingEntry::Kind::Pad;
    return true;
  }
  if (op == zk_tcmu.opNotice) {
    entry->kind = RingEntry::Kind::Notice;
    if (entry->length < zk_tcmu.noticeSize) return false;
    entry->noticeType = raw[zk_tcmu.noticeType];
    // The kernel's count is capped at the ids that fit within the entry, so the copy below stays
    // inside it.
    const std::size_t room = (entry->length - zk_tcmu.noticeIds) / sizeof(std::uint16_t);
    const std::size_t count =
        std::min<std::size_t>(Get<std::uint32_t>(raw + zk_tcmu.noticeCount), room);
    entry->noticeIds.resize(count);
    std::memcpy(entry->noticeIds.data(), raw + zk_tcmu.noticeIds, count * sizeof(std::uint16_t));
    return true;
  }
  if (op != zk_tcmu.opCommand) {
    entry->kind = RingEntry::Kind::Unknown;
    return true;
  }

  entry->kind = RingEntry::Kind::Command;
  if (entry->length < zk_tcmu.iov) return false;
  const auto count = Get<std::uint32_t>(raw + zk_tcmu.iovCount);
  // The length check above keeps this subtraction from wrapping, and dividing avoids a product of
  // count and size that could overflow.
  if (count > (entry->length - zk_tcmu.iov) / zk_tcmu.iovSize) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto v = Get<iovec>(raw + zk_tcmu.iov + i * zk_tcmu.iovSize);
    // iov_base holds an offset into the mapping, not a pointer. Comparing the length with what
    // remains after the offset avoids an overflowing sum.
    const auto offset = reinterpret_cast<std::uintptr_t>(v.iov_base);
    if (offset > mapSize_ || v.iov_len > mapSize_ - offset) return false;
    entry->data.push_back(v);
    entry->dataLength += static_cast<std::uint32_t>(v.iov_len);
  }
  const auto cdbOffset = Get<std::uint64_t>(raw + zk_tcmu.cdbOffset);
  if (cdbOffset >= mapSize_) return false;
  // The length follows from the operation code, which is itself read from the mapping, hence the
  // offset check before it. It is cut short if the mapping ends first.
  entry->cdbLength = static_cast<std::uint8_t>(
      std::min<std::uint64_t>(CommandSize(map_[cdbOffset]), mapSize_ - cdbOffset));
  std::memcpy(entry->cdb.data(), map_ + cdbOffset, entry->cdbLength);
  return true;
}

// Joins the areas in order until they or the length run out: with areas of 4096 and 512 bytes, a
// length of 4200 takes 4096 and then 104.
void TcmuRing::Gather(const RingEntry& entry, std::uint8_t* to, std::size_t length) const {
  for (const iovec& v : entry.data) {
    if (length == 0) break;
    const std::size_t n = std::min(length, v.iov_len);
    std::memcpy(to, map_ + reinterpret_cast<std::uintptr_t>(v.iov_base), n);
    to += n;
    length -= n;
  }
}

void TcmuRing::Scatter(const RingEntry& entry, const std::uint8_t* from, std::size_t length) {
  for (const iovec& v : entry.data) {
    if (length == 0) break;
    const std::size_t n = std::min(length, v.iov_len);
    std::memcpy(map_ + reinterpret_cast<std::uintptr_t>(v.iov_base), from, n);
    from += n;
    length -= n;
  }
}

// The answer goes to the entry at the tail, and only the length of the entry passed in is used, so
// the two must be the same entry.
void TcmuRing::Complete(const RingEntry& entry, std::uint8_t status, const std::uint8_t* sense,
                        std::size_t senseLength, std::uint32_t readLength) {
  const std::uint32_t tail = Tail();
  std::uint8_t* raw = At(tail);
  raw[zk_tcmu.status] = status;
  // Cleared first, so that a short sense leaves no earlier bytes behind it.
  std::memset(raw + zk_tcmu.sense, 0, zk_tcmu.senseSize);
  if (sense != nullptr)
    std::memcpy(raw + zk_tcmu.sense, sense, std::min(senseLength, zk_tcmu.senseSize));
  if (ReadLengthSupported()) {
    raw[zk_tcmu.uflags] |= zk_tcmu.uflagReadLength;
    Put<std::uint32_t>(raw + zk_tcmu.readLength, readLength);
  }
  // Comes last: once the tail has moved, the kernel may collect the answer and reuse the space.
  SetTail(After(tail, entry));
}

void TcmuRing::Skip(const RingEntry& entry) {
  SetTail(After(Tail(), entry));
}

void TcmuRing::SetTail(std::uint32_t tail) {
  // The release store makes everything written to the entry visible before the new tail. The kick
  // must follow it, or the kernel could look too early and find nothing completed.
  __atomic_store_n(MailboxWord(map_, zk_tcmu.tail), tail, __ATOMIC_RELEASE);
  // Any write to the device makes the kernel collect what was completed.
  const std::uint32_t kick = 0;
  [[maybe_unused]] const ssize_t n = write(fd_, &kick, sizeof kick);
}

}  // namespace zelta::kernel_drive

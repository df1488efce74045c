#include "tcmu_ring.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/target_core_user.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>

namespace zelta::kernel_drive {

namespace {

std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The length of a CDB by its operation code's group; the kernel passes that many bytes.
std::uint8_t CommandSize(std::uint8_t opcode) {
  static constexpr std::uint8_t kByGroup[8] = {6, 10, 10, 12, 16, 12, 10, 10};
  return kByGroup[opcode >> 5];
}

tcmu_mailbox* Mailbox(std::uint8_t* map) {
  return reinterpret_cast<tcmu_mailbox*>(map);
}

// The head and the tail are shared with the kernel: read and written whole, in order.
std::uint32_t* MailboxWord(std::uint8_t* map, std::size_t offset) {
  return reinterpret_cast<std::uint32_t*>(map + offset);
}

}  // namespace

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
    const std::size_t first = label.find('/', 9);
    if (first == std::string::npos) continue;
    const std::size_t second = label.find('/', first + 1);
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
  const unsigned long long size = std::strtoull(sizeText.c_str(), &end, 0);
  if (sizeText.empty() || end == nullptr || *end != '\0' || size < sizeof(tcmu_mailbox)) {
    *error = "no map size for " + uioDevice + " in sysfs";
    return false;
  }
  fd_ = open(uioDevice.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    *error = "cannot open " + uioDevice + ": " + std::strerror(errno);
    return false;
  }
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (map == MAP_FAILED) {
    *error = "cannot map " + uioDevice + ": " + std::strerror(errno);
    return false;
  }
  map_ = static_cast<std::uint8_t*>(map);
  mapSize_ = size;
  const tcmu_mailbox* mb = Mailbox(map_);
  if (mb->version != TCMU_MAILBOX_VERSION ||
      static_cast<std::uint64_t>(mb->cmdr_off) + mb->cmdr_size > mapSize_) {
    *error = "the ring of " + uioDevice + " is not one this program knows (mailbox version " +
             std::to_string(mb->version) + ")";
    return false;
  }
  return true;
}

bool TcmuRing::Wait(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  std::uint32_t count = 0;
  return read(fd_, &count, sizeof count) == sizeof count;
}

std::uint8_t* TcmuRing::At(std::uint32_t position) const {
  return map_ + Mailbox(map_)->cmdr_off + position;
}

std::uint32_t TcmuRing::Tail() const {
  return __atomic_load_n(MailboxWord(map_, offsetof(tcmu_mailbox, cmd_tail)), __ATOMIC_ACQUIRE);
}

std::uint32_t TcmuRing::Head() const {
  return __atomic_load_n(MailboxWord(map_, offsetof(tcmu_mailbox, cmd_head)), __ATOMIC_ACQUIRE);
}

std::uint32_t TcmuRing::After(std::uint32_t position, const RingEntry& entry) const {
  return (position + entry.length) % Mailbox(map_)->cmdr_size;
}

bool TcmuRing::ReadLengthSupported() const {
  return (Mailbox(map_)->flags & TCMU_MAILBOX_FLAG_CAP_READ_LEN) != 0;
}

bool TcmuRing::NoticesSupported() const {
  return (Mailbox(map_)->flags & TCMU_MAILBOX_FLAG_CAP_TMR) != 0;
}

bool TcmuRing::Read(std::uint32_t position, RingEntry* entry) const {
  const tcmu_mailbox* mb = Mailbox(map_);
  *entry = RingEntry{};
  if (static_cast<std::uint64_t>(position) + sizeof(tcmu_cmd_entry_hdr) > mb->cmdr_size) {
    return false;
  }
  tcmu_cmd_entry_hdr hdr;
  std::memcpy(&hdr, At(position), sizeof hdr);
  entry->length = tcmu_hdr_get_len(hdr.len_op);
  entry->id = hdr.cmd_id;
  if (entry->length < sizeof hdr ||
      static_cast<std::uint64_t>(position) + entry->length > mb->cmdr_size) {
    return false;
  }
  const std::uint8_t* raw = At(position);
  switch (tcmu_hdr_get_op(hdr.len_op)) {
    case TCMU_OP_PAD:
      entry->kind = RingEntry::Kind::Pad;
      return true;
    case TCMU_OP_TMR: {
      entry->kind = RingEntry::Kind::Notice;
      if (entry->length < sizeof(tcmu_tmr_entry)) return false;
      tcmu_tmr_entry tmr;
      std::memcpy(&tmr, raw, sizeof tmr);
      entry->noticeType = tmr.tmr_type;
      const std::size_t room = (entry->length - sizeof tmr) / sizeof(std::uint16_t);
      const std::size_t count = std::min<std::size_t>(tmr.cmd_cnt, room);
      entry->noticeIds.resize(count);
      std::memcpy(entry->noticeIds.data(), raw + sizeof tmr, count * sizeof(std::uint16_t));
      return true;
    }
    case TCMU_OP_CMD:
      break;
    default:
      entry->kind = RingEntry::Kind::Unknown;
      return true;
  }

  entry->kind = RingEntry::Kind::Command;
  const std::size_t fixed = offsetof(tcmu_cmd_entry, req.iov);
  if (entry->length < fixed) return false;
  tcmu_cmd_entry cmd;
  std::memcpy(&cmd, raw, fixed);
  if (cmd.req.iov_cnt > (entry->length - fixed) / sizeof(iovec)) return false;
  for (std::uint32_t i = 0; i < cmd.req.iov_cnt; ++i) {
    iovec v;
    std::memcpy(&v, raw + fixed + i * sizeof(iovec), sizeof v);
    const auto offset = reinterpret_cast<std::uintptr_t>(v.iov_base);
    if (offset > mapSize_ || v.iov_len > mapSize_ - offset) return false;
    entry->data.push_back(v);
    entry->dataLength += static_cast<std::uint32_t>(v.iov_len);
  }
  if (cmd.req.cdb_off >= mapSize_) return false;
  const std::uint8_t opcode = map_[cmd.req.cdb_off];
  entry->cdbLength = static_cast<std::uint8_t>(
      std::min<std::uint64_t>(CommandSize(opcode), mapSize_ - cmd.req.cdb_off));
  std::memcpy(entry->cdb.data(), map_ + cmd.req.cdb_off, entry->cdbLength);
  return true;
}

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

void TcmuRing::Complete(const RingEntry& entry, std::uint8_t status, const std::uint8_t* sense,
                        std::size_t senseLength, std::uint32_t readLength) {
  const std::uint32_t tail = Tail();
  auto* cmd = reinterpret_cast<tcmu_cmd_entry*>(At(tail));
  cmd->rsp.scsi_status = status;
  std::memset(cmd->rsp.sense_buffer, 0, sizeof cmd->rsp.sense_buffer);
  if (sense != nullptr) {
    std::memcpy(cmd->rsp.sense_buffer, sense, std::min(senseLength, sizeof cmd->rsp.sense_buffer));
  }
  if (ReadLengthSupported()) {
    cmd->hdr.uflags |= TCMU_UFLAG_READ_LEN;
    cmd->rsp.read_len = readLength;
  }
  SetTail(After(tail, entry));
}

void TcmuRing::Skip(const RingEntry& entry) {
  SetTail(After(Tail(), entry));
}

void TcmuRing::SetTail(std::uint32_t tail) {
  __atomic_store_n(MailboxWord(map_, offsetof(tcmu_mailbox, cmd_tail)), tail, __ATOMIC_RELEASE);
  // Any write to the device makes the kernel collect what was completed.
  const std::uint32_t kick = 0;
  [[maybe_unused]] const ssize_t n = write(fd_, &kick, sizeof kick);
}

}  // namespace zelta::kernel_drive

/*
 * Builds the answers a simulated drive can give and plays back scripted ones. The builders set
 * only what differs from a default answer, so a status left at -1 is later derived from the sense
 * key. Execute records each command before choosing its answer, and one mutex guards the queue,
 * the handler and both records, so a test can push answers while another thread sends commands.
 */
#include "platform/sim/virtual_drive.h"

#include <algorithm>
#include <cstring>

namespace zelta::sim {

DriveAnswer DriveAnswer::Good(std::uint32_t transferred, double seconds) {
  DriveAnswer answer;
  answer.transferred = transferred;
  answer.seconds = seconds;
  return answer;
}

DriveAnswer DriveAnswer::Check(std::uint8_t senseKey, std::uint8_t asc, std::uint8_t ascq,
                               double seconds) {
  DriveAnswer answer;
  answer.sense[0] = 0x70;
  answer.sense[2] = senseKey & 0x0F;
  // Additional length: the 8 bytes up to here plus 10 more make the 18 of the sense array.
  answer.sense[7] = 10;
  answer.sense[12] = asc;
  answer.sense[13] = ascq;
  answer.seconds = seconds;
  return answer;
}

DriveAnswer DriveAnswer::DescriptorCheck(std::uint8_t senseKey, std::uint8_t asc,
                                         std::uint8_t ascq) {
  DriveAnswer answer;
  // The status must be explicit here: SenseKey() reads byte 2, which holds the ASC in this format,
  // so an ASC of 0x20 would otherwise derive GOOD.
  answer.scsiStatus = 0x02;
  answer.sense[0] = 0x72;
  answer.sense[1] = senseKey & 0x0F;
  answer.sense[2] = asc;
  answer.sense[3] = ascq;
  answer.senseLength = 8;  // the header, no descriptors
  return answer;
}

DriveAnswer DriveAnswer::WithStatus(std::uint8_t status) {
  DriveAnswer answer;
  answer.scsiStatus = status;
  answer.senseLength = 0;
  return answer;
}

DriveAnswer DriveAnswer::TransportFailure(std::uint32_t systemError) {
  DriveAnswer answer;
  answer.carriedOut = false;
  answer.systemError = systemError;
  return answer;
}

DriveAnswer DriveAnswer::Hang() {
  DriveAnswer answer;
  answer.hang = true;
  return answer;
}

DriveAnswer ScriptDrive::Execute(const DriveRequest& request) {
  Scripted next;
  bool scripted = false;
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    std::array<std::uint8_t, 12> cdb{};
    std::copy_n(request.cdb.begin(), 12, cdb.begin());
    received_.push_back(cdb);
    std::vector<std::uint8_t> out;
    if (request.direction == Direction::Out && request.data != nullptr) {
      out.assign(request.data, request.data + request.length);
    }
    // Pushed for every command, even when empty, so that an index here matches the same index in
    // received_.
    receivedData_.push_back(std::move(out));
    if (!queue_.empty()) {
      next = std::move(queue_.front());
      queue_.pop_front();
      scripted = true;
    } else {
      // Copied so that it runs after the lock is released; a handler may then call Push or
      // Received without deadlocking.
      handler = handler_;
    }
  }
  if (!scripted) {
    if (handler) return handler(request);
    // Reports the full length as moved, but leaves a data-in buffer untouched.
    return DriveAnswer::Good(request.direction == Direction::None ? 0 : request.length);
  }
  if (request.direction == Direction::In && request.data != nullptr && !next.data.empty()) {
    const auto n =
        static_cast<std::uint32_t>(std::min<std::size_t>(next.data.size(), request.length));
    std::memcpy(request.data, next.data.data(), n);
    // A good answer without a count gets the bytes copied: 36 queued for a host asking 20 gives
    // 20. A count already set stays, up to the limit below.
    if (next.answer.transferred == 0 && next.answer.IsGood()) next.answer.transferred = n;
  }
  next.answer.transferred = std::min(next.answer.transferred, request.length);
  return next.answer;
}

void ScriptDrive::Push(DriveAnswer answer, std::vector<std::uint8_t> data) {
  std::lock_guard lock(mutex_);
  queue_.push_back({answer, std::move(data)});
}

void ScriptDrive::SetHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<std::array<std::uint8_t, 12>> ScriptDrive::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<std::vector<std::uint8_t>> ScriptDrive::ReceivedData() const {
  std::lock_guard lock(mutex_);
  return receivedData_;
}

std::size_t ScriptDrive::CountOpcode(std::uint8_t opcode) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(
      received_.begin(), received_.end(), [opcode](const auto& cdb) { return cdb[0] == opcode; }));
}

}  // namespace zelta::sim

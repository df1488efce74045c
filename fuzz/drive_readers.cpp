// Feeds arbitrary drive answers to everything that reads drive data: discovery as a whole
// (identification and classification of every drive), Identify, ClassifyDrive, the tray readers,
// the readiness wait, the identity read after a run (INQUIRY pages, the serial number feature) and
// its parsers on answers of exactly the length given, the sense decoder with the outcome rule
// behind every command (any status byte, sense of any format and length, on both transports). Each
// answer's kind, the bytes it moves and the length it claims come from the input, so answers may
// claim more or less than they deliver. AddressSanitizer catches any read or write outside the
// buffers and the table; the checks below catch broken results.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "drive/atapi_device.h"
#include "drive/drive_identity.h"
#include "drive/sense_data.h"
#include "platform/application.h"
#include "platform/platform.h"
#include "platform/sim/sim_pc.h"
#include "platform/sim/virtual_drive.h"

namespace {

using namespace zelta;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() << 8 | Byte()); }
  // Copies up to `length` bytes into `to`; returns how many there were.
  std::uint32_t Take(std::uint8_t* to, std::uint32_t length) {
    const std::size_t n = std::min<std::size_t>(length, size_ - std::min(at_, size_));
    if (n != 0) std::memcpy(to, data_ + at_, n);
    at_ += n;
    return static_cast<std::uint32_t>(n);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Every command is answered from the input: a kind, a claimed length, then the bytes.
sim::DriveAnswer AnswerFrom(Input& input, const sim::DriveRequest& request) {
  if (input.Empty()) return sim::DriveAnswer::Good();
  const std::uint8_t kind = input.Byte();
  switch (kind % 10) {
    case 8: {  // any status byte, with sense of any response code and length
      sim::DriveAnswer answer;
      answer.scsiStatus = input.Byte();
      answer.senseLength = static_cast<std::uint8_t>(input.Byte() % (answer.sense.size() + 1));
      input.Take(answer.sense.data(), answer.senseLength);
      return answer;
    }
    case 9:
      return sim::DriveAnswer::DescriptorCheck(input.Byte(), input.Byte(), input.Byte());
    case 0:
      return sim::DriveAnswer::TransportFailure();
    case 1:
      return sim::DriveAnswer::Check(static_cast<std::uint8_t>(input.Byte() | 1), input.Byte(),
                                     input.Byte());
    case 2:
      return sim::DriveAnswer::Check(2, (kind & 0x10) != 0 ? 0x04 : 0x3A);
    case 3:
      return sim::DriveAnswer::Check(6, 0x29);
    default: {
      const std::uint32_t claimed = input.Word();
      std::uint32_t moved = 0;
      if (request.direction == sim::Direction::In && request.data != nullptr) {
        moved = input.Take(request.data, request.length);
      }
      return sim::DriveAnswer::Good((kind & 0x20) != 0 ? claimed : moved);
    }
  }
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void OnDriveFound(const char* identification) {
  Check(std::memchr(identification, '\0', 25) != nullptr);
}

// The outcome rule, whatever arrived: success only without sense, status or time-out; a drive's
// answer only with a sense key.
void CheckOutcome(const CommandResult& r) {
  if (r.status == 1) Check(r.senseKey == 0 && r.scsiStatus == 0 && !r.timedOut);
  if (r.status == 2) Check(r.senseKey != 0 && !r.timedOut);
  if (r.status != 1) Check(r.transferLength == 0);
  Check(r.status <= 2 && r.senseKey <= 0x0F);
}

// Sense exactly as long as the input says, on the heap so that a read past it is caught.
void DecodeSenseFrom(Input& input) {
  const std::uint8_t length = input.Byte();
  std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[length == 0 ? 1 : length]);
  const std::uint32_t taken = input.Take(bytes.get(), length);
  const SenseData sense = DecodeSense(taken == 0 ? nullptr : bytes.get(), taken);
  Check(sense.senseKey <= 0x0F);
  if (!sense.valid) Check(sense.senseKey == 0 && sense.asc == 0 && sense.ascq == 0);
}

// The identity parsers on an answer exactly as long as the input says, on the heap.
void ParseIdentityFrom(Input& input) {
  const std::uint16_t length = input.Word() % 300;
  std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[length == 0 ? 1 : length]);
  const std::uint32_t taken = input.Take(bytes.get(), length);
  std::string serial;
  if (ParseUnitSerialPage(bytes.get(), taken, &serial))
    Check(!serial.empty() && serial.size() < taken);
  if (ParseSerialFeature(bytes.get(), taken, &serial))
    Check(!serial.empty() && serial.size() < taken);
}

std::int32_t Key(const DriveInfo& d) {
  return d.adapter * 4096 + d.path * 256 + d.target * 16 + d.lun;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  const std::uint8_t setup = input.Byte();
  DecodeSenseFrom(input);
  ParseIdentityFrom(input);

  sim::SimPc pc;
  ScopedPlatform use(pc);
  pc.SetFamily((setup & 0x01) != 0 ? sim::Family::Win9x : sim::Family::NT);
  pc.SetAspi((setup & 0x02) != 0 ? sim::AspiState::Present : sim::AspiState::Absent);
  Application::SetTag((setup & 0x04) != 0 ? kAspiApplicationTag : 0);
  const int drives = 1 + (setup >> 3) % 3;
  for (int i = 0; i < drives; ++i) {
    auto drive = std::make_shared<sim::ScriptDrive>();
    drive->SetHandler([&input](const sim::DriveRequest& r) { return AnswerFrom(input, r); });
    sim::SimDevice device;
    device.letter = static_cast<char>('D' + i);
    device.port = static_cast<std::uint8_t>(input.Byte() % 4);
    device.target = static_cast<std::uint8_t>(input.Byte() % 16);
    device.address = input.Byte() % 5 == 0 ? sim::AddressMode::Fails : sim::AddressMode::Ok;
    device.drive = drive;
    pc.AddDevice(device);
  }

  {
    AtapiDevice session(&OnDriveFound);
    Check(session.GetDriveCount() <= AtapiDevice::kMaxDrives);
    Check(session.DeviceHandle() == INVALID_HANDLE_VALUE);
    for (std::uint32_t i = 0; i < session.GetDriveCount(); ++i) {
      const DriveInfo* entry = session.GetDriveInfo(i);
      Check(entry != nullptr && entry->className != nullptr && entry->driveClass <= 11 &&
            entry->driveClass != 7);
      if (i > 0) Check(Key(*session.GetDriveInfo(i - 1)) <= Key(*entry));
    }
    Check(session.GetDriveInfo(session.GetDriveCount()) == nullptr);

    for (std::int16_t i = 0; i < session.GetDriveCount() && !input.Empty(); ++i) {
      if (!session.SelectDrive(i)) continue;
      session.Identify();
      Check(std::strlen(session.VendorId()) <= 8 && std::strlen(session.ProductId()) <= 16);
      const DriveClass code = session.ClassifyDrive();
      Check(code <= 11 && code != 7);
      CheckOutcome(session.LastResult());
      Check(!(session.IsTrayOpen() && session.LastResult().status != 1));
      CheckOutcome(session.LastResult());
      session.IsTrayClosed();
      session.WaitReady(1);
      CheckOutcome(session.LastResult());
      session.BigEndian32At(static_cast<std::uint32_t>(input.Word()) << 1);
      Check(session.LastResult().transferLength <= AtapiDevice::kBufferSize);
      const DriveIdentity identity = ReadDriveIdentity(session, *session.GetDriveInfo(i));
      Check(identity.HasSerial() == !identity.serial.empty());
      Check(identity.serial.size() <= 252);
    }
  }
  Check(pc.OpenHandleCount() == 0 && pc.LoadedModuleCount() == 0);
  Application::SetTag(0);
  return 0;
}

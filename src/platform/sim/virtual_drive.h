#pragma once
// A drive inside the simulated PC: it receives each command as the device would see it on the
// wire and answers it. The firmware model and the scriptable test drive both implement it.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace zelta::sim {

enum class Direction : std::uint8_t { Out = 0, In = 1, None = 2 };

struct DriveRequest {
  std::array<std::uint8_t, 16> cdb{};
  std::uint8_t cdbLength = 12;
  Direction direction = Direction::None;
  std::uint8_t* data = nullptr;  // where data-in goes / data-out comes from; may be null
  std::uint32_t length = 0;      // bytes the host asked for
  std::uint8_t lun = 0;
  double now = 0.0;  // seconds on the PC's clock when the command arrives
};

struct DriveAnswer {
  // False: the request never completed on the bus (selection time-out, host error).
  bool carriedOut = true;
  // The command hangs: the host's time-out expires before the drive answers.
  bool hang = false;
  // Sense data, fixed format unless built otherwise; without a status of its own, sense key 0
  // means GOOD status and any other key CHECK CONDITION.
  std::array<std::uint8_t, 18> sense{};
  // How many sense bytes go out with a check condition.
  std::uint8_t senseLength = 18;
  // The status byte when it is set (0 to 255), else derived from the sense key.
  int scsiStatus = -1;
  // The system's last error for a request that is not carried out; 0: the sim's default.
  std::uint32_t systemError = 0;
  // Bytes actually moved, at most the length asked for.
  std::uint32_t transferred = 0;
  // How long the command keeps the drive busy.
  double seconds = 0.0;

  std::uint8_t SenseKey() const { return sense[2] & 0x0F; }
  std::uint8_t Status() const {
    if (scsiStatus >= 0) return static_cast<std::uint8_t>(scsiStatus);
    return SenseKey() != 0 ? 0x02 : 0x00;
  }
  bool CheckCondition() const { return Status() == 0x02; }
  bool IsGood() const { return Status() == 0x00; }

  static DriveAnswer Good(std::uint32_t transferred = 0, double seconds = 0.0);
  static DriveAnswer Check(std::uint8_t senseKey, std::uint8_t asc, std::uint8_t ascq = 0,
                           double seconds = 0.0);
  // Sense in the descriptor format (response code 0x72).
  static DriveAnswer DescriptorCheck(std::uint8_t senseKey, std::uint8_t asc,
                                     std::uint8_t ascq = 0);
  // A status byte without sense: BUSY (0x08), RESERVATION CONFLICT (0x18), or a CHECK CONDITION
  // (0x02) whose sense never arrived.
  static DriveAnswer WithStatus(std::uint8_t status);
  static DriveAnswer TransportFailure(std::uint32_t systemError = 0);
  static DriveAnswer Hang();
};

class VirtualDrive {
 public:
  virtual ~VirtualDrive() = default;
  virtual DriveAnswer Execute(const DriveRequest& request) = 0;
};

// A drive whose answers a test writes: a queue of one-off answers, then a handler, then GOOD.
// Data-in answers can carry bytes that are copied into the host's buffer.
class ScriptDrive : public VirtualDrive {
 public:
  struct Scripted {
    DriveAnswer answer;
    std::vector<std::uint8_t> data;  // data-in bytes, copied up to the host's length
  };
  using Handler = std::function<DriveAnswer(const DriveRequest&)>;

  DriveAnswer Execute(const DriveRequest& request) override;

  void Push(DriveAnswer answer, std::vector<std::uint8_t> data = {});
  void SetHandler(Handler handler);

  // Every CDB received, in order.
  std::vector<std::array<std::uint8_t, 12>> Received() const;
  // The data-out bytes of each command (empty for others).
  std::vector<std::vector<std::uint8_t>> ReceivedData() const;
  std::size_t CountOpcode(std::uint8_t opcode) const;

 private:
  mutable std::mutex mutex_;
  std::deque<Scripted> queue_;
  Handler handler_;
  std::vector<std::array<std::uint8_t, 12>> received_;
  std::vector<std::vector<std::uint8_t>> receivedData_;
};

}  // namespace zelta::sim

/*
 * Plays the ASPI manager of a simulated PC to a program that loads the DLL and calls its two
 * exports. The exported functions find the manager through aspiOwner, which Load sets, and
 * SendCommand then answers inquiries on the spot or runs a SCSI request. An execute request is
 * first marked pending; Complete then carries it out, either inside the call or, after Defer, on
 * the device's Worker thread. The request block belongs to the sender and has to stay valid until
 * its status leaves pending, since that write hands it back.
 */
#include "platform/sim/sim_aspi.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <string>
#include <thread>

#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_pc.h"

namespace zelta::sim {

namespace {

// The manager whose WNASPI32 is loaded; the exported functions of a DLL have no context argument.
std::atomic<SimAspi*> aspiOwner{nullptr};

// A token that is compared but never followed as an address. Repeated loads return the same one,
// so loadedModules_ counts how many are still open.
HMODULE const kAspiModule =
    reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x5A5A0000));  // NOLINT

std::uint32_t ExportedSupportInfo() {
  SimAspi* aspi = aspiOwner.load();
  return aspi != nullptr ? aspi->SupportInfo() : (SS_NO_ADAPTERS << 8);
}

std::uint32_t ExportedSendCommand(void* srb) {
  SimAspi* aspi = aspiOwner.load();
  return aspi != nullptr ? aspi->SendCommand(srb) : SS_NO_ADAPTERS;
}

// The release store makes fields written before it, such as sense data, visible to a sender that
// polls the status with an acquiring read.
void StoreStatus(std::uint8_t& status, std::uint8_t value) {
  std::atomic_ref<std::uint8_t>(status).store(value, std::memory_order_release);
}

}  // namespace

class SimAspi::Worker {
 public:
  explicit Worker(SimAspi& aspi) : aspi_(aspi), thread_([this] { Run(); }) {}
  // Requests still queued are completed before the join returns, because Run leaves its loop only
  // once the queue is empty.
  ~Worker() {
    {
      // Set under the mutex so that Run cannot test the flag, miss the change and then sleep
      // through the notify.
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void Post(SRB_ExecSCSICmd* exec, int device, SimClock::LaneRef lane) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back({exec, device, std::move(lane)});
    }
    wake_.notify_one();
  }

 private:
  struct Job {
    SRB_ExecSCSICmd* exec;
    int device;
    SimClock::LaneRef lane;
  };

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, with every request sent completed
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      // Unlocked while the drive works, so that Post does not hold up a sender for the length of a
      // command.
      lock.unlock();
      // The work is done for the sender: its time passes on the sender's line.
      SimClock::SetCurrentLane(std::move(job.lane));
      // Long enough that the sender is already waiting or polling when the answer lands.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      aspi_.Complete(job.exec, job.device);
      SimClock::SetCurrentLane(nullptr);
      lock.lock();
    }
  }

  SimAspi& aspi_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stop_ = false;
  std::thread thread_;  // last: it starts once the rest is ready
};

SimAspi::SimAspi(SimPc& pc) : pc_(pc) {}

SimAspi::~SimAspi() {
  {
    // Destroying the workers joins their threads, so no deferred Complete is left running on this
    // object.
    std::lock_guard lock(workersMutex_);
    workers_.clear();
  }
  SimAspi* self = this;
  // Clears the owner only if it is still this object; another PC that loaded the module later
  // stays the owner.
  aspiOwner.compare_exchange_strong(self, nullptr);
}

HMODULE SimAspi::Load(const char* fileName) {
  if (fileName == nullptr) return nullptr;
  std::string name(fileName);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (name != "WNASPI32" && name != "WNASPI32.DLL") return nullptr;
  if (state_ == AspiState::Absent) return nullptr;
  aspiOwner.store(this);
  ++loadedModules_;
  return kAspiModule;
}

FARPROC SimAspi::Export(HMODULE module, const char* procName) const {
  if (module != kAspiModule || procName == nullptr) return nullptr;
  if (std::strcmp(procName, "GetASPI32SupportInfo") == 0 &&
      state_ != AspiState::MissingSupportInfo) {
    return reinterpret_cast<FARPROC>(&ExportedSupportInfo);
  }
  if (std::strcmp(procName, "SendASPI32Command") == 0 && state_ != AspiState::MissingSendCommand) {
    return reinterpret_cast<FARPROC>(&ExportedSendCommand);
  }
  return nullptr;
}

bool SimAspi::Free(HMODULE module) {
  if (module != kAspiModule || loadedModules_.load() <= 0) return false;
  --loadedModules_;
  return true;
}

// A count set by hand wins, zero included. Otherwise visible devices on ports 0 and 2 give 3, and
// a PC without any still reports 1. Unplugged devices count too, since only aspiVisible is
// checked.
int SimAspi::AdapterCount() const {
  if (adapterCount_ >= 0) return adapterCount_;
  int count = 0;
  for (const SimDevice& d : pc_.devices_) {
    if (d.aspiVisible) count = std::max(count, d.port + 1);
  }
  return std::max(count, 1);
}

std::uint32_t SimAspi::SupportInfo() const {
  if (state_ == AspiState::NotReady) return static_cast<std::uint32_t>(SS_NO_ADAPTERS) << 8;
  // The status goes in the second byte and the adapter count in the lowest: with SS_COMP as 1, two
  // adapters give 0x0102.
  return (static_cast<std::uint32_t>(SS_COMP) << 8) |
         static_cast<std::uint32_t>(AdapterCount() & 0xFF);
}

// Returns an index into the PC's devices. A visible device that is not present gives -1, just as
// an empty address does.
int SimAspi::DeviceAt(std::uint8_t adapter, std::uint8_t target, std::uint8_t lun) const {
  for (std::size_t i = 0; i < pc_.devices_.size(); ++i) {
    const SimDevice& d = pc_.devices_[i];
    if (d.aspiVisible && d.port == adapter && d.target == target && d.lun == lun &&
        pc_.DevicePresent(static_cast<int>(i))) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::uint32_t SimAspi::SendCommand(void* srb) {
  if (srb == nullptr) return SS_ERR;
  auto* header = static_cast<std::uint8_t*>(srb);
  // The request blocks share their first two bytes, command and status, so the kind is known
  // before the cast.
  const std::uint8_t command = header[0];
  const int adapters = AdapterCount();

  if (command == SC_HA_INQUIRY) {
    auto* inquiry = static_cast<SRB_HAInquiry*>(srb);
    const int ha = inquiry->SRB_HaId;
    // With three adapters and inquiryFailsFrom_ at 1, adapter 0 answers while 1 and 2 are refused;
    // a negative value turns this off.
    if (ha >= adapters || (inquiryFailsFrom_ >= 0 && ha >= inquiryFailsFrom_)) {
      StoreStatus(inquiry->SRB_Status, SS_INVALID_HA);
      return SS_INVALID_HA;
    }
    inquiry->HA_Count = static_cast<std::uint8_t>(adapters);
    inquiry->HA_SCSI_ID = 7;
    // Both ID fields are padded with blanks to exactly 16 characters and carry no terminating
    // zero.
    std::memcpy(inquiry->HA_ManagerId, "ASPI for WIN32  ", 16);
    std::memcpy(inquiry->HA_Identifier, "ZELTA SIM IDE   ", 16);
    StoreStatus(inquiry->SRB_Status, SS_COMP);
    return SS_COMP;
  }

  if (command == SC_GET_DEV_TYPE) {
    auto* block = static_cast<SRB_GDEVBlock*>(srb);
    if (block->SRB_HaId >= adapters) {
      StoreStatus(block->SRB_Status, SS_INVALID_HA);
      return SS_INVALID_HA;
    }
    const int device = DeviceAt(block->SRB_HaId, block->SRB_Target, block->SRB_Lun);
    if (device < 0) {
      StoreStatus(block->SRB_Status, SS_NO_DEVICE);
      return SS_NO_DEVICE;
    }
    block->SRB_DeviceType = pc_.devices_[static_cast<std::size_t>(device)].aspiDeviceType;
    StoreStatus(block->SRB_Status, SS_COMP);
    return SS_COMP;
  }

  if (command == SC_EXEC_SCSI_CMD) {
    auto* exec = static_cast<SRB_ExecSCSICmd*>(srb);
    const int device = DeviceAt(exec->SRB_HaId, exec->SRB_Target, exec->SRB_Lun);
    // Pending has to be stored before the request is handed over. Stored later, it could overwrite
    // the final status from a worker, and the sender would wait for good.
    StoreStatus(exec->SRB_Status, SS_PENDING);
    if (completion_ == AspiCompletion::Immediate) {
      Complete(exec, device);
      // Read back rather than assumed: a command that hangs leaves SS_PENDING here even in
      // immediate mode.
      return std::atomic_ref<std::uint8_t>(exec->SRB_Status).load();
    }
    Defer(exec, device);
    return SS_PENDING;
  }

  StoreStatus(header[1], SS_ERR);
  return SS_ERR;
}

void SimAspi::Defer(SRB_ExecSCSICmd* exec, int device) {
  std::lock_guard lock(workersMutex_);
  // Index -1 gets a worker as well, so requests to an empty address also fail a moment later and
  // not inside the call.
  std::unique_ptr<Worker>& worker = workers_[device];
  if (!worker) worker = std::make_unique<Worker>(*this);
  worker->Post(exec, device, SimClock::CurrentLane());
}

void SimAspi::Complete(SRB_ExecSCSICmd* exec, int device) {
  DriveAnswer answer;
  if (device < 0) {
    answer = DriveAnswer::TransportFailure();
  } else {
    DriveRequest request;
    std::copy_n(exec->CDBByte, 16, request.cdb.begin());
    request.cdbLength = exec->SRB_CDBLen;
    // Both direction bits set counts as no data transfer, the same as neither.
    const std::uint8_t dir = exec->SRB_Flags & (SRB_DIR_IN | SRB_DIR_OUT);
    request.direction = dir == SRB_DIR_IN    ? Direction::In
                        : dir == SRB_DIR_OUT ? Direction::Out
                                             : Direction::None;
    request.data = request.direction == Direction::None ? nullptr : exec->SRB_BufPointer;
    request.length = request.data == nullptr ? 0 : exec->SRB_BufLen;
    request.lun = exec->SRB_Lun;
    answer = pc_.RunCommand(device, true, request);
  }
  if (answer.hang) return;  // the request stays pending for good

  std::uint8_t status = SS_COMP;
  if (!answer.carriedOut) {
    exec->SRB_HaStat = 0x11;  // selection time-out
    status = SS_ERR;
  } else if (!answer.IsGood()) {
    exec->SRB_TargStat = answer.Status();
    if (answer.CheckCondition()) {
      // The smallest limit wins: a sender that allows 14 bytes gets at most 14 of an 18-byte
      // sense.
      const std::size_t n =
          std::min<std::size_t>({static_cast<std::size_t>(exec->SRB_SenseLen),
                                 sizeof exec->SenseArea, answer.sense.size(), answer.senseLength});
      std::memcpy(exec->SenseArea, answer.sense.data(), n);
    }
    status = SS_ERR;
  }
  HANDLE post = exec->SRB_PostProc;
  const bool notify = (exec->SRB_Flags & SRB_EVENT_NOTIFY) != 0;
  // Copy what we need first: once the status is set the sender may reuse the request.
  StoreStatus(exec->SRB_Status, status);
  if (notify && post != nullptr) pc_.SignalEvent(post);
}

}  // namespace zelta::sim

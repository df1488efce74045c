// Finding the machine's CD-ROM drives, ordering and identifying them, and making one current.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

#include "drive/atapi_device.h"
#include "platform/platform.h"

namespace zelta {

namespace {

constexpr DriveClass kUnknown = 0;
constexpr DriveClass kCdRom = 1;
constexpr DriveClass kDvdRom = 2;
constexpr DriveClass kCdRw = 3;
constexpr DriveClass kCombo = 4;
constexpr DriveClass kDvdMinusR = 5;
constexpr DriveClass kDvdPlusR = 6;
constexpr DriveClass kDvdMinusRw = 8;
constexpr DriveClass kDvdPlusRPlusRw = 9;
constexpr DriveClass kDvdMinusRMinusRw = 10;
constexpr DriveClass kDvdDual = 11;

// Indexed by the DriveClass codes above, so the order must follow their values: code 8 must find
// "DVD-RW" and code 9 "DVD+R/+RW". The names are padded to nine characters.
constexpr const char* kClassNames[] = {
    "UNKNOWN  ", "CD-ROM   ", "DVD-ROM  ", "CD-RW    ", "COMBO    ", "DVD-R    ",
    "DVD+R    ", "DVD+RW   ", "DVD-RW   ", "DVD+R/+RW", "DVD-R/-RW", "DVD DUAL ",
};

constexpr std::uint8_t kCapabilitiesPage = 0x2A;
constexpr std::uint32_t kCapabilitiesLength = 42;
constexpr std::uint32_t kProfileListLength = 248;
constexpr std::uint8_t kInquiryLength = 96;
constexpr int kMaxTargets = 16;
constexpr int kMaxLuns = 8;
constexpr std::int16_t kFirstMadeUpAdapter = 2;

// The ASPI manager may complete a request from another thread. The acquire load makes the other
// fields of the request block visible once the finished status is seen.
std::uint8_t Status(std::uint8_t& status) {
  return std::atomic_ref<std::uint8_t>(status).load(std::memory_order_acquire);
}

// "\\.\D:" for the root "D:\".
void DevicePath(const char* root, char path[7]) {
  // The root's trailing backslash is left out on purpose: with it, Windows would open the root
  // directory of the volume and not the device. Four characters of prefix, the letter, the colon
  // and the zero fill the 7 bytes.
  std::memcpy(path, "\\\\.\\", 4);
  path[4] = root[0];
  path[5] = root[0] != '\0' ? root[1] : '\0';
  path[6] = '\0';
}

HANDLE OpenDevice(const char* root) {
  char path[7];
  DevicePath(root, path);
  // SCSI pass-through needs both read and write access, even for commands that only read. Sharing
  // is allowed both ways so that other open handles to the drive do not make this call fail.
  return Os().CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, 0, nullptr);
}

// Orders by adapter, then path, target and LUN. Adapter 1, path 0, target 2, LUN 0 gives 4096 + 32
// = 4128. The order holds as long as path, target and LUN each stay below 16, since a larger value
// would run into the next field.
std::int32_t SortKey(const DriveInfo& entry) {
  return static_cast<std::int32_t>(entry.adapter) * 4096 +
         static_cast<std::int32_t>(entry.path) * 256 +
         static_cast<std::int32_t>(entry.target) * 16 + static_cast<std::int32_t>(entry.lun);
}

// The letter list of GetLogicalDriveStringsA in a zero-filled block from the process heap.
class RootList {
 public:
  // ok() is false when the heap would not give the memory; empty() when the system lists nothing.
  RootList() {
    size_ = Os().GetLogicalDriveStringsA(0, nullptr);
    if (size_ == 0) return;
    heap_ = Os().GetProcessHeap();
    if (heap_ == nullptr) return;
    list_ = static_cast<char*>(Os().HeapAlloc(heap_, HEAP_ZERO_MEMORY, size_));
    if (list_ == nullptr) return;
    Os().GetLogicalDriveStringsA(size_, list_);
  }
  ~RootList() {
    if (list_ != nullptr) Os().HeapFree(heap_, 0, list_);
  }
  RootList(const RootList&) = delete;
  RootList& operator=(const RootList&) = delete;

  bool empty() const { return size_ == 0; }
  bool ok() const { return list_ != nullptr; }

  // Calls visit(root) for each CD-ROM root, in the order the system lists them.
  template <typename Visit>
  void ForEachCdrom(Visit visit) const {
    if (list_ == nullptr) return;
    std::uint32_t at = 0;
    while (at < size_ && list_[at] != '\0') {
      const char* root = list_ + at;
      // The search is bounded by what is left of the block, so a list without its final zero
      // cannot lead the walk out of it.
      const void* end = std::memchr(root, '\0', size_ - at);
      if (end == nullptr) break;  // a root without its zero is not trusted
      const auto length = static_cast<std::size_t>(static_cast<const char*>(end) - root);
      if (Os().GetDriveTypeA(root) == DRIVE_CDROM) visit(root, length);
      at += static_cast<std::uint32_t>(length) + 1;
    }
  }

 private:
  std::uint32_t size_ = 0;
  HANDLE heap_ = nullptr;
  char* list_ = nullptr;
};

}  // namespace

// Rebuilds the table in three steps: enumerate on the current transport, sort, then open each
// drive in turn to identify and classify it. The loop runs at most twice, because the retry
// switches aspiMode off and its condition needs aspiMode on. No drive's handle is left open at the
// end.
void AtapiDevice::Rescan() {
  for (;;) {
    for (DriveInfo& entry : drives) entry = DriveInfo{};
    driveCount = 0;
    drivesLeftOut = 0;
    drivesPassedOver = 0;
    if (aspiMode) {
      if (AspiLoaded()) EnumerateAspiDrives();
    } else {
      EnumerateNtDrives();
    }
    for (DriveInfo& entry : drives) {
      if (entry.present != 0) {
        ++driveCount;
        entry.viaAspi = aspiMode ? 1 : 0;
      }
    }
    // Drives that did not fit into the table were still seen.
    const std::int32_t seen = driveCount + drivesLeftOut + drivesPassedOver;
    // ASPI is given up when Windows lists more CD-ROM letters than ASPI showed: two letters
    // against one ASPI drive restart the scan on pass-through. A count of -1, when the heap gave
    // no memory, is never greater and so changes nothing. Outside the NT family there is no other
    // transport to turn to.
    if (aspiMode && static_cast<std::int16_t>(CountCdromDrives()) > seen && osInfo.IsNT()) {
      aspiMode = false;
      UnloadAspi();
      continue;
    }
    break;
  }

  SortDrives();

  // Stops at the first empty entry, which is right only because SortDrives() has moved the present
  // ones to the front.
  for (std::int16_t index = 0; index < kMaxDrives && drives[index].present != 0; ++index) {
    DriveInfo& entry = drives[index];
    SelectDrive(index);
    ClearUnitAttention();
    for (int attempt = 0; attempt < kInquiryAttempts; ++attempt) {
      // An INQUIRY that fails or names nothing is repeated, up to ten times. If none succeeds, the
      // drive stays in the table with blank names and the callback is not called for it.
      if (!Identify()) continue;
      std::memcpy(entry.vendorId, vendorId, sizeof entry.vendorId);
      std::memcpy(entry.productId, productId, sizeof entry.productId);
      std::memcpy(entry.productRevision, productRevision, sizeof entry.productRevision);
      std::memcpy(entry.vendorSpecific, vendorSpecific, sizeof entry.vendorSpecific);
      std::memset(entry.identification, 0, sizeof entry.identification);
      // Vendor and product are joined at fixed widths, 8 and 16 characters, with the zero set by
      // the memset after them.
      std::memcpy(entry.identification, vendorId, 8);
      std::memcpy(entry.identification + 8, productId, 16);
      if (driveFoundCallback != nullptr) driveFoundCallback(entry.identification);
      break;
    }
    entry.driveClass = ClassifyDrive();
    entry.className = DriveClassName(entry.driveClass);
    CloseDrive();
  }
}

// A selection sort that also closes gaps: entries with present 0 are skipped, so the rest end up
// in slots 0 to driveCount - 1, as GetDriveInfo() expects. Of two equal keys the one found first
// stays first.
void AtapiDevice::SortDrives() {
  DriveInfo sorted[kMaxDrives] = {};
  int count = 0;
  for (;;) {
    int best = -1;
    for (int i = 0; i < kMaxDrives; ++i) {
      if (drives[i].present == 0) continue;
      if (best < 0 || SortKey(drives[i]) < SortKey(drives[best])) best = i;
    }
    if (best < 0) break;
    sorted[count++] = drives[best];
    // Marks the entry as taken; the copy in sorted was made before and keeps its flag.
    drives[best].present = 0;
  }
  for (int i = 0; i < kMaxDrives; ++i) drives[i] = sorted[i];
}

void AtapiDevice::EnumerateNtDrives() {
  RootList roots;
  int slot = 0;
  std::int16_t withoutAddress = 0;
  roots.ForEachCdrom([&](const char* root, std::size_t length) {
    // Without a filter a full table settles the matter, and the drive need not be opened. With
    // one, the drive's address must be read first, since only the filter can tell whether it
    // counts as left out or passed over.
    if (slot >= kMaxDrives && !wantedDrive) {
      ++drivesLeftOut;
      return;
    }
    DriveInfo found{};
    const std::size_t copied = std::min(length, sizeof found.rootPath - 1);
    std::memcpy(found.rootPath, root, copied);
    found.rootPath[copied] = '\0';
    found.viaAspi = 0;
    bool hasAddress = false;
    std::uint8_t port = 0, path = 0, target = 0, lun = 0;
    if (QueryScsiAddress(root, &hasAddress, &port, &path, &target, &lun)) {
      found.present = 1;
      if (hasAddress) {
        found.adapter = port;
        found.path = path;
        found.target = target;
        found.lun = lun;
      } else {
        // Drives that report no SCSI address get adapter numbers of their own, 2 for the first and
        // 3 for the next, with path, target and LUN left at their defaults. Their sort keys thus
        // differ from one another.
        found.adapter = static_cast<std::int16_t>(kFirstMadeUpAdapter + withoutAddress++);
      }
      if (wantedDrive && !wantedDrive(found)) {
        ++drivesPassedOver;
        return;
      }
    }
    if (slot >= kMaxDrives) {
      ++drivesLeftOut;
      return;
    }
    // A drive whose address query returned false is stored too, with present still 0; Rescan()
    // does not count it and SortDrives() drops it.
    drives[slot++] = found;
  });
}

// Three outcomes: false when the device cannot be opened or returns an empty address, true with
// hasAddress set when the address is known, and true with hasAddress false when the request itself
// fails. In the last case the drive is still kept, under a made-up adapter number.
bool AtapiDevice::QueryScsiAddress(const char* root, bool* hasAddress, std::uint8_t* port,
                                   std::uint8_t* path, std::uint8_t* target, std::uint8_t* lun) {
  *hasAddress = false;
  HANDLE handle = OpenDevice(root);
  if (handle == INVALID_HANDLE_VALUE) return false;
  SCSI_ADDRESS address{};
  std::uint32_t returned = 0;
  bool result = true;
  if (Os().DeviceIoControl(handle, IOCTL_SCSI_GET_ADDRESS, &address, sizeof address, &address,
                           sizeof address, &returned, nullptr)) {
    if (address.Length != 0) {
      *hasAddress = true;
      *port = address.PortNumber;
      *path = address.PathId;
      *target = address.TargetId;
      *lun = address.Lun;
    } else {
      result = false;
    }
  }
  Os().CloseHandle(handle);
  return result;
}

// Asks for the device type at each target and LUN of each adapter, up to 16 * 8 = 128 requests per
// adapter. The entry point is called unchecked, so ASPI must be loaded, as Rescan() makes sure.
void AtapiDevice::EnumerateAspiDrives() {
  const SendASPI32CommandFn aspiSendCommand = transport.AspiSendCommand();
  SRB_HAInquiry inquiry{};
  inquiry.SRB_Cmd = SC_HA_INQUIRY;
  inquiry.SRB_HaId = 0;
  aspiSendCommand(&inquiry);
  if (Status(inquiry.SRB_Status) != SS_COMP) return;
  const int adapters = inquiry.HA_Count;

  int slot = 0;
  for (int adapter = 0; adapter < adapters; ++adapter) {
    SRB_HAInquiry again{};
    again.SRB_Cmd = SC_HA_INQUIRY;
    again.SRB_HaId = static_cast<std::uint8_t>(adapter);
    aspiSendCommand(&again);
    // Ends the whole enumeration, not just this adapter; drives already stored are kept.
    if (Status(again.SRB_Status) != SS_COMP) return;
    for (int target = 0; target < kMaxTargets; ++target) {
      for (int lun = 0; lun < kMaxLuns; ++lun) {
        SRB_GDEVBlock device{};
        device.SRB_Cmd = SC_GET_DEV_TYPE;
        device.SRB_HaId = static_cast<std::uint8_t>(adapter);
        device.SRB_Target = static_cast<std::uint8_t>(target);
        device.SRB_Lun = static_cast<std::uint8_t>(lun);
        aspiSendCommand(&device);
        if (Status(device.SRB_Status) != SS_COMP || device.SRB_DeviceType != DTYPE_CDROM) continue;
        DriveInfo found{};
        found.present = 1;
        found.adapter = static_cast<std::int16_t>(adapter);
        found.target = static_cast<std::int16_t>(target);
        found.lun = static_cast<std::int16_t>(lun);
        // ASPI addresses have no path, so these drives sort by adapter, target and LUN alone.
        found.path = 0;
        if (wantedDrive && !wantedDrive(found)) {
          ++drivesPassedOver;
          continue;
        }
        // The walk goes on when the table is full, because Rescan() needs the full number of
        // drives seen to compare with the letters.
        if (slot >= kMaxDrives) {
          ++drivesLeftOut;
          continue;
        }
        drives[slot++] = found;
      }
    }
  }
}

// Keeps "no drives" and "could not look" apart: 0 when the system lists nothing, -1 when the list
// could not be fetched for want of memory.
std::int32_t AtapiDevice::CountCdromDrives() {
  RootList roots;
  if (roots.empty()) return 0;
  if (!roots.ok()) return -1;
  std::int32_t count = 0;
  roots.ForEachCdrom([&](const char*, std::size_t) { ++count; });
  return count;
}

// Reads the names from their fixed places in the standard INQUIRY data: vendor at 8, product at
// 16, revision at 32, vendor-specific text at 36. Each field is one byte longer than what is
// copied, so the clearing above leaves it zero-terminated. On failure the names stay blank.
bool AtapiDevice::Identify() {
  std::memset(vendorId, 0, sizeof vendorId);
  std::memset(productId, 0, sizeof productId);
  std::memset(productRevision, 0, sizeof productRevision);
  std::memset(vendorSpecific, 0, sizeof vendorSpecific);
  if (!Inquiry(0, 0, 0, kInquiryLength, 0)) return false;
  bool named = false;
  for (std::uint32_t i = 0; i < 8; ++i) vendorId[i] = static_cast<char>(DataByte(8 + i));
  for (std::uint32_t i = 0; i < 16; ++i) productId[i] = static_cast<char>(DataByte(16 + i));
  for (std::uint32_t i = 0; i < 4; ++i) productRevision[i] = static_cast<char>(DataByte(32 + i));
  for (std::uint32_t i = 0; i < 16; ++i) vendorSpecific[i] = static_cast<char>(DataByte(36 + i));
  // An answer whose vendor and product bytes are all zero counts as no answer, which makes
  // Rescan() ask again.
  for (std::uint32_t i = 8; i < 32; ++i) named = named || DataByte(i) != 0;
  return named;
}

const DriveInfo* AtapiDevice::GetDriveInfo(std::uint32_t index) const {
  if (index >= driveCount || index >= static_cast<std::uint32_t>(kMaxDrives)) return nullptr;
  return drives[index].present != 0 ? &drives[index] : nullptr;
}

bool AtapiDevice::IsDrivePresent(std::int16_t index) const {
  if (index < 0 || index >= kMaxDrives) return false;
  return drives[index].present != 0;
}

// Makes the drive at index current: its transport, address and names come from the table, then the
// device is opened and classified. An index without a drive returns false and leaves the current
// drive as it was; a failed open leaves none current.
bool AtapiDevice::SelectDrive(std::int16_t index) {
  if (!IsDrivePresent(index)) return false;
  if (DeviceHandle() != INVALID_HANDLE_VALUE) CloseDrive();
  const DriveInfo& entry = drives[index];
  // Must be set before the first command, since ExecuteCommand() picks the transport by it.
  aspiMode = entry.viaAspi != 0;
  currentDriveIndex = index;
  SetCurrentAddress(DeviceHandle(), entry.adapter, entry.path, entry.target, entry.lun);
  std::memcpy(vendorId, entry.vendorId, sizeof vendorId);
  std::memcpy(productId, entry.productId, sizeof productId);
  std::memcpy(productRevision, entry.productRevision, sizeof productRevision);
  std::memcpy(vendorSpecific, entry.vendorSpecific, sizeof vendorSpecific);

  if (osInfo.IsNT() && !aspiMode) {
    HANDLE handle = OpenDevice(entry.rootPath);
    if (handle == INVALID_HANDLE_VALUE) {
      currentDriveIndex = -1;
      currentClass = 0;
      SetCurrentAddress(INVALID_HANDLE_VALUE, -1, -1, -1, -1);
      return false;
    }
    SetCurrentAddress(handle, entry.adapter, entry.path, entry.target, entry.lun);
  } else {
    SetCurrentAddress(DeviceHandle(), entry.adapter, entry.path, entry.target, entry.lun);
  }
  // Sends commands, so it has to follow the new address and handle. A drive that fails to answer
  // becomes kUnknown, yet the selection still succeeds.
  currentClass = ClassifyDrive();
  return true;
}

void AtapiDevice::CloseDrive() {
  // The transport closes the handle it held as it lets it go.
  SetCurrentAddress(INVALID_HANDLE_VALUE, -1, -1, -1, -1);
}

// Decides from the capabilities page where that is enough, and asks for the profile list only when
// the read and write bits leave it open. Pending unit attentions are cleared first, because one
// would make the MODE SENSE fail and the drive come out as kUnknown.
DriveClass AtapiDevice::ClassifyDrive() {
  ClearUnitAttention();
  if (!ModeSense10(0, 0, kCapabilitiesPage, kCapabilitiesLength, 0)) return kUnknown;
  // Read as if there were no block descriptors: the page starts at byte 8.
  const bool dvdRead = (DataByte(10) & 0x08) != 0;
  // Byte 11 is byte 3 of the page: bit 0 stands for writing CD-R and bit 1 for writing CD-RW. DVD
  // reading, above, is bit 3 of page byte 2.
  const bool cdrWrite = (DataByte(11) & 0x01) != 0;
  const bool cdrwWrite = (DataByte(11) & 0x02) != 0;
  if (!cdrWrite && !dvdRead) return kCdRom;
  if (dvdRead && !cdrwWrite) return kDvdRom;
  if (!dvdRead && cdrwWrite) return kCdRw;

  // What is left here is mainly a drive that reads DVD and writes CD-RW. Without a profile list
  // nothing shows that it writes DVD, so it is a combo drive.
  if (!GetConfiguration(2, 0, kProfileListLength, 0)) return kCombo;
  // After the 8-byte header comes the feature descriptor, whose byte 3 gives the length of the
  // profile entries. They start at byte 12 with 4 bytes each, and the low byte of the profile
  // number is the second, hence 13. A length beyond the answer does no harm, as DataByte() returns
  // 0 there.
  const std::uint32_t additionalLength = DataByte(11);
  int sum = 0;
  for (std::uint32_t offset = 0; offset < additionalLength; offset += 4) {
    switch (DataByte(13 + offset)) {
      case 0x11:
        sum += 1;  // DVD-R sequential recording
        break;
      case 0x13:
        sum += 2;  // DVD-RW restricted overwrite
        break;
      case 0x1B:
        sum += 4;  // DVD+R
        break;
      case 0x1A:
        sum += 8;  // DVD+RW
        break;
      default:
        break;
    }
  }
  // Each profile adds its own power of two, so the sum tells which were listed: 3 is DVD-R with
  // DVD-RW, 12 is DVD+R with DVD+RW, and 15 is all four. Combinations without a case, such as 5,
  // count as a combo drive.
  switch (sum) {
    case 1:
      return kDvdMinusR;
    case 2:
      return kDvdMinusRw;
    case 3:
      return kDvdMinusRMinusRw;
    case 4:
      return kDvdPlusR;
    case 12:
      return kDvdPlusRPlusRw;
    case 15:
      return kDvdDual;
    default:
      return kCombo;
  }
}

const char* AtapiDevice::DriveClassName(DriveClass code) {
  // Codes come from this session only, but a stray one must not index past the names.
  return code < std::size(kClassNames) ? kClassNames[code] : kClassNames[kUnknown];
}

}  // namespace zelta

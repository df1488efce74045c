/*
 * Declares the Windows and ASPI types, constants and records that the platform interface is
 * written in, without including a system header, so that code on Linux can use them as well. A
 * pass-through command travels in a PassThroughRequest, an ASPI one in an SRB record whose first
 * byte names the command. Several records hold pointers, so their size follows the pointer width.
 * The static_asserts stop the build when a field moves, because the receiver finds each field by
 * its offset alone.
 */
#pragma once
// Records and constants that cross into the operating system, ASPI and the drive. Laid out as the
// system defines them; every multi-byte field is little-endian on the machines we run on.

#include <cstddef>
#include <cstdint>

namespace zelta {

using HANDLE = void*;
using HMODULE = void*;
using HKEY = void*;
using FARPROC = void (*)();

// All bits set, and so different from null: a failed CreateFileA gives this value, a failed
// CreateEventA gives null, and each needs its own test. It is const rather than constexpr because
// a constant expression may not contain reinterpret_cast.
inline HANDLE const INVALID_HANDLE_VALUE =
    reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));  // NOLINT(performance-no-int-to-ptr)

// Device I/O.
inline constexpr std::uint32_t IOCTL_SCSI_PASS_THROUGH_DIRECT = 0x4D014;
// Bits 14 and 15 of a control code state the access the handle needs. They are 0 here but 3 in the
// pass-through code, which therefore wants a handle opened for both reading and writing.
inline constexpr std::uint32_t IOCTL_SCSI_GET_ADDRESS = 0x41018;
inline constexpr std::uint32_t GENERIC_READ = 0x80000000u;
inline constexpr std::uint32_t GENERIC_WRITE = 0x40000000u;
inline constexpr std::uint32_t FILE_SHARE_READ = 0x1;
inline constexpr std::uint32_t FILE_SHARE_WRITE = 0x2;
inline constexpr std::uint32_t OPEN_EXISTING = 3;

// Drive types of GetDriveTypeA.
inline constexpr std::uint32_t DRIVE_UNKNOWN = 0;
inline constexpr std::uint32_t DRIVE_NO_ROOT_DIR = 1;
inline constexpr std::uint32_t DRIVE_REMOVABLE = 2;
inline constexpr std::uint32_t DRIVE_FIXED = 3;
inline constexpr std::uint32_t DRIVE_REMOTE = 4;
// The answer that marks a drive letter as an optical drive.
inline constexpr std::uint32_t DRIVE_CDROM = 5;
inline constexpr std::uint32_t DRIVE_RAMDISK = 6;

// Version probe.
inline constexpr std::uint32_t VER_PLATFORM_WIN32s = 0;
inline constexpr std::uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr std::uint32_t VER_PLATFORM_WIN32_NT = 2;

// Heap, events.
inline constexpr std::uint32_t HEAP_ZERO_MEMORY = 0x8;
inline constexpr std::uint32_t WAIT_OBJECT_0 = 0;
inline constexpr std::uint32_t WAIT_TIMEOUT = 0x102;
// Equal to INFINITE but unrelated: this is an answer from a wait, the other a time-out passed to
// one.
inline constexpr std::uint32_t WAIT_FAILED = 0xFFFFFFFFu;
inline constexpr std::uint32_t INFINITE = 0xFFFFFFFFu;

// Registry.
// A LONG widened with its sign, as the system defines it: 0xFFFFFFFF80000002 on 64-bit.
// A predefined key is a number, not an address.
// NOLINTBEGIN(performance-no-int-to-ptr)
inline HKEY const HKEY_LOCAL_MACHINE =
    reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<std::int32_t>(0x80000002u)));
// NOLINTEND(performance-no-int-to-ptr)
inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
// Includes the bits of KEY_QUERY_VALUE and KEY_SET_VALUE, so a key opened with it can be both read
// and written.
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
// These codes are signed to match what the registry calls return. Platform::GetLastError returns
// an unsigned number, so a comparison with it needs a cast; the codes here are small and positive,
// and keep their value either way.
inline constexpr std::int32_t ERROR_SUCCESS = 0;
inline constexpr std::int32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::int32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::int32_t ERROR_INVALID_HANDLE = 6;
inline constexpr std::int32_t ERROR_WRITE_FAULT = 29;
inline constexpr std::int32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::int32_t ERROR_SEM_TIMEOUT = 121;
inline constexpr std::int32_t ERROR_IO_DEVICE = 1117;
// RegQueryValueExA answers this when the value is larger than the buffer offered.
inline constexpr std::int32_t ERROR_MORE_DATA = 234;
inline constexpr std::int32_t ERROR_DEV_NOT_EXIST = 55;
inline constexpr std::int32_t ERROR_NO_SUCH_DEVICE = 433;
inline constexpr std::int32_t ERROR_DEVICE_NOT_CONNECTED = 1167;

// Pass-through direction codes (the DataIn field).
inline constexpr std::uint8_t SCSI_IOCTL_DATA_OUT = 0;
// The direction is seen from the host: IN means that the drive sends and the buffer is filled.
inline constexpr std::uint8_t SCSI_IOCTL_DATA_IN = 1;
inline constexpr std::uint8_t SCSI_IOCTL_DATA_UNSPECIFIED = 2;

struct OSVERSIONINFOA {
  // The caller sets this to the record's size, 148, before the call; the system uses it to tell
  // which form of the record it was given.
  std::uint32_t dwOSVersionInfoSize;
  std::uint32_t dwMajorVersion;
  std::uint32_t dwMinorVersion;
  std::uint32_t dwBuildNumber;
  std::uint32_t dwPlatformId;
  char szCSDVersion[128];
};
// Five 4-byte numbers and 128 characters: 20 + 128 = 148, with no padding.
static_assert(sizeof(OSVERSIONINFOA) == 148);

// SCSI_PASS_THROUGH_DIRECT in the system's layout for the pointer width we are built for.
struct SCSI_PASS_THROUGH_DIRECT {
  // The size of this record alone, without the filler and sense area that follow it in
  // PassThroughRequest.
  std::uint16_t Length;
  std::uint8_t ScsiStatus;
  std::uint8_t PathId;
  std::uint8_t TargetId;
  std::uint8_t Lun;
  std::uint8_t CdbLength;
  // Room for sense data on the way in; PassThroughRequest offers 32 bytes.
  std::uint8_t SenseInfoLength;
  std::uint8_t DataIn;
  // Starts at offset 12: DataIn sits at 8, and three padding bytes align this field.
  std::uint32_t DataTransferLength;
  // In seconds, whereas SG_IO counts milliseconds.
  std::uint32_t TimeOutValue;
  // At offset 20 with 4-byte pointers. With 8-byte pointers four bytes of padding move it to 24,
  // and everything after it moves too.
  void* DataBuffer;
  // Counted from the start of the request block, not from this field; kPassThroughSenseOffset is
  // the value that fits PassThroughRequest.
  std::uint32_t SenseInfoOffset;
  std::uint8_t Cdb[16];
};

// The request block handed to DeviceIoControl: the record, a filler and the sense area.
struct PassThroughRequest {
  SCSI_PASS_THROUGH_DIRECT spt;
  std::uint32_t Filler;
  std::uint8_t SenseBuffer[32];
};

// Taken from the compiler because it differs by build: 44 + 4 = 48 with 4-byte pointers, 56 + 4 =
// 60 with 8-byte ones.
inline constexpr std::uint32_t kPassThroughSenseOffset = offsetof(PassThroughRequest, SenseBuffer);

// The 32-bit layout is the one the drive session was written for; hold it to the byte.
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT) == 44);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, ScsiStatus) == 2);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, PathId) == 3);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, TargetId) == 4);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, Lun) == 5);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, CdbLength) == 6);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoLength) == 7);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataIn) == 8);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataTransferLength) == 12);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, TimeOutValue) == 16);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer) == 20);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoOffset) == 24);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb) == 28);
static_assert(offsetof(PassThroughRequest, Filler) == 44);
static_assert(kPassThroughSenseOffset == 48);
static_assert(sizeof(PassThroughRequest) == 80);
#else
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer) == 24);
// Cdb starts at 36 and ends at 52; the size is rounded up to 56 so that DataBuffer stays aligned
// to 8 in an array.
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT) == 56);
static_assert(kPassThroughSenseOffset == 60);
#endif

struct SCSI_ADDRESS {
  std::uint32_t Length;
  std::uint8_t PortNumber;
  std::uint8_t PathId;
  std::uint8_t TargetId;
  // One byte, while the lun that ParseAddressLink reads from sysfs has 64 bits: a number above 255
  // does not fit.
  std::uint8_t Lun;
};
static_assert(sizeof(SCSI_ADDRESS) == 8);

// Storage properties: the bus a device sits on (STORAGE_DEVICE_DESCRIPTOR's BusType).
inline constexpr std::uint32_t IOCTL_STORAGE_QUERY_PROPERTY = 0x2D1400;
inline constexpr std::uint32_t StorageDeviceProperty = 0;
inline constexpr std::uint32_t PropertyStandardQuery = 0;
inline constexpr std::uint32_t BusTypeUnknown = 0;
inline constexpr std::uint32_t BusTypeScsi = 1;
inline constexpr std::uint32_t BusTypeAtapi = 2;
inline constexpr std::uint32_t BusTypeAta = 3;
inline constexpr std::uint32_t BusType1394 = 4;
inline constexpr std::uint32_t BusTypeUsb = 7;
// StorageBusOf does not return this one: on Linux a drive on a libata port is reported as
// BusTypeAtapi, SATA or not.
inline constexpr std::uint32_t BusTypeSata = 11;

struct STORAGE_PROPERTY_QUERY {
  std::uint32_t PropertyId;
  std::uint32_t QueryType;
  // The start of data of varying length. The one byte declared makes 9, which alignment rounds up
  // to 12.
  std::uint8_t AdditionalParameters[1];
};
static_assert(sizeof(STORAGE_PROPERTY_QUERY) == 12);

struct STORAGE_DEVICE_DESCRIPTOR {
  std::uint32_t Version;
  std::uint32_t Size;
  std::uint8_t DeviceType;
  std::uint8_t DeviceTypeModifier;
  std::uint8_t RemovableMedia;
  std::uint8_t CommandQueueing;
  std::uint32_t VendorIdOffset;
  // Like the other Offset fields, a distance in bytes from the start of the descriptor to a
  // string; 0 means that there is none.
  std::uint32_t ProductIdOffset;
  std::uint32_t ProductRevisionOffset;
  std::uint32_t SerialNumberOffset;
  std::uint32_t BusType;
  std::uint32_t RawPropertiesLength;
  // Starts at 36, though sizeof is 40 because of padding, so the data that follow must be located
  // by this field and not by the record's size.
  std::uint8_t RawDeviceProperties[1];
};
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) == 28);
static_assert(sizeof(STORAGE_DEVICE_DESCRIPTOR) == 40);

// ASPI for Win32.
inline constexpr std::uint8_t SC_HA_INQUIRY = 0x00;
inline constexpr std::uint8_t SC_GET_DEV_TYPE = 0x01;
inline constexpr std::uint8_t SC_EXEC_SCSI_CMD = 0x02;
// The status while a command is still running; as it is 0, a waiting caller can simply look for a
// value other than this one.
inline constexpr std::uint8_t SS_PENDING = 0x00;
inline constexpr std::uint8_t SS_COMP = 0x01;
inline constexpr std::uint8_t SS_ABORTED = 0x02;
inline constexpr std::uint8_t SS_ERR = 0x04;
inline constexpr std::uint8_t SS_INVALID_HA = 0x81;
inline constexpr std::uint8_t SS_NO_DEVICE = 0x82;
inline constexpr std::uint8_t SS_FAILED_INIT = 0xE4;
inline constexpr std::uint8_t SS_NO_ADAPTERS = 0xE8;
inline constexpr std::uint8_t SRB_DIR_IN = 0x08;
inline constexpr std::uint8_t SRB_DIR_OUT = 0x10;
// A flag to be combined with a direction: a read that signals an event has 0x08 | 0x40 = 0x48.
inline constexpr std::uint8_t SRB_EVENT_NOTIFY = 0x40;
// The same number as DRIVE_CDROM but from another list: this one is compared with SRB_DeviceType,
// the other with the answer of GetDriveTypeA.
inline constexpr std::uint8_t DTYPE_CDROM = 0x05;
inline constexpr std::uint8_t SENSE_LEN = 14;

using GetASPI32SupportInfoFn = std::uint32_t (*)();
using SendASPI32CommandFn = std::uint32_t (*)(void* srb);

#pragma pack(push, 1)
// The three SRB records share their first eight bytes, so the command, status, adapter and flags
// lie at the same offsets whichever one is sent. Packing to one byte keeps the compiler from
// adding any padding.
struct SRB_HAInquiry {
  std::uint8_t SRB_Cmd;
  std::uint8_t SRB_Status;
  std::uint8_t SRB_HaId;
  std::uint8_t SRB_Flags;
  std::uint32_t SRB_Hdr_Rsvd;
  std::uint8_t HA_Count;
  std::uint8_t HA_SCSI_ID;
  std::uint8_t HA_ManagerId[16];
  std::uint8_t HA_Identifier[16];
  std::uint8_t HA_Unique[16];
  std::uint16_t HA_Rsvd1;
};

// Asks what kind of device answers at one adapter, target and lun; the answer comes back in
// SRB_DeviceType.
struct SRB_GDEVBlock {
  std::uint8_t SRB_Cmd;
  std::uint8_t SRB_Status;
  std::uint8_t SRB_HaId;
  std::uint8_t SRB_Flags;
  std::uint32_t SRB_Hdr_Rsvd;
  std::uint8_t SRB_Target;
  std::uint8_t SRB_Lun;
  std::uint8_t SRB_DeviceType;
  std::uint8_t SRB_Rsvd1;
};

struct SRB_ExecSCSICmd {
  std::uint8_t SRB_Cmd;
  std::uint8_t SRB_Status;
  std::uint8_t SRB_HaId;
  std::uint8_t SRB_Flags;
  std::uint32_t SRB_Hdr_Rsvd;
  std::uint8_t SRB_Target;
  std::uint8_t SRB_Lun;
  std::uint16_t SRB_Rsvd1;
  std::uint32_t SRB_BufLen;
  // The caller's buffer must stay valid until SRB_Status leaves SS_PENDING, and so must this
  // record, as the command may finish after the sending call has returned.
  std::uint8_t* SRB_BufPointer;
  std::uint8_t SRB_SenseLen;
  std::uint8_t SRB_CDBLen;
  std::uint8_t SRB_HaStat;
  std::uint8_t SRB_TargStat;
  // With SRB_EVENT_NOTIFY set this holds the handle of the event to signal. With 8-byte pointers
  // it lies at offset 28, which only the packing allows.
  HANDLE SRB_PostProc;
  std::uint8_t SRB_Rsvd2[20];
  std::uint8_t CDBByte[16];
  // 14 + 2 = 16 bytes, which end the record at 80 with 4-byte pointers.
  std::uint8_t SenseArea[SENSE_LEN + 2];
};
#pragma pack(pop)

static_assert(sizeof(SRB_HAInquiry) == 60);
static_assert(sizeof(SRB_GDEVBlock) == 12);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_BufLen) == 12);
// The last offset that both pointer widths share; the pointer itself moves whatever follows it, so
// those offsets are checked for the 32-bit build alone.
static_assert(offsetof(SRB_ExecSCSICmd, SRB_BufPointer) == 16);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(SRB_ExecSCSICmd, SRB_SenseLen) == 20);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_PostProc) == 24);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_Rsvd2) == 28);
static_assert(offsetof(SRB_ExecSCSICmd, CDBByte) == 48);
static_assert(offsetof(SRB_ExecSCSICmd, SenseArea) == 64);
static_assert(sizeof(SRB_ExecSCSICmd) == 80);
#endif

}  // namespace zelta

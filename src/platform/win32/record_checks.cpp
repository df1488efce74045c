// Our records beside the system's own definitions: same size, same offsets, at the pointer width of
// this build (on 64-bit Windows the pass-through record is wider than the 32-bit one the drive
// session was written for). Checked while compiling; nothing here runs.

#include <cstddef>
#include <cstdint>

#include "platform/records.h"

namespace zelta::windows_os::layout {
using Spt = zelta::SCSI_PASS_THROUGH_DIRECT;
using Address = zelta::SCSI_ADDRESS;
// Taken before windows.h comes in, because its macros would replace names such as
// IOCTL_STORAGE_QUERY_PROPERTY even behind a zelta:: prefix.
constexpr std::size_t kSptSize = sizeof(Spt);
// The position in this list is the index the assertions below use, so a field added or moved here
// must be added or moved there too. The pointer decides the later offsets: DataBuffer sits at 20
// in a 32-bit build and at 24 in a 64-bit one, which moves Cdb from 28 to 36.
constexpr std::size_t kSpt[] = {offsetof(Spt, Length),
                                offsetof(Spt, ScsiStatus),
                                offsetof(Spt, PathId),
                                offsetof(Spt, TargetId),
                                offsetof(Spt, Lun),
                                offsetof(Spt, CdbLength),
                                offsetof(Spt, SenseInfoLength),
                                offsetof(Spt, DataIn),
                                offsetof(Spt, DataTransferLength),
                                offsetof(Spt, TimeOutValue),
                                offsetof(Spt, DataBuffer),
                                offsetof(Spt, SenseInfoOffset),
                                offsetof(Spt, Cdb)};
constexpr std::size_t kAddressSize = sizeof(Address);
// The length takes four bytes and the four address bytes follow, at offsets 4 to 7.
constexpr std::size_t kAddress[] = {offsetof(Address, Length), offsetof(Address, PortNumber),
                                    offsetof(Address, PathId), offsetof(Address, TargetId),
                                    offsetof(Address, Lun)};
using Storage = zelta::STORAGE_DEVICE_DESCRIPTOR;
constexpr std::size_t kStorageSize = sizeof(Storage);
// Of the descriptor's fields only this offset is compared; the others are covered by the total
// size alone.
constexpr std::size_t kStorageBusType = offsetof(Storage, BusType);
constexpr std::size_t kQuerySize = sizeof(zelta::STORAGE_PROPERTY_QUERY);
constexpr std::uint32_t kQueryIoctl = zelta::IOCTL_STORAGE_QUERY_PROPERTY;
constexpr std::uint32_t kBusUsb = zelta::BusTypeUsb;
constexpr std::uint32_t kBusAtapi = zelta::BusTypeAtapi;
}  // namespace zelta::windows_os::layout

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// clang-format off
#include <windows.h>
#include <ntddscsi.h>  // needs windows.h first
#include <winioctl.h>
// clang-format on

namespace {
using Spt = ::SCSI_PASS_THROUGH_DIRECT;
using Address = ::SCSI_ADDRESS;
namespace ours = zelta::windows_os::layout;

// The size is compared as well as the offsets, since padding after the last field shows in no
// offset: in a 64-bit build Cdb ends at 52 but the record takes 56 bytes.
static_assert(ours::kSptSize == sizeof(Spt));
static_assert(ours::kSpt[0] == offsetof(Spt, Length));
static_assert(ours::kSpt[1] == offsetof(Spt, ScsiStatus));
static_assert(ours::kSpt[2] == offsetof(Spt, PathId));
static_assert(ours::kSpt[3] == offsetof(Spt, TargetId));
static_assert(ours::kSpt[4] == offsetof(Spt, Lun));
static_assert(ours::kSpt[5] == offsetof(Spt, CdbLength));
static_assert(ours::kSpt[6] == offsetof(Spt, SenseInfoLength));
static_assert(ours::kSpt[7] == offsetof(Spt, DataIn));
static_assert(ours::kSpt[8] == offsetof(Spt, DataTransferLength));
static_assert(ours::kSpt[9] == offsetof(Spt, TimeOutValue));
// The first offset after the pointer's alignment gap, so a wrong packing or pointer width shows
// from the next line on.
static_assert(ours::kSpt[10] == offsetof(Spt, DataBuffer));
static_assert(ours::kSpt[11] == offsetof(Spt, SenseInfoOffset));
static_assert(ours::kSpt[12] == offsetof(Spt, Cdb));
static_assert(ours::kAddressSize == sizeof(Address));
static_assert(ours::kAddress[0] == offsetof(Address, Length));
static_assert(ours::kAddress[1] == offsetof(Address, PortNumber));
static_assert(ours::kAddress[2] == offsetof(Address, PathId));
static_assert(ours::kAddress[3] == offsetof(Address, TargetId));
static_assert(ours::kAddress[4] == offsetof(Address, Lun));
static_assert(ours::kStorageSize == sizeof(::STORAGE_DEVICE_DESCRIPTOR));
static_assert(ours::kStorageBusType == offsetof(::STORAGE_DEVICE_DESCRIPTOR, BusType));
static_assert(ours::kQuerySize == sizeof(::STORAGE_PROPERTY_QUERY));
static_assert(ours::kQueryIoctl == IOCTL_STORAGE_QUERY_PROPERTY);
// The system's bus types are enumerators, not macros, so the global scope can be named here; both
// sides are compared as plain numbers.
static_assert(ours::kBusUsb == ::BusTypeUsb && ours::kBusAtapi == ::BusTypeAtapi);
}  // namespace

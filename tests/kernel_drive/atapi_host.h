#pragma once
// What the kernel's paths to an ATAPI drive make of it for the SCSI layer above. libata, and the
// USB and FireWire bridges, have the midlayer speak to an ATAPI device in the 10-byte mode
// commands only (use_10_for_ms), and libata reports the zero SCSI version of its INQUIRY data as
// SPC-3 (atapi_fixup_inquiry). The loopback fabric has no such setting, and the kernel no longer
// takes one from its device list, so this host answers the 6-byte mode commands through their
// 10-byte forms instead, and fixes the version as libata does: sr then meets the simulated ATAPI
// firmware as it meets a real ATAPI drive. The firmware itself stays ATAPI and knows no 6-byte
// mode commands. What differs from libata: a program's own MODE SENSE(6) is answered too, where
// behind libata it reaches the drive and an ATAPI drive refuses it.

#include <functional>

#include "platform/sim/virtual_drive.h"

namespace zelta::kernel_drive {

using DeviceCommand = std::function<sim::DriveAnswer(sim::DriveRequest&)>;

// Carries one command from the SCSI side to the device: MODE SENSE(6) and MODE SELECT(6) through
// their 10-byte forms, headers converted both ways; a successful standard INQUIRY with the
// version libata reports; every other command as it is.
sim::DriveAnswer SendAsAtapiHost(const DeviceCommand& device, sim::DriveRequest& request);

}  // namespace zelta::kernel_drive

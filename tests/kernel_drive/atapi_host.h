#pragma once
// What the kernel's paths to an ATAPI drive make of it for the SCSI layer above. libata, and the
// USB and FireWire bridges, speak to an ATAPI device in the 10-byte mode commands only (the
// midlayer's use_10_for_ms) and report the zero SCSI version of its INQUIRY data as SPC-3
// (libata's atapi_fixup_inquiry). A host that serves the simulated ATAPI firmware to a SCSI layer
// does the same, so that sr and user programs meet it as they meet a real ATAPI drive; the
// firmware itself stays ATAPI and knows no 6-byte mode commands.

#include <functional>

#include "platform/sim/virtual_drive.h"

namespace zelta::kernel_drive {

using DeviceCommand = std::function<sim::DriveAnswer(sim::DriveRequest&)>;

// Carries one command from the SCSI side to the device: MODE SENSE(6) and MODE SELECT(6) through
// their 10-byte forms, headers converted both ways; a successful standard INQUIRY with the
// version libata reports; every other command as it is.
sim::DriveAnswer SendAsAtapiHost(const DeviceCommand& device, sim::DriveRequest& request);

}  // namespace zelta::kernel_drive

#pragma once
// One USB/IP connection from the device's side: reads the host controller's CMD_SUBMIT and
// CMD_UNLINK from a stream socket, checks each before the device sees it, hands the transfers to
// the device and writes its RET_SUBMIT and RET_UNLINK back. Runs on the calling thread until the
// host closes the connection, the device unplugs itself, the input is not USB/IP, or the caller
// asks it to stop.

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "usb_storage_device.h"
#include "usbip_wire.h"

namespace zelta::kernel_drive {

class UsbipConnection {
 public:
  enum class Ended { HostClosed, Unplugged, Malformed, Stopped, Failed };

  // fd: the server's end, not owned. devid: what the device was attached with.
  UsbipConnection(int fd, UsbStorageDevice& device, std::uint32_t devid,
                  std::function<void(const std::string&)> log);
  // stop is asked between messages and at least every `pollMs`.
  Ended Run(const std::function<bool()>& stop, int pollMs = 200);
  // What ended it, for the log.
  const std::string& Why() const { return why_; }

  // One message from the host, read whole (the data of an OUT transfer in `out`): checked, then
  // handed to the device, what completes appended to `done`. False when it is not one this device
  // takes (Why says why): the connection must end.
  bool Take(const usbip::Header& header, std::vector<std::uint8_t> out, std::vector<UrbDone>* done);
  // The completions about to go back: their submissions are no longer pending.
  void GivenBack(const std::vector<UrbDone>& done);

 private:
  bool Acceptable(const usbip::Header& header);
  bool ReadExactly(void* buffer, std::size_t n);
  bool Send(const std::vector<UrbDone>& done);
  Ended Fail(Ended how, std::string why);

  int fd_;
  UsbStorageDevice& device_;
  std::uint32_t devid_;
  std::function<void(const std::string&)> log_;
  std::set<std::uint32_t> pending_;  // seqnums submitted and not given back
  std::string why_;
};

}  // namespace zelta::kernel_drive

// Commands the kernel refuses to a process without CAP_SYS_RAWIO go through the command helper; a
// process with the capability, or a build without a helper, keeps the kernel's answer.

#include "platform/linux/linux_platform.h"

namespace zelta::linux_os {

PassThroughResult LinuxPlatform::PassThrough(const OpenDevice& device, const void* inBuffer,
                                             std::uint32_t inBufferSize, void* outBuffer,
                                             std::uint32_t outBufferSize,
                                             std::uint32_t* bytesReturned,
                                             std::uint32_t* lastError) {
  ClearHelperNote();
  const PassThroughResult result =
      SgPassThrough(kernel_, device.fd, inBuffer, inBufferSize, outBuffer, outBufferSize,
                    bytesReturned, lastError);
  if (result != PassThroughResult::Refused || helperPath_.empty()) return result;
  if (holdsRawio_ ? holdsRawio_() : ProcessHoldsRawio()) return result;

  RawioClient* helper = nullptr;
  {
    std::lock_guard lock(helperMutex_);
    std::unique_ptr<RawioClient>& own = helpers_[device.name];
    if (!own) own = std::make_unique<RawioClient>(helperPath_);
    helper = own.get();
  }
  HelperKernel through(*helper, devRoot_ + "/" + device.name);
  return SgPassThrough(through, device.fd, inBuffer, inBufferSize, outBuffer, outBufferSize,
                       bytesReturned, lastError);
}

std::string LinuxPlatform::HelperRefusalAdvice() const {
  std::lock_guard lock(helperMutex_);
  // Every drive's helper is the same program, so the first one with something to say speaks for
  // all of them.
  for (const auto& [name, helper] : helpers_) {
    std::string advice =
        HelperAdvice(helper->State(), helper->Problem(), helper->Path(), helperGroup_);
    if (!advice.empty()) return advice;
  }
  return {};
}

std::string LinuxPlatform::TakeCommandNote() {
  return TakeHelperNote();
}

}  // namespace zelta::linux_os

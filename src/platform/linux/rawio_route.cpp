// Commands the kernel refuses to a process without CAP_SYS_RAWIO go through the command helper; a
// process with the capability, or a build without a helper, keeps the kernel's answer.

#include "platform/linux/linux_platform.h"

namespace zelta::linux_os {

PassThroughResult LinuxPlatform::PassThrough(const OpenDevice& device, const void* inBuffer,
                                             std::uint32_t inBufferSize, void* outBuffer,
                                             std::uint32_t outBufferSize,
                                             std::uint32_t* bytesReturned) {
  ClearHelperNote();
  const PassThroughResult result = SgPassThrough(kernel_, device.fd, inBuffer, inBufferSize,
                                                 outBuffer, outBufferSize, bytesReturned);
  if (result != PassThroughResult::Refused || helperPath_.empty()) return result;
  if (holdsRawio_ ? holdsRawio_() : ProcessHoldsRawio()) return result;

  RawioClient* helper = nullptr;
  {
    std::lock_guard lock(helperMutex_);
    if (!helper_) helper_ = std::make_unique<RawioClient>(helperPath_);
    helper = helper_.get();
  }
  HelperKernel through(*helper, devRoot_ + "/" + device.name);
  return SgPassThrough(through, device.fd, inBuffer, inBufferSize, outBuffer, outBufferSize,
                       bytesReturned);
}

std::string LinuxPlatform::HelperRefusalAdvice() {
  std::lock_guard lock(helperMutex_);
  if (!helper_) return {};
  return HelperAdvice(helper_->State(), helper_->Problem(), helper_->Path(), helperGroup_);
}

std::string LinuxPlatform::TakeCommandNote() {
  return TakeHelperNote();
}

}  // namespace zelta::linux_os

// The watch every backend has unless it knows better: the CD-ROM drive letters, looked at again
// and again. Windows delivers device notifications only to a window or a service, which
// zelta-cli has not, and every family lists its letters, so the letters serve there.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zelta {

namespace {

constexpr std::uint32_t kPollMs = 500;

// The CD-ROM roots, one after the other.
std::string CdromRoots(Platform& os) {
  const std::uint32_t size = os.GetLogicalDriveStringsA(0, nullptr);
  if (size == 0) return {};
  std::vector<char> list(size + 1, '\0');
  if (os.GetLogicalDriveStringsA(size, list.data()) == 0) return {};
  std::string roots;
  for (std::size_t at = 0; at < size && list[at] != '\0';) {
    const char* root = list.data() + at;
    const void* end = std::memchr(root, '\0', size - at);
    if (end == nullptr) break;
    const auto length = static_cast<std::size_t>(static_cast<const char*>(end) - root);
    if (os.GetDriveTypeA(root) == DRIVE_CDROM) roots.append(root, length).push_back('|');
    at += length + 1;
  }
  return roots;
}

class LetterWatch : public DriveWatch {
 public:
  explicit LetterWatch(Platform& os) : os_(os), roots_(CdromRoots(os)) {}

  Change Wait(std::uint32_t milliseconds) override {
    for (std::uint32_t waited = 0;;) {
      const std::uint32_t step = std::min(kPollMs, milliseconds - waited);
      if (step > 0) os_.Sleep(step);
      waited += step;
      std::string roots = CdromRoots(os_);
      if (roots != roots_) {
        roots_ = std::move(roots);
        return Change::Changed;
      }
      if (waited >= milliseconds) return Change::Quiet;
    }
  }

 private:
  Platform& os_;
  std::string roots_;
};

}  // namespace

std::unique_ptr<DriveWatch> Platform::WatchDrives() {
  return std::make_unique<LetterWatch>(*this);
}

bool Platform::IsDeviceGoneError(std::uint32_t lastError) const {
  return lastError == static_cast<std::uint32_t>(ERROR_DEVICE_NOT_CONNECTED) ||
         lastError == static_cast<std::uint32_t>(ERROR_NO_SUCH_DEVICE) ||
         lastError == static_cast<std::uint32_t>(ERROR_DEV_NOT_EXIST);
}

}  // namespace zelta

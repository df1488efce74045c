#pragma once
// A simulated PC with scriptable drives, and the little helpers the drive tests share.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drive/atapi_device.h"
#include "platform/application.h"
#include "platform/sim/sim_pc.h"
#include "platform/sim/virtual_drive.h"
#include "support/sim_fixture.h"

namespace zelta::testing {

using Cdb = std::array<std::uint8_t, 12>;

// Copies bytes into a data-in request as a drive would, and answers GOOD with that many moved.
inline sim::DriveAnswer Answer(const sim::DriveRequest& request,
                               const std::vector<std::uint8_t>& bytes) {
  const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), request.length));
  if (request.data != nullptr && n != 0) std::memcpy(request.data, bytes.data(), n);
  return sim::DriveAnswer::Good(n);
}

// Standard INQUIRY data naming the drive by its 24-character identification.
inline std::vector<std::uint8_t> InquiryData(const std::string& identification) {
  std::vector<std::uint8_t> data(96, 0);
  data[0] = 0x05;  // CD-ROM device
  data[4] = 91;
  std::memcpy(data.data() + 8, identification.data(),
              std::min<std::size_t>(identification.size(), 24));
  std::memcpy(data.data() + 32, "1.08", 4);
  return data;
}

// A drive that names itself on INQUIRY and answers everything else with GOOD and zero data.
inline sim::ScriptDrive::Handler NamedDrive(const std::string& identification) {
  return [identification](const sim::DriveRequest& request) {
    if (request.cdb[0] == 0x12) return Answer(request, InquiryData(identification));
    return sim::DriveAnswer::Good(request.direction == sim::Direction::None ? 0 : request.length);
  };
}

class DriveTest : public SimTest {
 public:
  enum class Transport { PassThrough, Aspi };

 protected:
  DriveTest() { Application::SetTag(0); }
  ~DriveTest() override { Application::SetTag(0); }

  // A CD-ROM drive behind a drive letter (pass-through) that ASPI sees at port/target/lun.
  std::shared_ptr<sim::ScriptDrive> AddDrive(char letter, std::uint8_t port = 0,
                                             std::uint8_t target = 0, std::uint8_t lun = 0) {
    auto drive = std::make_shared<sim::ScriptDrive>();
    sim::SimDevice device;
    device.letter = letter;
    device.port = port;
    device.target = target;
    device.lun = lun;
    device.drive = drive;
    pc().AddDevice(device);
    return drive;
  }

  // One named drive at port 3, target 1, lun 2, made current on the given transport (ASPI through
  // the application's request on the NT family).
  std::unique_ptr<AtapiDevice> SelectedDrive(Transport transport,
                                             std::shared_ptr<sim::ScriptDrive>* drive) {
    if (transport == Transport::Aspi) {
      pc().SetAspi(sim::AspiState::Present);
      Application::SetTag(0x7FFF);
    }
    *drive = AddDrive('D', 3, 1, 2);
    (*drive)->SetHandler(NamedDrive(kSupportedIdentification));
    auto session = Session();
    EXPECT_TRUE(session->SelectDrive(0));
    EXPECT_EQ(session->AspiMode(), transport == Transport::Aspi);
    return session;
  }

  // The session, built the way the window builds it.
  std::unique_ptr<AtapiDevice> Session(DriveFoundCallback callback = nullptr) {
    return std::make_unique<AtapiDevice>(callback);
  }

  static Cdb CdbOf(const CommandResult& result) { return result.cdb; }
};

}  // namespace zelta::testing

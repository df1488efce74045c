// Discovery that keeps only the drives a caller wants: for drives arriving while others are
// tested. The others receive nothing and are left out, and the table's sixteen places go to the
// wanted ones.

#include <set>
#include <string>

#include "drive_fixture.h"

namespace zelta {
namespace {

using testing::DriveTest;

class ArrivalDiscoveryTest : public DriveTest {
 protected:
  std::shared_ptr<sim::ScriptDrive> Add(char letter, std::uint8_t port, std::uint8_t target) {
    auto drive = std::make_shared<sim::ScriptDrive>();
    drive->SetHandler(testing::NamedDrive(std::string("VENDOR  DRIVE ") + letter));
    sim::SimDevice device;
    device.letter = letter;
    device.port = port;
    device.target = target;
    device.drive = drive;
    pc().AddDevice(device);
    return drive;
  }
};

TEST_F(ArrivalDiscoveryTest, UnwantedDrivesGetNoCommandAndNoPlace) {
  const auto d = Add('D', 1, 0);
  const auto e = Add('E', 0, 1);
  const auto f = Add('F', 0, 0);
  std::vector<std::string> asked;
  AtapiDevice session(nullptr, [&](const DriveInfo& found) {
    asked.push_back(std::string(found.rootPath) + " " + std::to_string(found.adapter) + "-" +
                    std::to_string(found.target));
    return found.rootPath[0] != 'E';
  });

  // Asked about each drive with its root and address, before anything was sent to it.
  EXPECT_EQ(asked, (std::vector<std::string>{"D:\\ 1-0", "E:\\ 0-1", "F:\\ 0-0"}));
  ASSERT_EQ(session.GetDriveCount(), 2);
  EXPECT_EQ(session.GetDriveInfo(0)->rootPath[0], 'F');
  EXPECT_EQ(session.GetDriveInfo(1)->rootPath[0], 'D');
  EXPECT_EQ(std::string(session.GetDriveInfo(1)->identification).rfind("VENDOR  DRIVE D", 0), 0u);
  EXPECT_EQ(session.DrivesPassedOver(), 1);
  EXPECT_EQ(session.DrivesLeftOut(), 0);
  EXPECT_TRUE(e->Received().empty());
  EXPECT_FALSE(d->Received().empty());
  EXPECT_FALSE(f->Received().empty());
}

TEST_F(ArrivalDiscoveryTest, PassedOverDrivesLeaveThePlacesToTheWantedAndKeepAspi) {
  // Twenty drives: the first ten are being tested; ten new ones fit into the table.
  for (int i = 0; i < 20; ++i) {
    Add(static_cast<char>('D' + i), static_cast<std::uint8_t>(i / 8),
        static_cast<std::uint8_t>(i % 8));
  }
  for (const bool aspi : {false, true}) {
    pc().SetAspi(aspi ? sim::AspiState::Present : sim::AspiState::Absent);
    Application::SetTag(aspi ? kAspiApplicationTag : 0);
    std::set<int> seen;
    AtapiDevice session(nullptr, [&](const DriveInfo& found) {
      const int number = found.adapter * 8 + found.target;
      seen.insert(number);
      return number >= 10;
    });
    EXPECT_EQ(seen.size(), 20u) << aspi;
    EXPECT_EQ(session.GetDriveCount(), 10) << aspi;
    EXPECT_EQ(session.DrivesPassedOver(), 10) << aspi;
    EXPECT_EQ(session.DrivesLeftOut(), 0) << aspi;
    // ASPI saw as many drives as there are letters: no fall back to pass-through.
    EXPECT_EQ(session.AspiMode(), aspi);
  }
}

TEST_F(ArrivalDiscoveryTest, MoreWantedDrivesThanPlacesAreLeftOutForTheNextLook) {
  for (int i = 0; i < 20; ++i) {
    Add(static_cast<char>('D' + i), static_cast<std::uint8_t>(i / 8),
        static_cast<std::uint8_t>(i % 8));
  }
  AtapiDevice first(nullptr, [](const DriveInfo&) { return true; });
  EXPECT_EQ(first.GetDriveCount(), 16);
  EXPECT_EQ(first.DrivesLeftOut(), 4);
  std::set<char> taken;
  for (int i = 0; i < 16; ++i) taken.insert(first.GetDriveInfo(i)->rootPath[0]);
  AtapiDevice second(nullptr,
                     [&](const DriveInfo& found) { return taken.count(found.rootPath[0]) == 0; });
  EXPECT_EQ(second.GetDriveCount(), 4);
  EXPECT_EQ(second.DrivesLeftOut(), 0);
}

}  // namespace
}  // namespace zelta

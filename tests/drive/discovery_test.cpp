// Finding the drives: both enumerations, the ASPI fallback, ordering, identification with its
// retries, the discovery callback, the table's bounds, and selecting a drive.

#include <string>

#include "drive_fixture.h"

namespace zelta {
namespace {

using sim::AddressMode;
using sim::AspiState;
using sim::DriveAnswer;
using sim::Family;
using testing::DriveTest;
using Bytes = std::vector<std::uint8_t>;

// Checks how a session finds, orders, names and selects drives on a simulated PC. A test adds
// devices with Add, sets the faults or the ASPI state it needs, and then makes a session, whose
// constructor does the whole discovery; these settings must therefore come first. The results are
// read from the drive table, the handle and command counts, and this list, which RecordFound
// fills. The list is shared by the tests and is emptied by the fixture's constructor.
std::vector<std::string> found;  // what the discovery callback was given, in order

// A plain function with no context argument, which is why the list it fills is a global. The text
// is copied into a string, so the caller's buffer need not outlive the call.
void RecordFound(const char* identification) {
  found.emplace_back(identification);
}

class DiscoveryTest : public DriveTest {
 public:
  struct Address {
    char letter;
    std::uint8_t port, path, target, lun;
  };

 protected:
  DiscoveryTest() { found.clear(); }

  // Without an id the drive is named after its letter, such as "VENDOR  DRIVE D". The returned
  // drive is the one the PC uses, so a test can change its handler or count its commands later.
  // Devices are numbered in the order they are added, which is the index pc().Device() takes.
  std::shared_ptr<sim::ScriptDrive> Add(const Address& a, const std::string& id = "") {
    auto drive = std::make_shared<sim::ScriptDrive>();
    drive->SetHandler(
        testing::NamedDrive(id.empty() ? std::string("VENDOR  DRIVE ") + a.letter : id));
    sim::SimDevice device;
    device.letter = a.letter;
    device.port = a.port;
    device.path = a.path;
    device.target = a.target;
    device.lun = a.lun;
    device.drive = drive;
    pc().AddDevice(device);
    return drive;
  }

  // Gives one character per table entry, in table order. Entries found through ASPI have an empty
  // root path and would add a null character, so this suits pass-through drives.
  static std::string Roots(const AtapiDevice& session) {
    std::string roots;
    for (std::uint32_t i = 0; i < session.GetDriveCount(); ++i) {
      roots += session.GetDriveInfo(i)->rootPath[0];
    }
    return roots;
  }
};

// C is a fixed disk and must not be listed. D is added first but sits on port 1, so E on port 0
// comes first in the table.
TEST_F(DiscoveryTest, PassThroughFindsIdentifiesAndOrdersTheDrives) {
  pc().AddLetter('C', DRIVE_FIXED);
  Add({'D', 1, 0, 0, 0}, "VENDOR-D PRODUCT-D      ");
  Add({'E', 0, 0, 1, 0}, "VENDOR-E PRODUCT-E      ");
  auto session = Session(&RecordFound);

  ASSERT_EQ(session->GetDriveCount(), 2);
  const DriveInfo& first = *session->GetDriveInfo(0);
  EXPECT_STREQ(first.rootPath, "E:\\");
  EXPECT_EQ(first.adapter, 0);
  EXPECT_EQ(first.target, 1);
  EXPECT_EQ(first.viaAspi, 0);
  EXPECT_EQ(first.present, 1);
  // The name is 24 characters: 8 of vendor and 16 of product. The space after VENDOR-E is the
  // ninth character, so it belongs to the product and is kept there, as are the trailing blanks.
  EXPECT_STREQ(first.identification, "VENDOR-E PRODUCT-E      ");
  EXPECT_STREQ(first.vendorId, "VENDOR-E");
  EXPECT_STREQ(first.productId, " PRODUCT-E      ");
  EXPECT_STREQ(first.productRevision, "1.08");
  EXPECT_EQ(first.driveClass, 1);
  EXPECT_STREQ(first.className, "CD-ROM   ");
  EXPECT_STREQ(session->GetDriveInfo(1)->rootPath, "D:\\");
  EXPECT_EQ(session->GetDriveInfo(1)->adapter, 1);
  // The callback hears of E before D, so the names are reported in sorted order, not in letter
  // order.
  EXPECT_EQ(found,
            (std::vector<std::string>{"VENDOR-E PRODUCT-E      ", "VENDOR-D PRODUCT-D      "}));
  // Discovery leaves no drive current and nothing open.
  EXPECT_EQ(session->DeviceHandle(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(session->CurrentAdapter(), -1);
  EXPECT_EQ(pc().OpenHandleCount(), 0u);
  EXPECT_EQ(session->DrivesLeftOut(), 0);
}

struct OrderCase {
  const char* name;
  std::vector<DiscoveryTest::Address> drives;
  const char* order;  // drive letters, table order
};

// Equal keys must keep the order in which they were found: D and F share an address and stay D, F.
// Port 16 must follow port 15. With four bits each for path, target and LUN, for example, port 16
// would give 16 * 4096 = 65536, which a 16-bit key would cut to 0 and sort first. In
// PathOutweighsTargetAndLun, path 1 with target 0 comes after path 0 with target 15 and LUN 7.
const OrderCase kOrders[] = {
    {"EqualKeysKeepTheirOrder", {{'D', 1, 0, 0, 0}, {'E', 0, 0, 1, 0}, {'F', 1, 0, 0, 0}}, "EDF"},
    {"KeyAbove65535", {{'D', 16, 0, 0, 0}, {'E', 15, 0, 1, 0}}, "ED"},
    {"PathOutweighsTargetAndLun", {{'D', 0, 1, 0, 0}, {'E', 0, 0, 15, 7}}, "ED"},
    {"LunLast", {{'D', 0, 0, 2, 1}, {'E', 0, 0, 2, 0}, {'F', 0, 0, 1, 7}}, "FED"},
};

class Ordering : public DiscoveryTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(Ordering, AscendingAddressKey) {
  for (const auto& drive : GetParam().drives) Add(drive);
  auto session = Session();
  EXPECT_EQ(Roots(*session), GetParam().order);
}

INSTANTIATE_TEST_SUITE_P(Table, Ordering, ::testing::ValuesIn(kOrders),
                         [](const auto& info) { return std::string(info.param.name); });

// D and E fail the address query but stay in the list, with adapters 2 and 3, which places them
// behind F on adapter 1. G, whose address comes back with zero length, and H, which cannot be
// opened, are dropped.
TEST_F(DiscoveryTest, AddressFailuresGetMadeUpAdaptersAndUnreachableDrivesAreLeftOut) {
  Add({'D', 0, 0, 0, 0});
  Add({'E', 0, 0, 0, 0});
  Add({'F', 1, 0, 3, 0});
  Add({'G', 0, 0, 0, 0});
  Add({'H', 0, 0, 0, 0});
  pc().Device(0).address = AddressMode::Fails;
  pc().Device(1).address = AddressMode::Fails;
  pc().Device(3).address = AddressMode::ZeroLength;
  pc().Device(4).openable = false;
  auto session = Session();

  EXPECT_EQ(Roots(*session), "FDE");
  const DriveInfo& d = *session->GetDriveInfo(1);
  const DriveInfo& e = *session->GetDriveInfo(2);
  EXPECT_EQ(d.adapter, 2);
  EXPECT_EQ(e.adapter, 3);
  for (const DriveInfo* made : {&d, &e}) {
    EXPECT_EQ(made->path, 0);
    EXPECT_EQ(made->target, 0);
    EXPECT_EQ(made->lun, 0);
  }
  EXPECT_FALSE(session->IsDrivePresent(3));
  EXPECT_EQ(pc().OpenHandleCount(), 0u);
}

TEST_F(DiscoveryTest, AspiFindsCdromDevicesInAddressOrder) {
  pc().SetAspi(AspiState::Present);
  Application::SetTag(0x7FFF);
  Add({'\0', 1, 0, 0, 0});
  Add({'\0', 0, 0, 1, 3});
  Add({'\0', 0, 0, 0, 0});
  pc().Device(2).aspiDeviceType = 0;  // a disk
  auto session = Session(&RecordFound);

  EXPECT_TRUE(session->AspiMode());
  EXPECT_TRUE(session->AspiLoaded());
  ASSERT_EQ(session->GetDriveCount(), 2);
  const DriveInfo& first = *session->GetDriveInfo(0);
  const DriveInfo& second = *session->GetDriveInfo(1);
  EXPECT_EQ(first.adapter, 0);
  EXPECT_EQ(first.target, 1);
  EXPECT_EQ(first.lun, 3);
  EXPECT_EQ(second.adapter, 1);
  EXPECT_EQ(second.target, 0);
  for (const DriveInfo* entry : {&first, &second}) {
    EXPECT_STREQ(entry->rootPath, "");
    EXPECT_EQ(entry->path, 0);
    EXPECT_EQ(entry->viaAspi, 1);
  }
  EXPECT_EQ(found.size(), 2u);
  EXPECT_TRUE(session->SelectDrive(1));
  // An ASPI drive is selected without opening a device handle, and commands still reach it.
  EXPECT_EQ(session->DeviceHandle(), INVALID_HANDLE_VALUE);
  EXPECT_TRUE(session->TestUnitReady());
  EXPECT_TRUE(pc().CommandLog().back().viaAspi);
}

TEST_F(DiscoveryTest, NtFallsBackToPassThroughWhenAspiSeesFewerDrivesThanLetters) {
  pc().SetAspi(AspiState::Present);
  Application::SetTag(0x7FFF);
  Add({'D', 0, 0, 0, 0});
  Add({'E', 1, 0, 0, 0});
  pc().Device(1).aspiVisible = false;
  auto session = Session();

  // ASPI shows one drive where there are two CD-ROM letters, so its result is thrown away, the
  // module is unloaded and both drives are found again through pass-through.
  EXPECT_FALSE(session->AspiMode());
  EXPECT_FALSE(session->AspiLoaded());
  EXPECT_EQ(pc().LoadedModuleCount(), 0);
  ASSERT_EQ(session->GetDriveCount(), 2);
  EXPECT_EQ(Roots(*session), "DE");
  EXPECT_EQ(session->GetDriveInfo(0)->viaAspi, 0);
  EXPECT_EQ(session->GetDriveInfo(1)->viaAspi, 0);
  // Not even an INQUIRY went through ASPI: the choice is made before the drives are sent commands.
  for (const auto& entry : pc().CommandLog()) EXPECT_FALSE(entry.viaAspi);
}

TEST_F(DiscoveryTest, NtKeepsAspiWhenItSeesEveryDrive) {
  pc().SetAspi(AspiState::Present);
  Application::SetTag(0x7FFF);
  Add({'D', 0, 0, 0, 0});
  Add({'E', 1, 0, 0, 0});
  auto session = Session();
  EXPECT_TRUE(session->AspiMode());
  ASSERT_EQ(session->GetDriveCount(), 2);
  EXPECT_EQ(session->GetDriveInfo(0)->viaAspi, 1);
  EXPECT_STREQ(session->GetDriveInfo(0)->rootPath, "");
}

// The letter count cannot be had: ASPI's own count stands.
TEST_F(DiscoveryTest, NtKeepsAspiWhenTheLetterListCannotBeAllocated) {
  pc().SetAspi(AspiState::Present);
  Application::SetTag(0x7FFF);
  Add({'D', 0, 0, 0, 0});
  Add({'E', 1, 0, 0, 0});
  pc().Device(1).aspiVisible = false;
  // Without the letter list there is no count to compare with, so the one drive ASPI sees is
  // accepted although two letters exist.
  pc().SetAllocFails(true);
  auto session = Session();
  EXPECT_TRUE(session->AspiMode());
  EXPECT_EQ(session->GetDriveCount(), 1);
}

TEST_F(DiscoveryTest, PassThroughWithoutLetterListFindsNothing) {
  Add({'D', 0, 0, 0, 0});
  for (int failure = 0; failure < 2; ++failure) {
    // Both switches are set on each pass, so that exactly one of them fails at a time.
    pc().SetHeapFails(failure == 0);
    pc().SetAllocFails(failure == 1);
    auto session = Session();
    EXPECT_EQ(session->GetDriveCount(), 0);
    EXPECT_EQ(session->GetDriveInfo(0), nullptr);
  }
}

TEST_F(DiscoveryTest, NinexKeepsTheAspiDrivesItFoundWithoutFallback) {
  pc().SetFamily(Family::Win9x);
  pc().SetAspi(AspiState::Present);
  Add({'D', 0, 0, 0, 0});
  Add({'E', 1, 0, 0, 0});
  Add({'F', 2, 0, 0, 0});
  // The failure at adapter 1 ends the walk, so adapter 2 is not reached either. One drive is kept
  // out of three, since Windows 9x has no pass-through to fall back on here.
  pc().SetAspiInquiryFailsFrom(1);  // the walk stops at the second adapter
  auto session = Session();
  EXPECT_TRUE(session->AspiMode());
  EXPECT_TRUE(session->AspiLoaded());
  ASSERT_EQ(session->GetDriveCount(), 1);
  EXPECT_EQ(session->GetDriveInfo(0)->adapter, 0);
  EXPECT_EQ(session->GetDriveInfo(0)->viaAspi, 1);
}

TEST_F(DiscoveryTest, NinexWithoutAspiHasNoDrives) {
  pc().SetFamily(Family::Win9x);
  Add({'D', 0, 0, 0, 0});
  auto session = Session();
  EXPECT_TRUE(session->AspiMode());
  EXPECT_EQ(session->GetDriveCount(), 0);
}

struct UnnamedCase {
  const char* name;
  sim::ScriptDrive::Handler inquiry;
};

const UnnamedCase kUnnamed[] = {
    {"BlankVendorAndProduct",
     [](const sim::DriveRequest& r) {
       return testing::Answer(r, testing::InquiryData(std::string(24, '\0')));
     }},
    {"InquiryFailing", [](const sim::DriveRequest&) { return DriveAnswer::Check(4, 0x44); }},
};

class Unnamed : public DiscoveryTest, public ::testing::WithParamInterface<UnnamedCase> {};

TEST_P(Unnamed, DriveGetsTenInquiriesAndStaysUnidentified) {
  auto drive = Add({'D', 0, 0, 0, 0});
  // The case's handler answers INQUIRY alone. Other commands get GOOD, so the drive is still
  // classified although it has no name.
  drive->SetHandler([inquiry = GetParam().inquiry](const sim::DriveRequest& r) {
    return r.cdb[0] == 0x12 ? inquiry(r) : DriveAnswer::Good();
  });
  auto session = Session(&RecordFound);
  ASSERT_EQ(session->GetDriveCount(), 1);
  const DriveInfo& entry = *session->GetDriveInfo(0);
  EXPECT_EQ(drive->CountOpcode(0x12), 10u);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(entry.present, 1);
  EXPECT_STREQ(entry.identification, "");
  EXPECT_STREQ(entry.vendorId, "");
  EXPECT_STREQ(entry.className, "CD-ROM   ");  // classified all the same
}

INSTANTIATE_TEST_SUITE_P(Table, Unnamed, ::testing::ValuesIn(kUnnamed),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiscoveryTest, EachDriveGetsItsOwnTenAttempts) {
  const std::string name = "FIRST   DRIVE           ";
  auto first = Add({'D', 0, 0, 0, 0});
  auto second = Add({'E', 0, 0, 1, 0});
  auto third = Add({'F', 0, 0, 2, 0});
  // The first drive fails three times and is named on its fourth INQUIRY. The other two must still
  // get ten attempts each, which a retry counter shared between drives would not give them.
  int failuresLeft = 3;
  first->SetHandler([&failuresLeft, named = testing::NamedDrive(name)](const sim::DriveRequest& r) {
    if (r.cdb[0] == 0x12 && failuresLeft > 0) {
      --failuresLeft;
      return DriveAnswer::Check(2, 0x04, 0x01);
    }
    return named(r);
  });
  auto refuseInquiry = [](const sim::DriveRequest& r) {
    return r.cdb[0] == 0x12 ? DriveAnswer::Check(5, 0x24) : DriveAnswer::Good();
  };
  second->SetHandler(refuseInquiry);
  third->SetHandler(refuseInquiry);
  auto session = Session(&RecordFound);
  EXPECT_EQ(first->CountOpcode(0x12), 4u);
  EXPECT_EQ(second->CountOpcode(0x12), 10u);
  EXPECT_EQ(third->CountOpcode(0x12), 10u);
  EXPECT_EQ(found, std::vector<std::string>{name});
}

TEST_F(DiscoveryTest, IdentifyReadsWhatItAskedForWhateverTheTransportCounted) {
  auto drive = Add({'D', 0, 0, 0, 0});
  auto session = Session();
  ASSERT_TRUE(session->SelectDrive(0));
  // A bridge that under-reports: all 96 bytes arrived, the transport says 12.
  const Bytes inquiry = testing::InquiryData("KALDOR  CD-RW  KD4411R  ");
  // Answer fills in the data, and its own result is dropped in favour of a count of 12. The vendor
  // name takes bytes 8 to 15 of INQUIRY data, so believing that count would cut "KALDOR" down to
  // "KALD".
  drive->SetHandler([&](const sim::DriveRequest& r) {
    testing::Answer(r, inquiry);
    return DriveAnswer::Good(12);
  });
  EXPECT_TRUE(session->Identify());
  EXPECT_STREQ(session->VendorId(), "KALDOR  ");
  EXPECT_STREQ(session->ProductId(), "CD-RW  KD4411R  ");

  // A drive that really sent the header only: the rest of the buffer was cleared, no name.
  const Bytes header(inquiry.begin(), inquiry.begin() + 8);
  drive->SetHandler([&](const sim::DriveRequest& r) {
    testing::Answer(r, header);
    return DriveAnswer::Good(96);
  });
  EXPECT_FALSE(session->Identify());
  EXPECT_STREQ(session->VendorId(), "");
}

TEST_F(DiscoveryTest, TableBounds) {
  {
    auto empty = Session();
    EXPECT_EQ(empty->GetDriveCount(), 0);
    EXPECT_EQ(empty->GetDriveInfo(0), nullptr);
    EXPECT_FALSE(empty->IsDrivePresent(0));
    EXPECT_FALSE(empty->SelectDrive(0));
  }
  Add({'D', 0, 0, 0, 0});
  auto session = Session();
  EXPECT_NE(session->GetDriveInfo(0), nullptr);
  EXPECT_EQ(session->GetDriveInfo(1), nullptr);
  // Index 1 is past the one drive found, 16 is past the 16 entries the table can hold, and the
  // next value is the largest a 32-bit index can have.
  EXPECT_EQ(session->GetDriveInfo(16), nullptr);
  EXPECT_EQ(session->GetDriveInfo(0xFFFFFFFFu), nullptr);
  EXPECT_FALSE(session->IsDrivePresent(-1));
  EXPECT_FALSE(session->IsDrivePresent(16));
  EXPECT_FALSE(session->IsDrivePresent(1));
}

TEST_F(DiscoveryTest, SelectDriveMakesTheEntryCurrent) {
  Add({'D', 0, 0, 0, 0});
  auto e = Add({'E', 2, 1, 3, 0}, "KALDOR  CD-RW  KD4411R  ");
  auto session = Session();
  ASSERT_TRUE(session->SelectDrive(1));
  EXPECT_EQ(session->CurrentDriveIndex(), 1);
  EXPECT_EQ(session->CurrentAdapter(), 2);
  EXPECT_EQ(session->CurrentPath(), 1);
  EXPECT_EQ(session->CurrentTarget(), 3);
  EXPECT_EQ(session->CurrentLun(), 0);
  EXPECT_NE(session->DeviceHandle(), INVALID_HANDLE_VALUE);
  EXPECT_STREQ(session->VendorId(), "KALDOR  ");
  EXPECT_STREQ(session->ProductId(), "CD-RW  KD4411R  ");
  EXPECT_EQ(session->CurrentClass(), 1);
  EXPECT_EQ(pc().OpenHandleCount(), 1u);
  EXPECT_TRUE(session->TestUnitReady());
  EXPECT_EQ(e->Received().back(), testing::Cdb{});

  ASSERT_TRUE(session->SelectDrive(0));  // the previous drive is closed first
  EXPECT_EQ(pc().OpenHandleCount(), 1u);
}

// A bad index is turned down before the current drive is closed, so its handle stays the same and
// it still takes commands.
TEST_F(DiscoveryTest, SelectDriveOnABadIndexChangesNothing) {
  Add({'D', 0, 0, 0, 0});
  auto session = Session();
  ASSERT_TRUE(session->SelectDrive(0));
  const HANDLE handle = session->DeviceHandle();
  for (std::int16_t bad :
       {std::int16_t{1}, std::int16_t{-1}, std::int16_t{16}, std::int16_t{300}}) {
    EXPECT_FALSE(session->SelectDrive(bad));
    EXPECT_EQ(session->CurrentDriveIndex(), 0);
    EXPECT_EQ(session->DeviceHandle(), handle);
  }
  EXPECT_TRUE(session->TestUnitReady());
}

// Unlike a bad index, a valid entry that fails to open costs the current drive: D has been closed
// by then and nothing replaces it. E is made unopenable after discovery, so that it is in the
// table.
TEST_F(DiscoveryTest, SelectDriveThatWillNotOpenLeavesNoDriveCurrent) {
  Add({'D', 0, 0, 0, 0});
  auto e = Add({'E', 1, 0, 0, 0});
  auto session = Session();
  ASSERT_TRUE(session->SelectDrive(0));
  pc().Device(1).openable = false;
  const std::size_t received = e->Received().size();

  EXPECT_FALSE(session->SelectDrive(1));
  EXPECT_EQ(session->CurrentDriveIndex(), -1);
  EXPECT_EQ(session->CurrentClass(), 0);
  EXPECT_EQ(session->DeviceHandle(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(session->CurrentAdapter(), -1);
  EXPECT_EQ(pc().OpenHandleCount(), 0u);
  EXPECT_FALSE(session->TestUnitReady());
  EXPECT_EQ(e->Received().size(), received);
}

TEST_F(DiscoveryTest, SeventeenthCdromLetterIsLeftOut) {
  // The letters run from D to T on rising ports, so T sorts last and is the one left out.
  for (int i = 0; i < 17; ++i) {
    Add({static_cast<char>('D' + i), static_cast<std::uint8_t>(i), 0, 0, 0});
  }
  auto session = Session(&RecordFound);
  EXPECT_EQ(session->GetDriveCount(), 16);
  EXPECT_EQ(session->DrivesLeftOut(), 1);
  EXPECT_EQ(Roots(*session), "DEFGHIJKLMNOPQRS");
  EXPECT_EQ(found.size(), 16u);
}

TEST_F(DiscoveryTest, SeventeenthAspiDeviceIsLeftOutWithoutFallingBack) {
  pc().SetAspi(AspiState::Present);
  Application::SetTag(0x7FFF);
  for (int i = 0; i < 17; ++i) {
    // The first sixteen devices fill targets 0 to 15 of adapter 0, and the seventeenth goes to
    // adapter 1, target 0. The comparison with the letters has to use the 17 devices ASPI saw; the
    // 16 stored would be fewer than the 17 letters and would cause the fallback.
    Add({static_cast<char>('D' + i), static_cast<std::uint8_t>(i / 16), 0,
         static_cast<std::uint8_t>(i % 16), 0});
  }
  auto session = Session();
  // ASPI saw all 17 letters' drives, so it is kept.
  EXPECT_TRUE(session->AspiMode());
  EXPECT_EQ(session->GetDriveCount(), 16);
  EXPECT_EQ(session->DrivesLeftOut(), 1);
  EXPECT_EQ(session->GetDriveInfo(15)->adapter, 0);
  EXPECT_EQ(session->GetDriveInfo(15)->target, 15);
}

}  // namespace
}  // namespace zelta

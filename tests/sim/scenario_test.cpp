// Scenario files: the built-in default, every shipped file, what each key sets up, and the errors
// a bad file gets.

#include "platform/sim/scenario.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/iso_image.h"
#include "support/pass_through_block.h"

namespace zelta::testing {
namespace {

using sim::ClockMode;
using sim::LoadScenario;
using sim::ParseScenario;
using sim::ScenarioOptions;

// With this clock a test can let a drive's minutes pass without sleeping through them. It also
// lets scenarios with time-out faults load, which ParseScenario refuses on the real clock unless
// the second option is set.
const ScenarioOptions kVirtual{ClockMode::Virtual};

// What one command came to. The defaults double as the answer when the drive cannot be opened, so
// a sense key of 0 means success only together with carried.
struct PassThroughOutcome {
  bool carried = false;
  int senseKey = 0;
  int asc = 0;
  std::vector<std::uint8_t> data;
};

// One command through the PC's pass-through, as the NT transport sends it.
PassThroughOutcome PassThrough(sim::SimPc& pc, char letter, std::vector<std::uint8_t> cdb,
                               std::uint8_t dataIn, std::uint32_t length,
                               std::vector<std::uint8_t> out = {}) {
  // The question mark at index 4 is a placeholder for the letter: with 'E' the path reads \\.\E:
  // once the C++ escapes are resolved.
  char path[] = "\\\\.\\?:";
  path[4] = letter;
  HANDLE handle =
      pc.CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
  PassThroughOutcome outcome;
  if (handle == INVALID_HANDLE_VALUE) return outcome;
  // Sized for the larger of the two so that copying the outgoing bytes cannot overrun the buffer
  // and a transfer of the requested length always has room.
  std::vector<std::uint8_t> buffer(std::max<std::size_t>(length, out.size()), 0);
  std::copy(out.begin(), out.end(), buffer.begin());
  // A command without data gets a null pointer, as an empty vector has no storage worth pointing
  // at.
  PassThroughRequest request =
      testing::PassThroughBlock(cdb, dataIn, length, length == 0 ? nullptr : buffer.data());
  outcome.carried = testing::SendPassThrough(pc, handle, request);
  pc.CloseHandle(handle);
  // In fixed-format sense data the key is the low four bits of byte 2, so the flag bits above it
  // are masked off; byte 12 holds the additional sense code.
  outcome.senseKey = request.SenseBuffer[2] & 0x0F;
  outcome.asc = request.SenseBuffer[12];
  // Data is handed over only for a read that was carried and ended without a sense key. It is cut
  // to the transfer length left in the request, so callers can check how much came back.
  if (outcome.carried && outcome.senseKey == 0 && dataIn == SCSI_IOCTL_DATA_IN) {
    outcome.data.assign(buffer.begin(), buffer.begin() + request.spt.DataTransferLength);
  }
  return outcome;
}

// Joins the vendor field (bytes 8 to 15) and the product field (bytes 16 to 31) of the INQUIRY
// answer. Both are padded with blanks, so the result has 24 characters and expected strings need
// their trailing blanks.
std::string Identification(sim::SimPc& pc, char letter) {
  const auto inquiry = PassThrough(pc, letter, {0x12, 0, 0, 0, 96}, SCSI_IOCTL_DATA_IN, 96);
  // A failed open or a refused command leaves data empty; returning an empty text makes the
  // caller's comparison fail instead of reading past the end.
  if (inquiry.data.size() < 32) return {};
  return std::string(inquiry.data.begin() + 8, inquiry.data.begin() + 32);
}

// A file that cannot be opened reads as an empty string, so callers have to check for that
// themselves.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets ZELTA_SCENARIO_DIR for the life of the object.
class ScenarioDirOverride {
 public:
  // The old value is copied before setenv runs, because the pointer from getenv may not survive a
  // change to the environment.
  explicit ScenarioDirOverride(const std::string& dir) {
    if (const char* old = std::getenv("ZELTA_SCENARIO_DIR")) previous_ = old;
    setenv("ZELTA_SCENARIO_DIR", dir.c_str(), 1);
  }
  // Runs on an early return from a failed ASSERT as well, so later tests in the same process find
  // the environment as it was.
  ~ScenarioDirOverride() {
    if (previous_) {
      setenv("ZELTA_SCENARIO_DIR", previous_->c_str(), 1);
    } else {
      unsetenv("ZELTA_SCENARIO_DIR");
    }
  }

 private:
  // Empty means the variable was not set at all, which the destructor must tell apart from a
  // variable set to an empty text.
  std::optional<std::string> previous_;
};

// Keeps the built-in copy and the file in step: a change to one has to be made in the other.
TEST(DefaultScenario, IsTheShippedDefaultFile) {
  // The name without quotes is a compiled-in folder, so this lookup does not depend on the
  // environment variable of the same name.
  const auto shipped = ReadFile(std::filesystem::path(ZELTA_SCENARIO_DIR) / "default.json");
  ASSERT_FALSE(shipped.empty());
  // Compared as parsed JSON, so spacing and the order of keys may differ between the two.
  EXPECT_EQ(nlohmann::json::parse(shipped), nlohmann::json::parse(sim::DefaultScenarioText()));
}

TEST(DefaultScenario, BuildsTheDescribedPc) {
  std::unique_ptr<sim::SimPc> pc = sim::DefaultScenario();
  ASSERT_TRUE(pc);
  EXPECT_EQ(pc->GetClock(), ClockMode::Real);  // interactive use runs on the real clock
  EXPECT_EQ(pc->GetFamily(), sim::Family::NT);
  EXPECT_EQ(pc->GetAspi(), sim::AspiState::Absent);
  EXPECT_EQ(pc->GetDriveTypeA("C:\\"), DRIVE_FIXED);
  EXPECT_EQ(pc->GetDriveTypeA("D:\\"), DRIVE_CDROM);
  EXPECT_EQ(pc->GetDriveTypeA("E:\\"), DRIVE_CDROM);
  EXPECT_EQ(pc->GetDriveTypeA("F:\\"), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(Identification(*pc, 'E'), "KALDOR  CD-RW  KD4411R  ");
  EXPECT_EQ(Identification(*pc, 'D'), "MERIDAQ DVD-ROM MD-1648 ");

  // Devices are counted from 0 in the order of the scenario's list, so 1 is the second drive,
  // whatever its letter.
  sim::FirmwareDrive* kaldor = sim::FirmwareOf(*pc, 1);
  ASSERT_NE(kaldor, nullptr);
  EXPECT_TRUE(kaldor->HasMedium());
  EXPECT_FALSE(kaldor->TrayOpen());
  const sim::FirmwareConfig config = kaldor->Config();
  // One flag for each of the seven self-tests: all offered here, and below none set to fail.
  EXPECT_EQ(config.offered, (std::array<bool, 7>{true, true, true, true, true, true, true}));
  EXPECT_EQ(config.failing, (std::array<bool, 7>{}));

  // The clock passed in the options wins over the real clock this scenario gets without them.
  EXPECT_EQ(sim::DefaultScenario(kVirtual)->GetClock(), ClockMode::Virtual);
  std::string error;
  EXPECT_TRUE(LoadScenario("", &error));  // no name: the default
}

TEST(ShippedScenarios, EveryFileLoads) {
  const std::vector<std::string> names = sim::ScenarioNames();
  // Looks for a set of names that must be present and does not compare the whole list, so adding a
  // scenario file does not break the test.
  for (const char* expected : {"default", "no-drive", "unsupported-only", "two-supported",
                               "failing-item", "tray-jam", "9x-aspi", "no-feature"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
  }
  // Goes over the names found in the folder, so a newly added file is covered without touching
  // this test. The virtual clock is needed because a file may hold time-out faults.
  for (const std::string& name : names) {
    std::string error;
    EXPECT_TRUE(LoadScenario(name, &error, kVirtual)) << name << ": " << error;
    EXPECT_TRUE(error.empty()) << error;
  }
}

// Plays a fixed sequence on one drive: a refused request, one that works, a result that can be
// read, then a read that fails. The outcomes depend on how often each command has been sent, so an
// extra call to request or result shifts them.
TEST(ShippedScenarios, SelfTestErrorsPlayOutOnTheVirtualClock) {
  std::string error;
  std::unique_ptr<sim::SimPc> pc = LoadScenario("self-test-errors", &error, kVirtual);
  ASSERT_TRUE(pc) << error;
  const std::vector<std::uint8_t> flash{0x00, 0x0A, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  // Byte 8 of the command repeats the 12 bytes that go out with it, so the two have to change
  // together.
  const auto request = [&] {
    return PassThrough(*pc, 'E', {0xE6, 0x02, 0, 0, 0, 0, 0, 0, 12}, SCSI_IOCTL_DATA_OUT, 12,
                       flash);
  };
  const auto result = [&] { return PassThrough(*pc, 'E', {0xE6, 0x03}, SCSI_IOCTL_DATA_IN, 12); };
  // The power-on unit attention goes to a TEST UNIT READY first, as the program's readiness wait
  // sends one.
  EXPECT_EQ(PassThrough(*pc, 'E', {0x00}, SCSI_IOCTL_DATA_UNSPECIFIED, 0).senseKey, 6);

  // The drive itself refuses this one: the call is carried and the reason arrives as sense 4/40. A
  // transport failure would show as carried being false, as the last check of this test expects.
  const auto refused = request();
  EXPECT_TRUE(refused.carried);
  EXPECT_EQ(refused.senseKey, 4);
  EXPECT_EQ(refused.asc, 0x40);

  // Read just before the second request, since it is that command which moves the clock. On the
  // virtual clock the test does not really wait for the minute.
  const double before = pc->Now();
  EXPECT_EQ(request().senseKey, 0);
  EXPECT_GE(pc->Now() - before, 60.0);  // the drive's minute passed on the PC's clock
  // Kept in a variable because a second call would send the command again and meet the failure
  // checked at the end.
  const auto first = result();
  // Stops the test on a short answer, so that reading byte 7 stays within the data.
  ASSERT_EQ(first.data.size(), 12u);
  EXPECT_EQ(first.data[7], 1);
  EXPECT_FALSE(result().carried);
}

// Takes the route of a real ASPI program: load the library, look up the entry point by name, send
// a request block and wait for its event.
TEST(ShippedScenarios, NineXDrivesAnswerThroughAspiFromAnotherThread) {
  std::string error;
  std::unique_ptr<sim::SimPc> pc = LoadScenario("9x-aspi", &error, kVirtual);
  ASSERT_TRUE(pc) << error;
  HMODULE aspi = pc->LoadLibraryA("WNASPI32.DLL");
  ASSERT_NE(aspi, nullptr);
  // The lookup returns an untyped function address. The cast has to name the right signature,
  // because the compiler cannot check it.
  auto send = reinterpret_cast<SendASPI32CommandFn>(pc->GetProcAddress(aspi, "SendASPI32Command"));
  ASSERT_NE(send, nullptr);

  std::array<std::uint8_t, 96> data{};
  // Zeroed first, so command bytes not set below go out as 0 although the length says 12.
  SRB_ExecSCSICmd srb{};
  srb.SRB_Cmd = SC_EXEC_SCSI_CMD;
  srb.SRB_HaId = 1;  // the KALDOR sits at adapter 1, target 0
  // With event notification the SRB_PostProc field holds an event handle, not the address of a
  // callback.
  srb.SRB_Flags = SRB_DIR_IN | SRB_EVENT_NOTIFY;
  srb.SRB_BufLen = static_cast<std::uint32_t>(data.size());
  srb.SRB_BufPointer = data.data();
  srb.SRB_SenseLen = SENSE_LEN;
  srb.SRB_CDBLen = 12;
  // A manual-reset event that starts unsignalled. It has to exist before the request is sent, or a
  // quick completion would have nothing to signal.
  srb.SRB_PostProc = pc->CreateEventA(nullptr, true, false, nullptr);
  srb.CDBByte[0] = 0x12;
  srb.CDBByte[4] = 96;
  send(&srb);
  // The request block and its data buffer live on this stack and belong to the request until it
  // completes, so nothing in them is read before the event arrives. The limit is 10 seconds.
  EXPECT_EQ(pc->WaitForSingleObject(srb.SRB_PostProc, 10000), WAIT_OBJECT_0);
  // The status may be written by the thread that completes the request, hence the atomic read.
  EXPECT_EQ(std::atomic_ref<std::uint8_t>(srb.SRB_Status).load(), SS_COMP);
  EXPECT_EQ(std::string(data.begin() + 8, data.begin() + 32), "KALDOR  CD-RW  KD4411R  ");
  pc->CloseHandle(srb.SRB_PostProc);
  pc->FreeLibrary(aspi);
}

TEST(ScenarioFiles, NamesAndPathsResolve) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zelta-scenarios-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    // Each stream is a temporary that is closed at its semicolon, so both files are complete on
    // disk before anything loads them.
    std::ofstream(dir / "mine.json") << R"({"drives": [{"letter": "Q", "model": "cdrw"}]})";
    std::ofstream(dir / "broken.json") << R"({"drives": [)";
  }
  {
    // Holds for this block. The load after it gives a full path and so does not need the folder
    // setting.
    ScenarioDirOverride override(dir.string());
    EXPECT_EQ(sim::ScenarioDirectory(), dir.string());
    EXPECT_EQ(sim::ScenarioFile("mine"), (dir / "mine.json").string());
    // Names come without their extension and in alphabetical order. The broken file is listed too,
    // since listing does not depend on the contents being valid.
    EXPECT_EQ(sim::ScenarioNames(), (std::vector<std::string>{"broken", "mine"}));

    std::string error;
    std::unique_ptr<sim::SimPc> pc = LoadScenario("mine", &error, kVirtual);
    ASSERT_TRUE(pc) << error;
    EXPECT_EQ(Identification(*pc, 'Q'), "TESSARA CD-RW TR-5232   ");

    EXPECT_TRUE(LoadScenario("mine.json", &error, kVirtual)) << error;  // found in the folder

    // "default" falls back to the built-in one when the folder has none.
    EXPECT_TRUE(LoadScenario("default", &error, kVirtual));

    // The error has to help with a mistyped name: it gives the file that was looked for and the
    // names that would have worked.
    EXPECT_FALSE(LoadScenario("missing", &error));
    EXPECT_NE(error.find("missing.json"), std::string::npos) << error;
    EXPECT_NE(error.find("known scenarios: broken, mine"), std::string::npos) << error;

    EXPECT_FALSE(LoadScenario("broken", &error));
    EXPECT_NE(error.find("broken.json"), std::string::npos) << error;
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;
  }
  std::string error;
  EXPECT_TRUE(LoadScenario((dir / "mine.json").string(), &error, kVirtual)) << error;
  std::filesystem::remove_all(dir);
}

// Gives keys values that differ from the defaults where it can, so a key that is read but not
// passed on shows up as a failed check.
TEST(ScenarioKeys, EveryKeyReachesThePc) {
  std::string error;
  std::unique_ptr<sim::SimPc> pc = ParseScenario(R"({
    "os": "9x", "aspi": "present", "aspiCompletion": "deferred", "aspiAdapters": 3,
    "clock": "virtual", "counter": false,
    "letters": {"c": "fixed", "N": "remote", "R": "cdrom"},
    "registry": {"LOG_PATH": "C:\\logs\\zelta.log"},
    "drives": [
      {"port": 2, "path": 1, "target": 3, "lun": 1, "model": "dvdrom", "address": "zero-length"},
      {"letter": "E", "model": "kd4411r", "vendor": "ACME", "product": "X", "revision": "9",
       "vendorSpecific": "batch 7", "medium": true, "tray": "open", "jammed": "load",
       "offered": [0, 4], "failing": [4], "testSeconds": 2.5, "powerOnSeconds": 0,
       "spinUpSeconds": 4, "openable": false, "aspiVisible": false,
       "faults": [{"opcode": 230, "sub": "0x03", "occurrence": 2, "action": "sense",
                   "sense": ["0x04", "0x40", 129]}]}
    ]})",
                                                 &error);
  ASSERT_TRUE(pc) << error;
  EXPECT_EQ(pc->GetFamily(), sim::Family::Win9x);
  EXPECT_EQ(pc->GetAspi(), sim::AspiState::Present);
  EXPECT_EQ(pc->GetClock(), ClockMode::Virtual);
  std::int64_t frequency = 1;
  // With "counter" false the PC behaves as one without a performance counter, and the call reports
  // failure.
  EXPECT_FALSE(pc->QueryPerformanceFrequency(&frequency));
  // The scenario spells this letter in lower case; it must reach the PC as C.
  EXPECT_EQ(pc->GetDriveTypeA("C:\\"), DRIVE_FIXED);
  EXPECT_EQ(pc->GetDriveTypeA("N:\\"), DRIVE_REMOTE);
  EXPECT_EQ(pc->GetDriveTypeA("R:\\"), DRIVE_CDROM);
  RegistryStore::Value logPath;
  ASSERT_TRUE(pc->Registry().Get("HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELTA", "LOG_PATH", &logPath));
  EXPECT_EQ(logPath.type, REG_SZ);
  // Compares all stored bytes, so the text must be kept without a closing zero byte.
  EXPECT_EQ(std::string(logPath.data.begin(), logPath.data.end()), "C:\\logs\\zelta.log");

  ASSERT_EQ(pc->DeviceCount(), 2);
  const sim::SimDevice& aspiOnly = pc->Device(0);
  // A letter of 0 marks a drive that has none. Such a drive must be visible to ASPI, as otherwise
  // nothing could reach it; the error cases include one that is refused for this.
  EXPECT_EQ(aspiOnly.letter, 0);
  EXPECT_EQ(aspiOnly.port, 2);
  EXPECT_EQ(aspiOnly.path, 1);
  EXPECT_EQ(aspiOnly.target, 3);
  EXPECT_EQ(aspiOnly.lun, 1);
  EXPECT_EQ(aspiOnly.address, sim::AddressMode::ZeroLength);
  EXPECT_TRUE(aspiOnly.aspiVisible);

  const sim::SimDevice& kaldor = pc->Device(1);
  EXPECT_EQ(kaldor.letter, 'E');
  EXPECT_EQ(kaldor.target, 1);  // by default, the drive's place in the list
  EXPECT_FALSE(kaldor.openable);
  EXPECT_FALSE(kaldor.aspiVisible);
  const sim::FirmwareConfig config = sim::FirmwareOf(*pc, 1)->Config();
  // Padding happens when the fields are used, not in the configuration: ACME grows to 8 characters
  // and X to 16, while the revision below is still the bare "9".
  EXPECT_EQ(sim::PadField(config.model.vendor, 8) + sim::PadField(config.model.product, 16),
            "ACME    X               ");
  EXPECT_EQ(config.model.revision, "9");
  EXPECT_EQ(config.model.vendorSpecific, "batch 7");
  EXPECT_TRUE(config.medium);
  EXPECT_TRUE(config.trayOpen);
  // "jammed" names one direction, so "load" must leave ejecting free.
  EXPECT_FALSE(config.ejectJammed);
  EXPECT_TRUE(config.loadJammed);
  // The scenario lists test numbers and the configuration holds flags: [0, 4] sets the first and
  // the fifth of seven.
  EXPECT_EQ(config.offered, (std::array<bool, 7>{true, false, false, false, true, false, false}));
  EXPECT_EQ(config.failing, (std::array<bool, 7>{false, false, false, false, true, false, false}));
  // A single number applies to all seven tests. The other accepted form is a list of exactly
  // seven.
  EXPECT_EQ(config.testSeconds, (std::array<double, 7>{2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5}));
  EXPECT_EQ(config.powerOnSeconds, 0.0);
  EXPECT_EQ(config.spinUpSeconds, 4.0);
  ASSERT_EQ(config.faults.size(), 1u);
  const sim::Fault& fault = config.faults[0];
  // Numbers may be written in decimal or as hexadecimal text: 230 is 0xE6, and in the sense list
  // below 129 becomes 0x81 next to "0x04" and "0x40".
  EXPECT_EQ(fault.opcode, 0xE6);
  EXPECT_EQ(fault.sub, std::optional<std::uint8_t>(0x03));
  EXPECT_EQ(fault.occurrence, 2u);
  EXPECT_EQ(fault.action, sim::FaultAction::Sense);
  EXPECT_EQ(fault.senseKey, 4);
  EXPECT_EQ(fault.asc, 0x40);
  EXPECT_EQ(fault.ascq, 0x81);
}

TEST(ScenarioKeys, TimeoutFaultsNeedTheVirtualClock) {
  const char* text = R"({"clock": "virtual",
    "drives": [{"letter": "E", "faults": [{"opcode": 18, "occurrence": 1, "action": "timeout"}]}]})";
  std::string error;
  // No clock is given in the options, so the one named in the text counts.
  EXPECT_TRUE(ParseScenario(text, &error)) << error;
  // The option overrides the text's "virtual", and the same scenario is now refused.
  EXPECT_FALSE(ParseScenario(text, &error, {ClockMode::Real}));
  EXPECT_NE(error.find("faults[0].action"), std::string::npos) << error;
  // A host that bounds a hang with a time-out of its own (a kernel's SCSI target) takes them on
  // the real clock.
  error.clear();
  auto pc = ParseScenario(text, &error, {ClockMode::Real, true});
  ASSERT_TRUE(pc) << error;
  EXPECT_EQ(pc->GetClock(), ClockMode::Real);
}

TEST(ScenarioErrors, SayWhatAndWhere) {
  // A scenario text and a piece of the error it must produce. The piece starts with the place of
  // the mistake, with list positions counted from 0, as in drives[0].faults[0].sense[0].
  struct Case {
    const char* json;
    const char* message;
  };
  // Some texts are wrong in two ways and so fix the order of the checks: occurrence 0 is reported
  // before the time-out on the real clock, and a disc in a drive without medium before the missing
  // file x.iso. Limits are tried just outside: "TOO LONG!" has 9 characters where 8 fit, and a
  // span from 10 may not follow one that ends at 10. The last text is 12 characters long, so the
  // parser stops at column 13.
  const Case cases[] = {
      {R"([])", "top level: expected an object, got a list"},
      {R"({"colour": 1})", "colour: unknown key"},
      {R"({"os": "xp"})", "os: \"xp\" is not one of nt, 9x"},
      {R"({"os": 9})", "os: expected a text, got a number"},
      {R"({"aspi": "maybe"})", "aspi: \"maybe\" is not one of absent, present, not-ready"},
      {R"({"drives": {}})", "drives: expected a list of drives, got an object"},
      {R"({"drives": [{"model": "kd4412"}]})",
       "drives[0].model: unknown model \"kd4412\"; known models: kd4411r, cdrom"},
      {R"({"drives": [{"letter": "E", "medium": "yes"}]})",
       "drives[0].medium: expected true or false, got a text"},
      {R"({"drives": [{"letter": "E", "speed": 4}]})", "drives[0].speed: unknown key"},
      {R"({"drives": [{"letter": "E", "target": 16}]})",
       "drives[0].target: 16 is out of range 0..15"},
      {R"({"drives": [{"letter": "E", "port": -1}]})", "drives[0].port: -1 is out of range"},
      {R"({"drives": [{"letter": "E", "lun": 1.5}]})",
       "drives[0].lun: expected a whole number, got a number"},
      {R"({"drives": [{"letter": "EF"}]})", "drives[0].letter: \"EF\" is not a drive letter"},
      {R"({"drives": [{"letter": "E"}, {"letter": "e"}]})",
       "drives[1].letter: the letter E is used twice"},
      {R"({"letters": {"E": "fixed"}, "drives": [{"letter": "E"}]})",
       "letters.E: the letter E is used twice"},
      {R"({"letters": {"C": "floppy"}})", "letters.C: \"floppy\" is not one of"},
      {R"({"drives": [{"aspiVisible": false}]})", "drives[0]: a drive without a letter"},
      {R"({"drives": [{"letter": "E", "vendor": "TOO LONG!"}]})",
       "drives[0].vendor: \"TOO LONG!\" is longer than 8 characters"},
      {R"({"drives": [{"letter": "E", "model": "cdrw", "offered": [0]}]})",
       "drives[0].offered: the cdrw has no self-test feature"},
      {R"({"drives": [{"letter": "E", "model": "kd4411r", "selfTest": false, "offered": []}]})",
       "drives[0].offered: \"selfTest\" is false, so the drive offers nothing"},
      {R"({"drives": [{"letter": "E", "faults": [{"opcode": 0, "action": "timeout"}]}]})",
       "drives[0].faults[0].action: a time-out lasts the whole command time-out of 30 hours"},
      {R"({"drives": [{"letter": "E", "model": "kd4411r", "failing": [7]}]})",
       "drives[0].failing[0]: 7 is out of range 0..6"},
      {R"({"drives": [{"letter": "E", "testSeconds": [1, 2]}]})",
       "drives[0].testSeconds: expected one number for every test or a list of seven"},
      {R"({"drives": [{"letter": "E", "testSeconds": -1}]})",
       "drives[0].testSeconds: -1 is out of range"},
      {R"({"drives": [{"letter": "E", "plugged": [5]}]})",
       "drives[0].plugged[0]: expected [from] or [from, until] in seconds, got a number"},
      {R"({"drives": [{"letter": "E", "plugged": []}]})",
       "drives[0].plugged: expected a list of spans such as [[0, 12.5], [30]], got a list"},
      {R"({"drives": [{"letter": "E", "plugged": [[5, 3]]}]})",
       "drives[0].plugged[0]: the drive must be plugged in before it leaves"},
      {R"({"drives": [{"letter": "E", "plugged": [[0, 10], [10]]}]})",
       "drives[0].plugged[1]: spans must follow one another"},
      {R"({"drives": [{"letter": "E", "plugged": [[-1]]}]})",
       "drives[0].plugged[0][0]: -1 is out of range"},
      {R"({"drives": [{"letter": "E", "tray": "ajar"}]})",
       "drives[0].tray: \"ajar\" is not one of open, closed"},
      {R"({"drives": [{"letter": "E", "faults": [{"action": "transport"}]}]})",
       "drives[0].faults[0]: a fault needs an \"opcode\""},
      {R"({"drives": [{"letter": "E", "faults": [{"opcode": "0x1G", "action": "transport"}]}]})",
       "drives[0].faults[0].opcode: \"0x1G\" is not a whole number"},
      {R"({"drives": [{"letter": "E", "faults": [{"opcode": 256, "action": "transport"}]}]})",
       "drives[0].faults[0].opcode: 256 is out of range 0..255"},
      {R"({"drives": [{"letter": "E", "faults": [{"opcode": 18, "action": "explode"}]}]})",
       "drives[0].faults[0].action: \"explode\" is not one of sense, transport, timeout, lie"},
      {R"({"drives": [{"letter": "E", "faults": [{"opcode": 18, "action": "sense"}]}]})",
       "drives[0].faults[0]: the action \"sense\" needs \"sense\""},
      {R"({"drives": [{"letter": "E", "faults": [{"opcode": 18, "action": "sense", "sense": [0, 4, 1]}]}]})",
       "drives[0].faults[0].sense[0]: 0 is out of range 1..15"},
      {R"({"drives": [{"letter": "E", "faults": [{"opcode": 18, "action": "transport", "sense": [2, 4, 1]}]}]})",
       "drives[0].faults[0].sense: only the action \"sense\" takes sense data"},
      {R"({"drives": [{"letter": "E", "faults": [{"opcode": 18, "sub": 2, "action": "transport"}]}]})",
       "drives[0].faults[0].sub: only the vendor command 0xE6 has sub-commands"},
      {R"({"drives": [{"letter": "E", "faults": [{"opcode": 0, "action": "lie"}]}]})",
       "drives[0].faults[0].action: this command returns no length field"},
      {R"({"drives": [{"letter": "E", "faults": [{"opcode": 18, "action": "lie", "field": "descriptor"}]}]})",
       "drives[0].faults[0].action: only GET CONFIGURATION"},
      {R"({"drives": [{"letter": "E", "faults": [{"opcode": 18, "action": "lie", "value": 256}]}]})",
       "drives[0].faults[0].value: 256 is out of range 0..255"},
      {R"({"drives": [{"letter": "E", "faults": [{"opcode": 18, "occurrence": 0, "action": "timeout"}]}]})",
       "drives[0].faults[0].occurrence: 0 is out of range 1.."},
      {R"({"drives": [{"letter": "E", "faults": [{"opcode": 18, "occurrence": "often", "action": "timeout"}]}]})",
       "drives[0].faults[0].occurrence: expected a number from 1 or \"every\", got a text"},
      {R"({"drives": [{"letter": "E", "unitAttention": "never"}]})",
       "drives[0].unitAttention: \"never\" is not one of standard, test-unit-ready"},
      {R"({"drives": [{"letter": "E", "model": "cdrw", "selfTestAttention": true}]})",
       "drives[0].selfTestAttention: the cdrw has no self-test to move its tray"},
      {R"({"drives": [{"letter": "E", "disc": "no-such.iso"}]})",
       "drives[0].disc: \"no-such.iso\" is not a file"},
      {R"({"drives": [{"letter": "E", "medium": false, "disc": "x.iso"}]})",
       "drives[0].disc: a drive without a disc (\"medium\": false) holds no disc image"},
      {R"({"drives": [)", "parse error at line 1, column 13"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseScenario(c.json, &error, {}, "test.json")) << c.json;
    // The search is tied to position 0: the source name must open the message, not merely occur in
    // it.
    EXPECT_EQ(error.rfind("test.json: ", 0), 0u) << error;
    // Matches a part of the message, so an expected text may stop early, as the list of known
    // models does.
    EXPECT_NE(error.find(c.message), std::string::npos)
        << "error: " << error << "\nwanted: " << c.message;
  }
}

TEST(ScenarioKeys, ADiscImageIsFoundBesideTheScenarioFile) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zelta-disc-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The size is in sectors of 2048 bytes, so 20 of them make 40960 bytes.
  ASSERT_TRUE(WriteIsoImage((dir / "disc.iso").string(), 20));
  // The disc is named without a folder, so it can be found only if the name is resolved against
  // the place of bench.json and not the working directory.
  std::ofstream(dir / "bench.json") << R"({"drives": [
    {"letter": "E", "model": "kd4411r", "disc": "disc.iso", "unitAttention": "test-unit-ready",
     "selfTestAttention": true}]})";
  std::string error;
  {
    // In a scope of its own: the image stays open while a drive holds it.
    std::unique_ptr<sim::SimPc> pc = LoadScenario((dir / "bench.json").string(), &error, kVirtual);
    ASSERT_TRUE(pc) << error;
    const sim::FirmwareConfig config = sim::FirmwareOf(*pc, 0)->Config();
    // The file has no "medium" key; naming a disc image has to leave the drive with a disc in it.
    EXPECT_TRUE(config.medium);
    ASSERT_TRUE(config.disc);
    EXPECT_EQ(config.disc->Sectors(), 20u);
    EXPECT_EQ(config.attentionReport, sim::AttentionReport::TestUnitReadyOnly);
    EXPECT_TRUE(config.selfTestAttention);
  }

  // A relative name starts in the folder given; a file there that is not an image is refused
  // with the reason. Without the keys a drive tells a unit attention the standard way.
  EXPECT_FALSE(ParseScenario(R"({"drives": [{"letter": "E", "disc": "bench.json"}]})", &error, {},
                             "test.json", dir.string()));
  EXPECT_NE(error.find("bench.json is not made of whole 2048-byte sectors"), std::string::npos)
      << error;
  // The PC is a temporary that is gone at the end of this statement, so the configuration is
  // copied out of it. The null pointer shows that a caller may do without the error text.
  const sim::FirmwareConfig plain =
      sim::FirmwareOf(*ParseScenario(R"({"drives": [{"letter": "E"}]})", nullptr), 0)->Config();
  EXPECT_EQ(plain.attentionReport, sim::AttentionReport::Standard);
  EXPECT_FALSE(plain.selfTestAttention);
  std::filesystem::remove_all(dir);
}

// Sends ten commands more than the log keeps, so the oldest ten must have dropped out while the
// total still counts them.
TEST(CommandLog, KeepsAWindowOfTheLatestCommands) {
  std::unique_ptr<sim::SimPc> pc = sim::DefaultScenario(kVirtual);
  const std::size_t extra = 10;
  for (std::size_t i = 0; i < sim::SimPc::kCommandLogWindow + extra; ++i) {
    sim::DriveRequest request;
    request.cdb[0] = 0x00;
    // The number is cut to one byte and wraps after 255; the checks below cut their expected
    // values the same way.
    request.cdb[2] = static_cast<std::uint8_t>(i);  // which command it was
    pc->SendToDevice(1, request);
  }
  const std::vector<sim::CommandLogEntry> log = pc->CommandLog();
  ASSERT_EQ(log.size(), sim::SimPc::kCommandLogWindow);
  // Commands 0 to 9 are gone, so the oldest one kept carries 10.
  EXPECT_EQ(log.front().cdb[2], static_cast<std::uint8_t>(extra));
  EXPECT_EQ(log.back().cdb[2],
            static_cast<std::uint8_t>(sim::SimPc::kCommandLogWindow + extra - 1));
  // The total equals exactly what was sent here, so setting up the PC must not send commands of
  // its own.
  EXPECT_EQ(pc->CommandCount(), sim::SimPc::kCommandLogWindow + extra);
  pc->ClearCommandLog();
  EXPECT_TRUE(pc->CommandLog().empty());
}

TEST(ScenarioErrors, AFileOverOneMebibyteIsRefusedUnread) {
  // Valid JSON, only too big: one drive, then blanks.
  std::string text = R"({"drives": [{"letter": "E", "model": "cdrw"}]})";
  // Shows that the text is accepted at its normal size, which leaves the size as the sole reason
  // for the refusal below.
  EXPECT_TRUE(ParseScenario(text, nullptr));
  // Blanks after the closing brace are legal JSON. The limit is 1048576 bytes, so one more gives
  // the 1048577 in the message.
  text.resize(sim::kMaxScenarioBytes + 1, ' ');
  // Begins with a blank because the source name and a colon are put in front of it.
  const std::string expected =
      " 1048577 bytes is more than a scenario may hold (1 MiB); scenario files describe a PC in "
      "a few kilobytes";
  std::string error;
  EXPECT_FALSE(ParseScenario(text, &error, {}, "big.json"));
  EXPECT_EQ(error, "big.json:" + expected);

  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zelta-big-" + std::to_string(getpid()) + ".json");
  std::ofstream(file, std::ios::binary) << text;
  // The same limit has to hold when the text comes from disk, with the file's path as the source
  // name.
  EXPECT_FALSE(LoadScenario(file.string(), &error, kVirtual));
  EXPECT_EQ(error, file.string() + ":" + expected);
  text.resize(sim::kMaxScenarioBytes);  // exactly the limit still loads
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  EXPECT_TRUE(LoadScenario(file.string(), &error, kVirtual)) << error;
  std::filesystem::remove(file);
}

// A value that came in with a scenario must be distinguishable from the operator's own choice, so
// code that uses a setting can tell who chose it.
TEST(ScenarioKeys, StoredSettingsAreMarkedAsTheScenariosNotTheOperators) {
  std::string error;
  std::unique_ptr<sim::SimPc> pc =
      ParseScenario(R"({"registry": {"log_path": "/etc/passwd"}})", &error, kVirtual);
  ASSERT_TRUE(pc) << error;
  // Stored as log_path and asked for as LOG_PATH: the case of the name must not matter, or the
  // mark would be missed.
  EXPECT_FALSE(pc->SettingIsOperators("LOG_PATH"));
  // A scenario that stores no such value leaves the setting to the operator.
  EXPECT_TRUE(ParseScenario("{}", &error, kVirtual)->SettingIsOperators("LOG_PATH"));
}

}  // namespace
}  // namespace zelta::testing

/*
 * Turns a JSON scenario into a simulated PC with its drives, letters, registry values and clock.
 * ParseScenario limits the size and parses the text, then Build applies the settings of the whole
 * PC, adds the drives, claims the remaining letters, settles the clock and powers the drives on.
 * The small readers check type and range and carry the path of the value they read, so a fault
 * thrown at any depth names its place. ParseScenario turns such a fault into a message and a null
 * result, and the half-built PC is dropped with it.
 */
#include "platform/sim/scenario.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace zelta::sim {

namespace {

using nlohmann::json;

// This text goes through the same parser and checks as a scenario from outside, so a new key or a
// stricter rule has to hold for it too.
constexpr std::string_view kDefaultScenario = R"({
  "description": "An NT-family PC with a fixed disk C:, a DVD-ROM at D: and the KALDOR KD4411R at E: with a disc in; all seven items offered and passing.",
  "os": "nt",
  "aspi": "absent",
  "letters": { "C": "fixed" },
  "drives": [
    { "letter": "D", "port": 1, "target": 0, "model": "dvdrom" },
    {
      "letter": "E",
      "port": 1,
      "target": 1,
      "model": "kd4411r",
      "medium": true,
      "offered": [0, 1, 2, 3, 4, 5, 6],
      "failing": []
    }
  ]
}
)";

// Raised inside this file only: a scenario is checked in one pass and the first fault ends it.
struct ScenarioError {
  std::string message;
};

// The place comes first and reads like a path into the JSON, for example
// drives[0].faults[1].action. Throwing here unwinds to ParseScenario.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw ScenarioError{where + ": " + what};
}

// An empty place means the top level, so a key there is reported as "clock" and not as ".clock".
std::string Join(const std::string& where, const std::string& key) {
  return where.empty() ? key : where + "." + key;
}

std::string Describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "true or false";
    case json::value_t::string:
      return "a text";
    case json::value_t::array:
      return "a list";
    case json::value_t::object:
      return "an object";
    // Signed, unsigned and floating-point values are separate types in the JSON library; they
    // share this wording.
    default:
      return "a number";
  }
}

[[noreturn]] void WrongType(const std::string& where, const std::string& expected,
                            const json& value) {
  Fail(where, "expected " + expected + ", got " + Describe(value));
}

std::string List(std::initializer_list<std::string_view> items) {
  std::string text;
  for (std::string_view item : items) {
    if (!text.empty()) text += ", ";
    text += item;
  }
  return text;
}

// A misspelt key would otherwise be ignored and leave a default in force without notice. Each
// object that is read with fixed keys passes its own list, so a new key must be added there as
// well as read.
void CheckKeys(const json& object, const std::string& where,
               std::initializer_list<std::string_view> allowed) {
  for (const auto& [key, value] : object.items()) {
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
      Fail(Join(where, key), "unknown key; known keys here: " + List(allowed));
    }
  }
}

// Returns null only when the key is absent; a key written as JSON null still gives a pointer,
// which the serial number relies on. The pointer refers into the parsed document and is valid only
// while that lives unchanged.
const json* Find(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool Bool(const json& value, const std::string& where) {
  if (!value.is_boolean()) WrongType(where, "true or false", value);
  return value.get<bool>();
}

std::string Text(const json& value, const std::string& where) {
  if (!value.is_string()) WrongType(where, "a text", value);
  return value.get<std::string>();
}

double Number(const json& value, const std::string& where, double low, double high) {
  if (!value.is_number()) WrongType(where, "a number", value);
  const double number = value.get<double>();
  // Both bounds are allowed. The negated form also refuses a value that compares false with
  // everything, such as NaN.
  if (!(number >= low && number <= high)) {
    std::ostringstream text;
    text << number << " is out of range " << low << ".." << high;
    Fail(where, text.str());
  }
  return number;
}

// A whole number, written as a JSON number or as a text such as "0xE6" or "230".
std::int64_t Integer(const json& value, const std::string& where, std::int64_t low,
                     std::int64_t high) {
  std::int64_t number = 0;
  // A number with a fraction part, even 230.0, is a floating-point value to the JSON library and
  // ends in the type error below.
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      // A value above the signed range is pinned to the largest signed number, so the range check
      // sees it as too large. Converted directly, 18446744073709551615 could become -1 and be
      // judged as a small number.
      number = std::numeric_limits<std::int64_t>::max();
    } else {
      number = value.get<std::int64_t>();
    }
  } else if (value.is_string()) {
    const std::string text = value.get<std::string>();
    // A bare "0x" has no digits after the prefix, so it is treated as decimal and refused for its
    // x.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // Twelve digits, even hexadecimal ones at 48 bits, fit in 64 bits, so stoll cannot overflow.
    // Signs and spaces are refused, and a leading zero does not mean octal: "010" is 10.
    const bool valid = !digits.empty() && digits.size() <= 12 &&
                       std::all_of(digits.begin(), digits.end(), [hex](char c) {
                         return hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                                    : std::isdigit(static_cast<unsigned char>(c)) != 0;
                       });
    if (!valid) Fail(where, "\"" + text + "\" is not a whole number (write 230 or \"0xE6\")");
    number = std::stoll(digits, nullptr, hex ? 16 : 10);
  } else {
    WrongType(where, "a whole number", value);
  }
  if (number < low || number > high) {
    Fail(where, std::to_string(number) + " is out of range " + std::to_string(low) + ".." +
                    std::to_string(high));
  }
  return number;
}

// The result is exactly one of the choices, compared with case. Callers depend on this when they
// test for all but one choice and let the final branch stand for the last.
std::string Choice(const json& value, const std::string& where,
                   std::initializer_list<std::string_view> choices) {
  const std::string text = Text(value, where);
  if (std::find(choices.begin(), choices.end(), text) == choices.end()) {
    Fail(where, "\"" + text + "\" is not one of " + List(choices));
  }
  return text;
}

char Letter(const json& value, const std::string& where) {
  const std::string text = Text(value, where);
  if (text.size() != 1 || std::isalpha(static_cast<unsigned char>(text[0])) == 0) {
    Fail(where, "\"" + text + "\" is not a drive letter (write \"E\")");
  }
  // Upper case makes "e" and "E" the same letter, so the check for letters used twice catches both
  // spellings.
  return static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
}

std::string Identification(const json& value, const std::string& where, std::size_t width) {
  const std::string text = Text(value, where);
  // The width counts bytes, and an empty text is accepted; a caller that needs more, as the serial
  // number does, checks for itself.
  if (text.size() > width) {
    Fail(where, "\"" + text + "\" is longer than " + std::to_string(width) + " characters");
  }
  for (char c : text) {
    // Bytes of UTF-8 sequences fail here whether char is signed or not: they are either negative
    // and below 0x20, or above 0x7E.
    if (c < 0x20 || c > 0x7E) Fail(where, "only printable ASCII characters are allowed");
  }
  return text;
}

// The KALDOR reports a serial number unless the scenario says otherwise; each drive of a PC gets
// its own, made from its address.
constexpr std::size_t kMaxSerialLength = 64;

// Port 1, path 0, target 1 and lun 0 give K44R01000100. Two digits are the minimum; port and path
// may take three, so the text has at most 14 characters and fits the buffer.
std::string DefaultSerial(const SimDevice& device) {
  char text[24];
  std::snprintf(text, sizeof text, "K44R%02u%02u%02u%02u", unsigned{device.port},
                unsigned{device.path}, unsigned{device.target}, unsigned{device.lun});
  return text;
}

// A list of test indices 0..6 as flags.
std::array<bool, kSelfTestCount> Tests(const json& value, const std::string& where) {
  if (!value.is_array()) WrongType(where, "a list of test numbers 0..6", value);
  // The list gives the whole set, not changes to a default: [0, 2, 2] sets flags 0 and 2 and
  // clears the rest, and an empty list clears them all.
  std::array<bool, kSelfTestCount> tests{};
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto test = Integer(value[i], where + "[" + std::to_string(i) + "]", 0, 6);
    tests[static_cast<std::size_t>(test)] = true;
  }
  return tests;
}

// Reads one fault and refuses keys that do not belong to its action, so a setting without effect
// is reported. The opcode is read first because the checks on "sub" and on the lie depend on it.
Fault ParseFault(const json& value, const std::string& where) {
  if (!value.is_object()) WrongType(where, "an object", value);
  CheckKeys(value, where, {"opcode", "sub", "occurrence", "action", "sense", "field", "value"});
  Fault fault;
  const json* opcode = Find(value, "opcode");
  if (opcode == nullptr) Fail(where, "a fault needs an \"opcode\"");
  fault.opcode = static_cast<std::uint8_t>(Integer(*opcode, Join(where, "opcode"), 0, 255));
  if (const json* sub = Find(value, "sub")) {
    if (fault.opcode != kOpSelfTest) {
      Fail(Join(where, "sub"), "only the vendor command 0xE6 has sub-commands");
    }
    fault.sub = static_cast<std::uint8_t>(Integer(*sub, Join(where, "sub"), 0, 255));
  }
  if (const json* occurrence = Find(value, "occurrence")) {
    if (occurrence->is_string() && occurrence->get<std::string>() == "every") {
      // Zero stands for every occurrence. A number in the scenario starts at 1, so nobody can ask
      // for this by writing 0.
      fault.occurrence = 0;
    } else if (occurrence->is_number_integer()) {
      fault.occurrence = static_cast<std::uint32_t>(
          Integer(*occurrence, Join(where, "occurrence"), 1, 1'000'000'000));
    } else {
      WrongType(Join(where, "occurrence"), "a number from 1 or \"every\"", *occurrence);
    }
  }
  const json* action = Find(value, "action");
  if (action == nullptr) Fail(where, "a fault needs an \"action\"");
  const std::string name =
      Choice(*action, Join(where, "action"), {"sense", "transport", "timeout", "lie"});
  // Choice has already refused other names, so the last branch can only be "lie". A new action
  // needs both a choice above and a branch here.
  fault.action = name == "sense"       ? FaultAction::Sense
                 : name == "transport" ? FaultAction::Transport
                 : name == "timeout"   ? FaultAction::Timeout
                                       : FaultAction::Lie;

  const json* sense = Find(value, "sense");
  if (fault.action == FaultAction::Sense) {
    const std::string at = Join(where, "sense");
    if (sense == nullptr) Fail(where, "the action \"sense\" needs \"sense\": [key, asc, ascq]");
    if (!sense->is_array() || sense->size() != 3) {
      WrongType(at, "a list of three numbers [key, asc, ascq]", *sense);
    }
    // Numbers may be written in either form, so [3, "0x11", 0] is read as key 3, asc 17 and ascq
    // 0. Key 0 means no sense and is refused, as the fault has to report an error.
    fault.senseKey = static_cast<std::uint8_t>(Integer((*sense)[0], at + "[0]", 1, 15));
    fault.asc = static_cast<std::uint8_t>(Integer((*sense)[1], at + "[1]", 0, 255));
    fault.ascq = static_cast<std::uint8_t>(Integer((*sense)[2], at + "[2]", 0, 255));
  } else if (sense != nullptr) {
    Fail(Join(where, "sense"), "only the action \"sense\" takes sense data");
  }

  const json* field = Find(value, "field");
  const json* lieValue = Find(value, "value");
  if (fault.action != FaultAction::Lie) {
    if (field != nullptr) Fail(Join(where, "field"), "only the action \"lie\" takes a field");
    if (lieValue != nullptr) Fail(Join(where, "value"), "only the action \"lie\" takes a value");
    // What follows concerns only the lie, so the other actions are complete here.
    return fault;
  }
  if (field != nullptr) {
    fault.lieField = Choice(*field, Join(where, "field"), {"length", "descriptor"}) == "descriptor"
                         ? LieField::Descriptor
                         : LieField::Length;
  }
  // The width depends on the opcode, the sub-command and the field together, so it is looked up
  // once all three are known. Zero means that this command has no such field.
  const int bits = LieFieldBits(fault.opcode, fault.sub, fault.lieField);
  if (bits == 0) {
    Fail(Join(where, "action"),
         fault.lieField == LieField::Descriptor
             ? "only GET CONFIGURATION (0x46) has feature descriptors to lie about"
             : "this command returns no length field to lie about (0xE6 lies only with sub 3)");
  }
  if (lieValue != nullptr) {
    // The lie must fit the field it replaces: a 16-bit field takes values up to 65535.
    const std::int64_t largest = bits == 32 ? 0xFFFFFFFFll : (1ll << bits) - 1;
    fault.lieValue =
        static_cast<std::uint32_t>(Integer(*lieValue, Join(where, "value"), 0, largest));
  }
  return fault;
}

// [[from, until], [from]]: when the drive is plugged in, in seconds from switch-on.
std::vector<PluggedSpan> PluggedSpans(const json& value, const std::string& where) {
  constexpr std::size_t kMaxSpans = 1000;
  constexpr double kLatest = 1e7;  // about four months
  // An empty list is refused too; a drive that is to be present throughout simply leaves the key
  // out.
  if (!value.is_array() || value.empty()) {
    WrongType(where, "a list of spans such as [[0, 12.5], [30]]", value);
  }
  if (value.size() > kMaxSpans) Fail(where, "at most 1000 spans");
  std::vector<PluggedSpan> spans;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const std::string at = where + "[" + std::to_string(i) + "]";
    const json& span = value[i];
    if (!span.is_array() || span.empty() || span.size() > 2) {
      WrongType(at, "[from] or [from, until] in seconds", span);
    }
    PluggedSpan plugged;
    plugged.from = Number(span[0], at + "[0]", 0, kLatest);
    if (span.size() == 2) {
      plugged.until = Number(span[1], at + "[1]", 0, kLatest);
      // A span must have a length, so [5, 5] is refused as well as [5, 3].
      if (plugged.until <= plugged.from) Fail(at, "the drive must be plugged in before it leaves");
    }
    // Spans must leave a gap, since touching ones would not unplug the drive at all: in [[0, 10],
    // [10, 20]] the second starts at 10, which is not later than 10. This also keeps the list in
    // time order.
    if (!spans.empty() && plugged.from <= spans.back().until) {
      Fail(at, "spans must follow one another, each after the previous one ended");
    }
    spans.push_back(plugged);
  }
  return spans;
}

// A disc image named in the scenario, relative to the scenario's folder. Only a regular file: a
// device or a pipe would never end, or block the read.
std::shared_ptr<const DiscImage> Disc(const json& value, const std::string& where,
                                      const std::string& directory) {
  const std::string named = Text(value, where);
  if (named.empty()) Fail(where, "name an ISO 9660 image file");
  std::filesystem::path path(named);
  // The image "discs/a.iso" in a scenario from "tests" becomes "tests/discs/a.iso". With no folder
  // given, a relative name is left to the current directory of the process.
  if (path.is_relative() && !directory.empty()) path = std::filesystem::path(directory) / path;
  std::error_code ec;
  // The error_code form turns a missing or unreadable path into false. The throwing form would
  // raise a filesystem exception, which ParseScenario does not catch.
  if (!std::filesystem::is_regular_file(path, ec)) {
    Fail(where, "\"" + path.string() + "\" is not a file");
  }
  std::string problem;
  std::shared_ptr<const DiscImage> disc = DiscImage::Open(path.string(), &problem);
  if (!disc) Fail(where, problem);
  return disc;
}

// Fills a SimDevice, which says where the drive is attached, and a FirmwareConfig, which says how
// it behaves, and joins them at the end. The order of reading matters: the default serial needs
// the address, and the self-test keys need the model and its overrides.
void AddDrive(SimPc& pc, const json& value, std::size_t index, std::set<char>& letters,
              const std::string& directory) {
  const std::string where = "drives[" + std::to_string(index) + "]";
  if (!value.is_object()) WrongType(where, "an object", value);
  CheckKeys(value, where,
            {"letter",
             "port",
             "path",
             "target",
             "lun",
             "address",
             "aspiVisible",
             "openable",
             "model",
             "vendor",
             "product",
             "revision",
             "vendorSpecific",
             "selfTest",
             "medium",
             "tray",
             "jammed",
             "offered",
             "failing",
             "testSeconds",
             "powerOnSeconds",
             "spinUpSeconds",
             "faults",
             "plugged",
             "serial",
             "disc",
             "unitAttention",
             "selfTestAttention"});
  const auto at = [&](const char* key) { return Join(where, key); };

  SimDevice device;
  if (const json* letter = Find(value, "letter")) {
    device.letter = Letter(*letter, at("letter"));
    // The set is shared by all drives and later by the "letters" object, so a letter is claimed
    // once on the whole PC.
    if (!letters.insert(device.letter).second) {
      Fail(at("letter"), std::string("the letter ") + device.letter + " is used twice");
    }
  }
  // The upper bound passed in is never above 255, so the cast to a byte loses nothing.
  const auto byte = [&](const char* key, std::int64_t fallback, std::int64_t high) {
    const json* v = Find(value, key);
    return static_cast<std::uint8_t>(v == nullptr ? fallback : Integer(*v, at(key), 0, high));
  };
  device.port = byte("port", 0, 255);
  device.path = byte("path", 0, 255);
  // Without a target, a drive takes its position in the list, capped at 15, the highest target
  // allowed: entry 3 gets target 3.
  device.target = byte("target", static_cast<std::int64_t>(std::min<std::size_t>(index, 15)), 15);
  device.lun = byte("lun", 0, 7);
  if (const json* address = Find(value, "address")) {
    const std::string mode = Choice(*address, at("address"), {"ok", "none", "zero-length"});
    device.address = mode == "ok"     ? AddressMode::Ok
                     : mode == "none" ? AddressMode::Fails
                                      : AddressMode::ZeroLength;
  }
  if (const json* v = Find(value, "aspiVisible")) device.aspiVisible = Bool(*v, at("aspiVisible"));
  if (const json* v = Find(value, "openable")) device.openable = Bool(*v, at("openable"));
  if (device.letter == 0 && !device.aspiVisible) {
    Fail(where, "a drive without a letter must be visible to ASPI, or nothing can find it");
  }
  if (const json* v = Find(value, "plugged")) device.plugged = PluggedSpans(*v, at("plugged"));

  FirmwareConfig config;
  std::string modelName = "cdrom";
  if (const json* v = Find(value, "model")) modelName = Text(*v, at("model"));
  const DriveModel* model = FindDriveModel(modelName);
  if (model == nullptr) {
    Fail(at("model"), "unknown model \"" + modelName + "\"; known models: " + DriveModelNames());
  }
  // The model is copied, so the overrides below touch this drive only. The pointer still shows the
  // model as listed, which the later checks compare with the copy.
  config.model = *model;
  if (const json* v = Find(value, "vendor")) {
    config.model.vendor = Identification(*v, at("vendor"), 8);
    // A vendor or product given here has to be seen, so it ends the model's zeroed identification.
    // A revision or vendor-specific text alone does not.
    config.model.zeroIdentification = false;
  }
  if (const json* v = Find(value, "product")) {
    config.model.product = Identification(*v, at("product"), 16);
    config.model.zeroIdentification = false;
  }
  if (const json* v = Find(value, "revision")) {
    config.model.revision = Identification(*v, at("revision"), 4);
  }
  if (const json* v = Find(value, "vendorSpecific")) {
    config.model.vendorSpecific = Identification(*v, at("vendorSpecific"), 20);
  }
  // Three cases are kept apart: a text is used as it is, null means no serial number, and a
  // missing key gives the default to models listed with a self-test. That last test looks at the
  // listed model, so "selfTest": false does not take the default away.
  if (const json* v = Find(value, "serial")) {
    if (!v->is_null()) {
      config.serial = Identification(*v, at("serial"), kMaxSerialLength);
      // This also catches an empty text, which has no character other than a space either.
      if (config.serial.find_first_not_of(' ') == std::string::npos) {
        Fail(at("serial"), "a serial number needs a character other than a space; null for none");
      }
    }
  } else if (model->selfTest) {
    config.serial = DefaultSerial(device);
  }
  if (const json* v = Find(value, "selfTest")) config.model.selfTest = Bool(*v, at("selfTest"));
  if (const json* v = Find(value, "medium")) config.medium = Bool(*v, at("medium"));
  if (const json* v = Find(value, "disc")) {
    // Only a written "medium": false contradicts an image. If the key is missing, the image itself
    // puts a disc in the drive, whatever the default.
    if (Find(value, "medium") != nullptr && !config.medium) {
      Fail(at("disc"), "a drive without a disc (\"medium\": false) holds no disc image");
    }
    config.disc = Disc(*v, at("disc"), directory);
    config.medium = true;
  }
  if (const json* v = Find(value, "unitAttention")) {
    config.attentionReport =
        Choice(*v, at("unitAttention"), {"standard", "test-unit-ready"}) == "standard"
            ? AttentionReport::Standard
            : AttentionReport::TestUnitReadyOnly;
  }
  if (const json* v = Find(value, "selfTestAttention")) {
    // The copy is asked here, so a model that gets its self-test from the "selfTest" key counts as
    // having one.
    if (!config.model.selfTest) {
      Fail(at("selfTestAttention"), "the " + modelName + " has no self-test to move its tray");
    }
    config.selfTestAttention = Bool(*v, at("selfTestAttention"));
  }
  if (const json* v = Find(value, "tray")) {
    config.trayOpen = Choice(*v, at("tray"), {"open", "closed"}) == "open";
  }
  if (const json* v = Find(value, "jammed")) {
    const std::string jam = Choice(*v, at("jammed"), {"none", "eject", "load", "both"});
    // Each direction has its own flag, and "both" sets the two; "none" clears them.
    config.ejectJammed = jam == "eject" || jam == "both";
    config.loadJammed = jam == "load" || jam == "both";
  }
  if (const json* v = Find(value, "offered")) {
    // The two refusals differ in their cause: here the scenario switched off a self-test the model
    // has, below the model never had one.
    if (!config.model.selfTest && model->selfTest) {
      Fail(at("offered"), "\"selfTest\" is false, so the drive offers nothing");
    }
    if (!config.model.selfTest) {
      Fail(at("offered"),
           "the " + modelName + " has no self-test feature; add \"selfTest\": true to give it one");
    }
    config.offered = Tests(*v, at("offered"));
  }
  if (const json* v = Find(value, "failing")) config.failing = Tests(*v, at("failing"));
  if (const json* v = Find(value, "testSeconds")) {
    if (v->is_array()) {
      // A list must cover every test, so no entry falls back to a default. Each time may be up to
      // 86400 seconds, which is one day.
      if (v->size() != kSelfTestCount) {
        Fail(at("testSeconds"), "expected one number for every test or a list of seven");
      }
      for (std::size_t i = 0; i < kSelfTestCount; ++i) {
        config.testSeconds[i] =
            Number((*v)[i], at("testSeconds") + "[" + std::to_string(i) + "]", 0, 86400);
      }
    } else {
      config.testSeconds.fill(Number(*v, at("testSeconds"), 0, 86400));
    }
  }
  if (const json* v = Find(value, "powerOnSeconds")) {
    config.powerOnSeconds = Number(*v, at("powerOnSeconds"), 0, 600);
  }
  if (const json* v = Find(value, "spinUpSeconds")) {
    config.spinUpSeconds = Number(*v, at("spinUpSeconds"), 0, 600);
  }
  if (const json* faults = Find(value, "faults")) {
    if (!faults->is_array()) WrongType(at("faults"), "a list of faults", *faults);
    for (std::size_t i = 0; i < faults->size(); ++i) {
      config.faults.push_back(
          ParseFault((*faults)[i], at("faults") + "[" + std::to_string(i) + "]"));
    }
  }
  // The configuration is moved away here, so nothing may read it afterwards. The drive is not
  // powered on yet; Build does that once the clock is settled.
  device.drive = std::make_shared<FirmwareDrive>(std::move(config));
  pc.AddDevice(std::move(device));
}

// A drive that never answers holds the host for its whole command time-out of 30 hours: only
// the virtual clock gets through that.
void RefuseRealTimeouts(const json& drives) {
  // Runs after AddDrive has accepted each entry, so the lists and objects are known to have the
  // right shape. Called earlier, it would meet unchecked values.
  for (std::size_t d = 0; d < drives.size(); ++d) {
    const json* faults = Find(drives[d], "faults");
    if (faults == nullptr) continue;
    for (std::size_t f = 0; f < faults->size(); ++f) {
      const json* action = Find((*faults)[f], "action");
      if (action != nullptr && *action == "timeout") {
        Fail("drives[" + std::to_string(d) + "].faults[" + std::to_string(f) + "].action",
             "a time-out lasts the whole command time-out of 30 hours; use \"clock\": "
             "\"virtual\"");
      }
    }
  }
}

std::uint32_t LetterType(const json& value, const std::string& where) {
  // Choice limits the names, so the final return stands for "no-root" only.
  const std::string type = Choice(
      value, where, {"fixed", "removable", "remote", "cdrom", "ramdisk", "unknown", "no-root"});
  if (type == "fixed") return DRIVE_FIXED;
  if (type == "removable") return DRIVE_REMOVABLE;
  if (type == "remote") return DRIVE_REMOTE;
  if (type == "cdrom") return DRIVE_CDROM;
  if (type == "ramdisk") return DRIVE_RAMDISK;
  if (type == "unknown") return DRIVE_UNKNOWN;
  return DRIVE_NO_ROOT_DIR;
}

// Applies the scenario in a fixed order. Drives come before other letters, so a clash between the
// two is reported at the "letters" entry, and the clock and power-on come last because they
// concern the finished PC.
std::unique_ptr<SimPc> Build(const json& root, const ScenarioOptions& options,
                             const std::string& directory) {
  if (!root.is_object()) WrongType("top level", "an object", root);
  CheckKeys(root, "",
            {"description", "os", "aspi", "aspiCompletion", "aspiAdapters", "clock", "counter",
             "letters", "registry", "drives"});
  auto pc = std::make_unique<SimPc>();
  ClockMode clock = ClockMode::Real;

  // The description is checked to be a text and then dropped; it serves the reader of the scenario
  // only.
  if (const json* v = Find(root, "description")) Text(*v, "description");
  if (const json* v = Find(root, "os")) {
    pc->SetFamily(Choice(*v, "os", {"nt", "9x"}) == "nt" ? Family::NT : Family::Win9x);
  }
  if (const json* v = Find(root, "aspi")) {
    const std::string aspi = Choice(*v, "aspi", {"absent", "present", "not-ready"});
    pc->SetAspi(aspi == "absent"    ? AspiState::Absent
                : aspi == "present" ? AspiState::Present
                                    : AspiState::NotReady);
  }
  if (const json* v = Find(root, "aspiCompletion")) {
    pc->SetAspiCompletion(Choice(*v, "aspiCompletion", {"immediate", "deferred"}) == "immediate"
                              ? AspiCompletion::Immediate
                              : AspiCompletion::Deferred);
  }
  if (const json* v = Find(root, "aspiAdapters")) {
    pc->SetAspiAdapterCount(static_cast<int>(Integer(*v, "aspiAdapters", 0, 255)));
  }
  if (const json* v = Find(root, "clock")) {
    clock =
        Choice(*v, "clock", {"real", "virtual"}) == "real" ? ClockMode::Real : ClockMode::Virtual;
  }
  // The setter takes the opposite sense: "counter": false calls SetNoCounter(true).
  if (const json* v = Find(root, "counter")) pc->SetNoCounter(!Bool(*v, "counter"));

  std::set<char> letters;
  // An empty list takes the place of a missing "drives" key, so the loop and the time-out check
  // below need no null case.
  const json noDrives = json::array();
  const json* drives = Find(root, "drives");
  if (drives == nullptr) drives = &noDrives;
  if (!drives->is_array()) WrongType("drives", "a list of drives", *drives);
  if (drives->size() > 32) Fail("drives", "at most 32 drives");
  for (std::size_t i = 0; i < drives->size(); ++i) {
    AddDrive(*pc, (*drives)[i], i, letters, directory);
  }
  if (const json* others = Find(root, "letters")) {
    if (!others->is_object()) WrongType("letters", "an object such as {\"C\": \"fixed\"}", *others);
    for (const auto& [key, type] : others->items()) {
      const std::string where = "letters." + key;
      const char letter = Letter(json(key), where);
      // Keys "c" and "C" are different in JSON but the same drive letter, so the second one is
      // refused here.
      if (!letters.insert(letter).second) {
        Fail(where, std::string("the letter ") + letter + " is used twice");
      }
      pc->AddLetter(letter, LetterType(type, where));
    }
  }
  if (const json* registry = Find(root, "registry")) {
    if (!registry->is_object()) WrongType("registry", "an object of texts", *registry);
    for (const auto& [name, text] : registry->items()) {
      // Stored as the program itself stores a setting: REG_SZ without the terminating zero.
      const std::string data = Text(text, "registry." + name);
      // The name keeps its spelling and the data holds just the bytes of the text: "abc" is stored
      // as three bytes.
      pc->Registry().Put("HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELTA", name,
                         RegistryStore::Value{REG_SZ, {data.begin(), data.end()}});
      std::string upper = name;
      // The mark is made with the name in upper case, because registry names do not depend on
      // case; a lookup of the mark has to use the same form.
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      pc->MarkDescribedSetting(upper);
    }
  }

  // The caller's choice wins over the scenario and must be applied before the check below: a
  // scenario with a time-out fault and a real clock is accepted when the caller asks for the
  // virtual one.
  clock = options.clock.value_or(clock);
  if (clock == ClockMode::Real && !options.hostBoundsTimeouts) RefuseRealTimeouts(*drives);
  pc->SetClock(clock);
  // The drives start only after SetClock, so that their power-on time is read from the clock they
  // will run on.
  for (int i = 0; i < pc->DeviceCount(); ++i) {
    if (FirmwareDrive* drive = FirmwareOf(*pc, i)) drive->PowerOn(pc->Now());
  }
  return pc;
}

}  // namespace

std::unique_ptr<SimPc> ParseScenario(std::string_view text, std::string* error,
                                     const ScenarioOptions& options, std::string_view origin,
                                     const std::string& directory) {
  // The size is judged before any parsing. The problem text is passed on as it is, since the
  // origin was already handed to the function that wrote it.
  if (std::string tooLarge = ScenarioSizeProblem(origin, text.size()); !tooLarge.empty()) {
    if (error != nullptr) *error = std::move(tooLarge);
    return nullptr;
  }
  std::string message;
  // parse_error derives from json::exception, so its handler has to come first or the tag would
  // stay in the message. Exceptions of other kinds pass through to the caller.
  try {
    const json root = json::parse(text.begin(), text.end());
    return Build(root, options, directory);
  } catch (const ScenarioError& e) {
    message = e.message;
  } catch (const json::parse_error& e) {
    // "[json.exception.parse_error.101] parse error at line 3, column 5: ..." without the tag.
    message = e.what();
    const std::size_t tag = message.find("] ");
    if (tag != std::string::npos) message.erase(0, tag + 2);
  } catch (const json::exception& e) {
    message = e.what();
  }
  // The finished message reads like "pc.json: drives[0].target: 99 is out of range 0..15".
  if (error != nullptr) *error = std::string(origin) + ": " + message;
  return nullptr;
}

std::unique_ptr<SimPc> DefaultScenario(const ScenarioOptions& options) {
  // No error text is collected here, so a failure would show only as a null result.
  return ParseScenario(kDefaultScenario, nullptr, options, "built-in default scenario");
}

// The view refers to a constant that lasts as long as the program, so callers may keep it.
std::string_view DefaultScenarioText() {
  return kDefaultScenario;
}

FirmwareDrive* FirmwareOf(SimPc& pc, int device) {
  // An index outside the list gives null, as does a drive that is not a FirmwareDrive, so callers
  // need a single check. The device keeps ownership, and the pointer must not outlive it.
  if (device < 0 || device >= pc.DeviceCount()) return nullptr;
  return dynamic_cast<FirmwareDrive*>(pc.Device(device).drive.get());
}

}  // namespace zelta::sim

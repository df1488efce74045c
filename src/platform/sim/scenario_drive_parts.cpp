// The parts of a scenario's drive with keys of their own: its faults, when it is plugged in, and
// the USB bridge it sits behind.

#include "platform/sim/firmware_drive.h"
#include "platform/sim/scenario_json.h"

namespace zelta::sim::scenario_json {

// Reads the opcode first, because the checks on sub and on lies depend on it. A key that does not
// suit the chosen action is refused rather than ignored. ParseUsbBridge calls this too, for the
// command that meets the pulled cable.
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
    // Occurrence 0 stands for "every", which is why a number has to start at 1: a written 0 gets a
    // range error instead of quietly meaning every match. A quoted "3" is refused here although
    // Integer would accept it.
    if (occurrence->is_string() && occurrence->get<std::string>() == "every") {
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
  // Choice has let through just these four names, so the last branch can only be "lie". A name
  // added to the list above needs a case of its own here.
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
    // Sense key 0 means "no sense" in SCSI, so the key starts at 1 while asc and ascq may be 0.
    // [3, 17, 0] gives key 3, asc 0x11 and ascq 0.
    fault.senseKey = static_cast<std::uint8_t>(Integer((*sense)[0], at + "[0]", 1, 15));
    fault.asc = static_cast<std::uint8_t>(Integer((*sense)[1], at + "[1]", 0, 255));
    fault.ascq = static_cast<std::uint8_t>(Integer((*sense)[2], at + "[2]", 0, 255));
  } else if (sense != nullptr) {
    Fail(Join(where, "sense"), "only the action \"sense\" takes sense data");
  }

  const json* field = Find(value, "field");
  const json* lieValue = Find(value, "value");
  // The other three actions finish in this block, so everything below it deals with lies alone.
  if (fault.action != FaultAction::Lie) {
    if (field != nullptr) Fail(Join(where, "field"), "only the action \"lie\" takes a field");
    if (lieValue != nullptr) Fail(Join(where, "value"), "only the action \"lie\" takes a value");
    return fault;
  }
  if (field != nullptr) {
    fault.lieField = Choice(*field, Join(where, "field"), {"length", "descriptor"}) == "descriptor"
                         ? LieField::Descriptor
                         : LieField::Length;
  }
  // The width depends on opcode, sub and field together, so it is asked for once all three are
  // settled. Zero bits means the command has no such field, and the fault is refused.
  const int bits = LieFieldBits(fault.opcode, fault.sub, fault.lieField);
  if (bits == 0) {
    Fail(Join(where, "action"),
         fault.lieField == LieField::Descriptor
             ? "only GET CONFIGURATION (0x46) has feature descriptors to lie about"
             : "this command returns no length field to lie about (0xE6 lies only with sub 3)");
  }
  if (lieValue != nullptr) {
    // The largest number the field can hold: 16 bits give 65535. With no "value" key, lieValue
    // keeps the default that Fault gives it.
    const std::int64_t largest = bits == 32 ? 0xFFFFFFFFll : (1ll << bits) - 1;
    fault.lieValue =
        static_cast<std::uint32_t>(Integer(*lieValue, Join(where, "value"), 0, largest));
  }
  return fault;
}

// Compares each span with the one before it, so the list has to be written in time order; it is
// not sorted here. An empty list is refused too.
std::vector<PluggedSpan> PluggedSpans(const json& value, const std::string& where) {
  constexpr std::size_t kMaxSpans = 1000;
  constexpr double kLatest = 1e7;  // about four months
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
    // With [from] alone, until keeps the default that PluggedSpan gives it.
    if (span.size() == 2) {
      plugged.until = Number(span[1], at + "[1]", 0, kLatest);
      // A span of no length, such as [5, 5], is refused as well.
      if (plugged.until <= plugged.from) Fail(at, "the drive must be plugged in before it leaves");
    }
    // Touching spans are refused too: after [0, 5] the next has to start later than 5, so that
    // there is a gap between the two.
    if (!spans.empty() && plugged.from <= spans.back().until) {
      Fail(at, "spans must follow one another, each after the previous one ended");
    }
    spans.push_back(plugged);
  }
  return spans;
}

// Starts from a default UsbBridge and overwrites the settings whose keys are present, so {}
// returns the defaults.
UsbBridge ParseUsbBridge(const json& value, const std::string& where) {
  if (!value.is_object())
    WrongType(where, "an object ({} for a bridge that passes everything)", value);
  CheckKeys(value, where, {"vendorCommands", "hang", "hangSeconds", "subclass", "unplugAt"});
  UsbBridge bridge;
  if (const json* v = Find(value, "vendorCommands")) {
    const std::string choice =
        Choice(*v, Join(where, "vendorCommands"), {"pass", "refuse", "stall"});
    bridge.vendorCommands = choice == "pass"     ? VendorCommands::Pass
                            : choice == "refuse" ? VendorCommands::Refuse
                                                 : VendorCommands::Stall;
  }
  if (const json* v = Find(value, "hang")) {
    bridge.hang = Choice(*v, Join(where, "hang"), {"wait", "stall"}) == "wait"
                      ? HangHandling::Wait
                      : HangHandling::Stall;
  }
  if (const json* v = Find(value, "hangSeconds")) {
    // Tests the bridge and not the key, so "hang" has to be read before this. When "hang" is left
    // out, the default of UsbBridge decides whether a time-out is allowed.
    if (bridge.hang != HangHandling::Stall) {
      Fail(Join(where, "hangSeconds"),
           "only a bridge that stalls (\"hang\": \"stall\") has a time-out");
    }
    bridge.hangSeconds = Number(*v, Join(where, "hangSeconds"), 0.1, 600);
  }
  if (const json* v = Find(value, "subclass")) {
    bridge.subclass = Choice(*v, Join(where, "subclass"), {"scsi", "atapi"}) == "scsi"
                          ? kSubclassScsi
                          : kSubclassAtapi;
  }
  if (const json* v = Find(value, "unplugAt")) {
    const std::string at = Join(where, "unplugAt");
    if (!v->is_object()) WrongType(at, "an object such as {\"opcode\": \"0xE6\", \"sub\": 2}", *v);
    // A shorter list than ParseFault's own: action, sense, field and value are refused here,
    // before an action is filled in below.
    CheckKeys(*v, at, {"opcode", "sub", "occurrence"});
    // The command that meets the pulled cable is matched and counted as a fault's is.
    json fault = *v;
    // ParseFault insists on an action, and "transport" needs no sense, field or value beside it.
    // The key goes into a copy because value is const.
    fault["action"] = "transport";
    bridge.unplugAt = ParseFault(fault, at);
  }
  return bridge;
}

}  // namespace zelta::sim::scenario_json

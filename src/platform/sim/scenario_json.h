#pragma once
// The pieces scenario files are read with: checked values with messages that name the key, and
// the parts of a drive that have keys of their own (faults, the plugged spans, the USB bridge).
// Shared by scenario.cpp and scenario_drive_parts.cpp; not for use elsewhere.

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/firmware_fault.h"
#include "platform/sim/sim_pc.h"
#include "platform/sim/usb_bridge.h"

namespace zelta::sim::scenario_json {

using nlohmann::json;

// Raised inside the readers only: a scenario is checked in one pass and the first fault ends it.
struct ScenarioError {
  std::string message;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what);
std::string Join(const std::string& where, const std::string& key);
[[noreturn]] void WrongType(const std::string& where, const std::string& expected,
                            const json& value);
std::string List(std::initializer_list<std::string_view> items);
void CheckKeys(const json& object, const std::string& where,
               std::initializer_list<std::string_view> allowed);
const json* Find(const json& object, const char* key);
bool Bool(const json& value, const std::string& where);
std::string Text(const json& value, const std::string& where);
double Number(const json& value, const std::string& where, double low, double high);
// A whole number, written as a JSON number or as a text such as "0xE6" or "230".
std::int64_t Integer(const json& value, const std::string& where, std::int64_t low,
                     std::int64_t high);
std::string Choice(const json& value, const std::string& where,
                   std::initializer_list<std::string_view> choices);

// scenario_drive_parts.cpp
Fault ParseFault(const json& value, const std::string& where);
// [[from, until], [from]]: when the drive is plugged in, in seconds from switch-on.
std::vector<PluggedSpan> PluggedSpans(const json& value, const std::string& where);
UsbBridge ParseUsbBridge(const json& value, const std::string& where);

}  // namespace zelta::sim::scenario_json

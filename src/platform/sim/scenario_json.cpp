/*
 * Turns single JSON values into checked C++ values for the scenario readers. A reader passes an
 * object through CheckKeys, fetches its keys with Find and hands each value to Bool, Text, Number,
 * Integer or Choice, with limits where they apply. The where argument is the dotted path to the
 * value and opens the error message. A value that does not fit ends in Fail, which throws
 * ScenarioError, so whatever these functions return has passed its check.
 */
#include "platform/sim/scenario_json.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <sstream>

namespace zelta::sim::scenario_json {

namespace {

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
    default:
      return "a number";
  }
}

}  // namespace

// Being noreturn, it lets readers use a pointer or value right after the check that calls it,
// without an else branch.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw ScenarioError{where + ": " + what};
}

// At the top level where is empty and the key stands alone; otherwise "bridge" and "hang" give
// "bridge.hang".
std::string Join(const std::string& where, const std::string& key) {
  return where.empty() ? key : where + "." + key;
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

void CheckKeys(const json& object, const std::string& where,
               std::initializer_list<std::string_view> allowed) {
  for (const auto& [key, value] : object.items()) {
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
      Fail(Join(where, key), "unknown key; known keys here: " + List(allowed));
    }
  }
}

// A key written as null is still found, so it fails its type check later instead of counting as
// left out. The pointer leads into object and must not outlive it.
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
  // The negated form also refuses NaN, for which both comparisons are false.
  if (!(number >= low && number <= high)) {
    std::ostringstream text;
    text << number << " is out of range " << low << ".." << high;
    Fail(where, text.str());
  }
  return number;
}

std::int64_t Integer(const json& value, const std::string& where, std::int64_t low,
                     std::int64_t high) {
  std::int64_t number = 0;
  if (value.is_number_integer()) {
    // A plain conversion would wrap and turn 18446744073709551615 into -1. Clamped, the number
    // stays large and fails any smaller upper limit below.
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      number = std::numeric_limits<std::int64_t>::max();
    } else {
      number = value.get<std::int64_t>();
    }
  } else if (value.is_string()) {
    const std::string text = value.get<std::string>();
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // Twelve digits fit an int64 in either base, so stoll cannot overflow. A minus sign is no
    // digit, so a negative number has to be written as a JSON number.
    const bool valid = !digits.empty() && digits.size() <= 12 &&
                       std::all_of(digits.begin(), digits.end(), [hex](char c) {
                         return hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                                    : std::isdigit(static_cast<unsigned char>(c)) != 0;
                       });
    if (!valid) Fail(where, "\"" + text + "\" is not a whole number (write 230 or \"0xE6\")");
    // The base is given outright: "0xE6" becomes 230, and "010" is 10, not octal 8.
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

std::string Choice(const json& value, const std::string& where,
                   std::initializer_list<std::string_view> choices) {
  std::string text = Text(value, where);
  if (std::find(choices.begin(), choices.end(), text) == choices.end()) {
    Fail(where, "\"" + text + "\" is not one of " + List(choices));
  }
  return text;
}

}  // namespace zelta::sim::scenario_json

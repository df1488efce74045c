/*
 * Converts between a duration as the operator types it and seconds, with one unit table ordered
 * from largest to smallest serving both directions.
 */
#include "app/bench/duration.h"

#include <cmath>
#include <cstdint>

namespace zelta {

namespace {

struct Unit {
  char letter;
  std::int64_t seconds;
  const char* name;
};
constexpr Unit kUnits[] = {{'d', 86400, "d"}, {'h', 3600, "h"}, {'m', 60, "min"}, {'s', 1, "s"}};

}  // namespace

// "1h30m" gives 3600 and then 1800, so 5400. Spaces, signs and fractions are refused, and *seconds
// is written only on success.
bool ParseDuration(const std::string& text, double* seconds) {
  std::int64_t total = 0;
  std::size_t at = 0;
  std::size_t nextUnit = 0;  // units go from the largest down, each once
  bool plain = false;
  while (at < text.size()) {
    std::int64_t number = 0;
    const std::size_t digits = at;
    // The bound stops after ten digits at most, so the multiplication below cannot overflow; an
    // eleventh digit is then refused as an unknown unit.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && number < 1000000000) {
      number = number * 10 + (text[at++] - '0');
    }
    if (at == digits || plain) return false;
    if (at == text.size()) {
      // A bare number is seconds, and only alone: "1h30" could mean minutes.
      if (nextUnit != 0) return false;
      plain = true;
      total += number;
      break;
    }
    // The search starts after the last unit used, which is why "30m1h" and "1h1h" fail.
    std::size_t unit = nextUnit;
    while (unit < std::size(kUnits) && kUnits[unit].letter != text[at]) ++unit;
    if (unit == std::size(kUnits)) return false;
    total += number * kUnits[unit].seconds;
    nextUnit = unit + 1;
    ++at;
    if (total > static_cast<std::int64_t>(kLongestDurationSeconds)) return false;
  }
  if (text.empty() || total < 1 || total > static_cast<std::int64_t>(kLongestDurationSeconds)) {
    return false;
  }
  *seconds = static_cast<double>(total);
  return true;
}

std::string DurationText(double seconds) {
  // Rounded before it is split, so 59.6 becomes "1 min" and not "60 s".
  auto left = static_cast<std::int64_t>(std::llround(seconds));
  std::string text;
  for (const Unit& unit : kUnits) {
    // Units that do not fit are left out: 5400 gives "1 h 30 min". Seconds are kept when nothing
    // has been written yet, so 0 gives "0 s".
    if (left < unit.seconds && !(unit.seconds == 1 && text.empty())) continue;
    const std::int64_t count = left / unit.seconds;
    left -= count * unit.seconds;
    if (count == 0 && !text.empty()) continue;
    if (!text.empty()) text += ' ';
    text += std::to_string(count) + " " + unit.name;
  }
  return text;
}

}  // namespace zelta

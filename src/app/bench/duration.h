#pragma once
// The time a burn-in may take (--duration): read as the operator writes it, told back the same way.

#include <string>

namespace zelta {

// The longest burn-in a duration may ask for: thirty days.
inline constexpr double kLongestDurationSeconds = 30.0 * 24 * 3600;

// "90s", "45m", "8h", "2d", "1h30m", or a number of seconds: true with the seconds, from one
// second to thirty days.
bool ParseDuration(const std::string& text, double* seconds);
// "1 h 30 min", "45 min", "90 s": as ParseDuration reads it, the largest units first.
std::string DurationText(double seconds);

}  // namespace zelta

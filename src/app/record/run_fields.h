#pragma once
// The fields of a run object as reports and certificates show them. Lines of the history may be
// of another layout or damaged: every reader here copes with a field that is missing or of
// another type.

#include <nlohmann/json.hpp>
#include <string>

namespace zelta {

// "0-0-1-0", or empty when a part is missing.
std::string AddressOf(const nlohmann::json& drive);
// "E:", or empty.
std::string LetterOf(const nlohmann::json& drive);
// The run's item of that row, or null.
const nlohmann::json& ItemOf(const nlohmann::json& run, int itemIndex);
// The counts of that row over a repeated run's cycles, or null.
const nlohmann::json& CountOf(const nlohmann::json& run, int itemIndex);
// A count's "passed" or "failed" as text, or empty.
std::string CountText(const nlohmann::json& count, const char* key);
// Why the item did not pass, or empty.
std::string ReasonOf(const nlohmann::json& item);
// A number with that many decimals, or empty.
std::string DecimalText(const nlohmann::json& value, int decimals = 1);
// The cycles of a repeated run; 0 for a single run or a line without cycles.
long long RepeatedCycles(const nlohmann::json& run);

// Text fit for a page: valid UTF-8 (U+FFFD for what is not), and the C0 and C1 controls, DEL and
// the bidirectional controls as '?', so that a drive's serial cannot reorder or hide what is
// printed around it.
std::string DisplayText(const std::string& text);
// DisplayText, then escaped for HTML.
std::string HtmlText(const std::string& text);

inline std::string Or(const std::string& text, const char* otherwise) {
  return text.empty() ? otherwise : text;
}

}  // namespace zelta

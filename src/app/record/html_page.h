#pragma once
// What every page the program writes for print shares: self-contained (no external files, fonts
// or scripts), and laid out to fit A4 and Letter alike, the narrower width of the one and the
// shorter height of the other.

#include <string>

namespace zelta {

// The page up to the opening of its body: `head` (more of the head, as it stands), the shared
// style, then `style`.
std::string HtmlPageStart(const std::string& title, const char* style,
                          const std::string& head = {});
inline constexpr char kHtmlPageEnd[] = "</body>\n</html>\n";

// "PASS", "FAIL", "INTERRUPTED" or "NOT TESTED" in the colour of its kind.
std::string VerdictSpan(const std::string& verdict);
// The verdict's CSS class: its name without spaces.
std::string VerdictClass(const std::string& verdict);

}  // namespace zelta

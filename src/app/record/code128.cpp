#include "app/record/code128.h"

#include <array>
#include <climits>

namespace zelta {

namespace {

// Bar and space widths of the symbol characters 0 to 106, six elements each (the stop, 106, has a
// seventh: its final bar). From the table of ISO/IEC 15417.
constexpr std::array<const char*, 107> kPatterns = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

constexpr int kCodeC = 99;   // in set B: go on in set C
constexpr int kCodeB = 100;  // in set C: go on in set B
constexpr int kStartB = 104;
constexpr int kStartC = 105;
constexpr int kStop = 106;
constexpr int kChecksumModulus = 103;

enum Set { B = 0, C = 1 };

bool Printable(char c) {
  return c >= ' ' && c <= '~';
}
bool Digit(char c) {
  return c >= '0' && c <= '9';
}

// The symbol characters of `text`, fewest first: each position is reached in set B or C at the
// least cost, a change of set costing one character.
std::optional<std::vector<int>> Values(const std::string& text) {
  const std::size_t n = text.size();
  struct Step {
    int cost = INT_MAX;
    int fromSet = -1;  // -1: the start; otherwise the set before (same position: a change)
  };
  std::vector<std::array<Step, 2>> best(n + 1);
  best[0][B] = {0, -1};
  best[0][C] = {0, -1};
  for (std::size_t i = 0; i <= n; ++i) {
    // A change of set at this position, either way.
    for (int pass = 0; pass < 2; ++pass) {
      for (const int set : {B, C}) {
        const int other = 1 - set;
        if (best[i][other].cost != INT_MAX && best[i][other].cost + 1 < best[i][set].cost &&
            i != 0) {
          best[i][set] = {best[i][other].cost + 1, other};
        }
      }
    }
    if (i == n) break;
    if (best[i][B].cost != INT_MAX && Printable(text[i]) &&
        best[i][B].cost + 1 < best[i + 1][B].cost) {
      best[i + 1][B] = {best[i][B].cost + 1, B};
    }
    if (i + 1 < n && best[i][C].cost != INT_MAX && Digit(text[i]) && Digit(text[i + 1]) &&
        best[i][C].cost + 1 < best[i + 2][C].cost) {
      best[i + 2][C] = {best[i][C].cost + 1, C};
    }
  }
  int set = best[n][B].cost <= best[n][C].cost ? B : C;
  if (best[n][set].cost == INT_MAX) return std::nullopt;

  // Back from the end: each step says how it was reached.
  std::vector<int> reversed;
  std::size_t i = n;
  for (;;) {
    const Step step = best[i][set];
    if (step.fromSet < 0) break;
    if (step.fromSet != set) {
      reversed.push_back(set == C ? kCodeC : kCodeB);
      set = step.fromSet;
    } else if (set == B) {
      reversed.push_back(text[i - 1] - ' ');
      i -= 1;
    } else {
      reversed.push_back((text[i - 2] - '0') * 10 + (text[i - 1] - '0'));
      i -= 2;
    }
  }
  std::vector<int> values = {set == B ? kStartB : kStartC};
  values.insert(values.end(), reversed.rbegin(), reversed.rend());
  return values;
}

}  // namespace

std::optional<std::vector<int>> Code128Widths(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::optional<std::vector<int>> values = Values(text);
  if (!values) return std::nullopt;
  long long sum = values->front();
  for (std::size_t position = 1; position < values->size(); ++position) {
    sum += static_cast<long long>(position) * (*values)[position];
  }
  values->push_back(static_cast<int>(sum % kChecksumModulus));
  values->push_back(kStop);
  std::vector<int> widths;
  widths.reserve(values->size() * 6 + 1);
  for (const int value : *values) {
    for (const char* width = kPatterns[static_cast<std::size_t>(value)]; *width != '\0'; ++width) {
      widths.push_back(*width - '0');
    }
  }
  return widths;
}

}  // namespace zelta

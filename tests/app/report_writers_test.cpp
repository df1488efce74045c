// What a report and the JSON output make of texts a drive or an edited history may carry.

#include "app/record/report_writers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/record/json_text.h"

namespace zelta::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// The fields of one CSV row (RFC 4180 quoting), without its line end.
std::vector<std::string> Fields(const std::string& row) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const char c = row[i];
    if (quoted && c == '"' && i + 1 < row.size() && row[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

TEST(CsvReport, NoCellBecomesAFormulaAndNoControlCharacterPassesThrough) {
  const json run = {{"formatVersion", 1},
                    {"host", "\r=cmd|' /C calc'!A0"},
                    {"operator", "@SUM(1+1)*cmd|' /C calc'!A0"},
                    {"asset", "\t=1"},
                    {"drive",
                     {{"vendor", "=HYPERLINK(\"http://x\",\"y\")"},
                      {"product", "+1+1"},
                      {"revision", "1.0A"},
                      {"serial", "-2+3"}}},
                    {"items",
                     {{{"name", "Laser"},
                       {"result", "fail"},
                       {"reason",
                        {{"text",
                          "bell\x07 escape\x1b[2J csi\xC2\x9B"
                          "2J"}}}}}},
                    {"ended", "completed"}};
  const std::string csv = CsvReport({run});
  const std::string header = csv.substr(0, csv.find("\r\n"));
  const std::string row = csv.substr(header.size() + 2, csv.size() - header.size() - 4);
  const std::vector<std::string> names = Fields(header);
  const std::vector<std::string> cells = Fields(row);
  ASSERT_EQ(cells.size(), names.size());
  const auto cell = [&](const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return cells[i];
    }
    return std::string("(no such column)");
  };
  const struct {
    const char* column;
    const char* shown;
  } cases[] = {
      {"vendor", "'=HYPERLINK(\"http://x\",\"y\")"},
      {"product", "'+1+1"},
      {"serial", "'-2+3"},
      {"operator", "'@SUM(1+1)*cmd|' /C calc'!A0"},
      // Tab and CR are control characters: shown as '?', and what follows is text again.
      {"asset", "?=1"},
      {"host", "?=cmd|' /C calc'!A0"},
      {"revision", "1.0A"},
      {"Laser reason", "bell? escape?[2J csi?2J"},
  };
  for (const auto& c : cases) EXPECT_EQ(cell(c.column), c.shown) << c.column;
  // The neutralised cells are quoted, as OWASP advises.
  EXPECT_THAT(row, HasSubstr(",\"'-2+3\","));
  for (std::size_t i = 0; i + 1 < csv.size(); ++i) {
    const auto c = static_cast<unsigned char>(csv[i]);
    if (c == '\r' && csv[i + 1] == '\n') {
      ++i;
      continue;
    }
    EXPECT_FALSE(c < 0x20 || c == 0x7F) << "control byte at " << i;
    EXPECT_FALSE(c == 0xC2 && static_cast<unsigned char>(csv[i + 1]) < 0xA0) << "C1 at " << i;
  }
}

TEST(JsonText, EscapesTheC1AndBidirectionalControlsAndNothingElse) {
  const struct {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"\xC2\x9B"
       "2J",
       "\\u009b2J"},  // CSI
      {"\xC2\x80\xC2\x9F", "\\u0080\\u009f"},
      {"abc\xE2\x80\xAE"
       "cba",
       "abc\\u202ecba"},  // right-to-left override
      {"\xE2\x80\x8E\xE2\x80\x8F", "\\u200e\\u200f"},
      {"\xE2\x81\xA6\xE2\x81\xA9", "\\u2066\\u2069"},
      {"\xD8\x9C", "\\u061c"},
      // Neighbours that are plain text stay as they are.
      {"\xC2\xA0\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5\xE2\x82\xAC\xC3\xA9", nullptr},
  };
  for (const auto& c : cases) {
    const std::string text = JsonTextOf(nlohmann::ordered_json(c.text), -1);
    const std::string expected = "\"" + std::string(c.escaped ? c.escaped : c.text) + "\"";
    EXPECT_EQ(text, expected) << c.text;
    EXPECT_EQ(json::parse(text).get<std::string>(), c.text);
  }
  // The writer's own escapes and U+FFFD for bytes that are not UTF-8 are kept.
  EXPECT_EQ(JsonTextOf(nlohmann::ordered_json("\x1b\x9B"), -1), "\"\\u001b\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace zelta::testing

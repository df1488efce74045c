// Items named as the window captions them.

#include "app/item_names.h"

#include <gtest/gtest.h>

namespace zelta {
namespace {

// Spaces, hyphens and underscores are interchangeable between words, and outer spaces are ignored,
// but the separator itself is required: "TrayOut" gives -1. So does a mere beginning such as
// "Tray".
TEST(ItemNames, CaptionsMatchWithoutRegardToCaseOrSeparator) {
  const struct {
    const char* name;
    int itemIndex;
  } cases[] = {
      {"Laser", 0},    {"MEMORY", 1},  {"controller", 2},    {" Flash ", 3},
      {"Tray Out", 4}, {"tray-in", 5}, {"spindle_motor", 6}, {"TrayOut", -1},
      {"Tray", -1},    {"", -1},       {"Laser ,", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ItemIndexByName(c.name), c.itemIndex) << c.name;
}

TEST(ItemNames, ChooseItemsMarksTheNamedOnesAndRefusesAnUnknownOrEmptyList) {
  std::array<bool, kItemCount> chosen{};
  std::string error;
  // Naming an item twice is no error: both spellings of Laser mark index 0, and "tray in" marks
  // index 5.
  ASSERT_TRUE(ChooseItems({"tray in", "Laser", "laser"}, &chosen, &error));
  EXPECT_EQ(chosen, (std::array<bool, kItemCount>{true, false, false, false, false, true, false}));

  EXPECT_FALSE(ChooseItems({"Laser", "Lamp"}, &chosen, &error));
  EXPECT_EQ(error,
            "there is no item \"Lamp\"; the items are Laser, Memory, Controller, Flash, "
            "Tray Out, Tray In, Spindle Motor");
  // An empty list is refused, not taken as all items.
  EXPECT_FALSE(ChooseItems({}, &chosen, &error));
}

}  // namespace
}  // namespace zelta

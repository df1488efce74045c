/*
 * Holds the fixed table of items in window order, and the tray and waiting rules that apply to
 * each drive test number.
 */
#include "app/self_test_items.h"

#include <array>

namespace zelta {

namespace {

// Rows 4 and 5 carry testIndex 5 and 4. TestIndexOf repeats this exchange in code, so change both
// together.
constexpr std::array<SelfTestItem, kItemCount> kItems{{
    {"Laser", "Check laser function", 0},
    {"Memory", "Check drect random access memory of optical drive device", 1},
    {"Controller", "Check main controller of optical drive device", 2},
    {"Flash", "Check flash ROM", 3},
    {"Tray Out", "Check tray out mechanism", 5},
    {"Tray In", "Check tray in mechanism", 4},
    {"Spindle Motor", "Check spindle motor function", 6},
}};

}  // namespace

const SelfTestItem& ItemAt(int itemIndex) {
  // at() throws std::out_of_range for 7 or more, and for a negative index, which the cast makes
  // huge.
  return kItems.at(static_cast<std::size_t>(itemIndex));
}

std::int16_t TestIndexOf(int itemIndex) {
  if (itemIndex == 4) return 5;
  if (itemIndex == 5) return 4;
  return static_cast<std::int16_t>(itemIndex);
}

// Takes the drive's number, not the row: Tray Out is row 4 but test 5, so it gets LoadIfOpen.
TrayPreparation TrayPreparationOf(int testIndex) {
  switch (testIndex) {
    case 0:
      return TrayPreparation::EjectUnlessNoMedium;
    case 4:
      return TrayPreparation::EjectIfClosed;
    case 5:
      return TrayPreparation::LoadIfOpen;
    default:
      return TrayPreparation::None;
  }
}

float SettleSecondsOf(int testIndex) {
  if (testIndex == 4) return 2.0f;
  if (testIndex == 5) return 1.1f;
  return 4.0f;
}

}  // namespace zelta

/*
 * Compares the item table, row by row in window order, with an expected copy: the texts, the drive
 * test behind each row, and the tray preparation and settle time of that test. ItemAt and
 * TestIndexOf are asked by row, TrayPreparationOf and SettleSecondsOf by the drive's test number.
 */
#include "app/self_test_items.h"

#include <gtest/gtest.h>

#include <string>

namespace zelta {
namespace {

struct ItemRow {
  const char* caption;
  const char* hint;
  int testIndex;
  TrayPreparation tray;
  float settle;
};

// The drive numbers Tray Out and Tray In the other way round; preparation and settle time belong
// to the drive's test.
constexpr ItemRow kRows[kItemCount] = {
    {"Laser", "Check laser function", 0, TrayPreparation::EjectUnlessNoMedium, 4.0f},
    {"Memory", "Check drect random access memory of optical drive device", 1, TrayPreparation::None,
     4.0f},
    {"Controller", "Check main controller of optical drive device", 2, TrayPreparation::None, 4.0f},
    {"Flash", "Check flash ROM", 3, TrayPreparation::None, 4.0f},
    {"Tray Out", "Check tray out mechanism", 5, TrayPreparation::LoadIfOpen, 1.1f},
    {"Tray In", "Check tray in mechanism", 4, TrayPreparation::EjectIfClosed, 2.0f},
    {"Spindle Motor", "Check spindle motor function", 6, TrayPreparation::None, 4.0f},
};

TEST(SelfTestItemsTest, RowsMatchTheWindowAndTheDrive) {
  for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
    SCOPED_TRACE(itemIndex);
    const ItemRow& row = kRows[itemIndex];
    const SelfTestItem& item = ItemAt(itemIndex);
    EXPECT_EQ(std::string(item.caption), row.caption);
    EXPECT_EQ(std::string(item.hint), row.hint);
    EXPECT_EQ(item.testIndex, row.testIndex);
    EXPECT_EQ(TestIndexOf(itemIndex), row.testIndex);
    // Looked up by the drive's test, not by the row: row 4, Tray Out, is test 5, so
    // TrayPreparationOf(5) must give LoadIfOpen and SettleSecondsOf(5) 1.1 s.
    EXPECT_EQ(TrayPreparationOf(row.testIndex), row.tray);
    EXPECT_EQ(SettleSecondsOf(row.testIndex), row.settle);
  }
}

}  // namespace
}  // namespace zelta

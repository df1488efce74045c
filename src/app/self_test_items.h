#pragma once
// The seven self-test items: their row on the window (itemIndex), the drive's number for them
// (testIndex), and what each test needs before it runs.

#include <cstdint>

namespace zelta {

inline constexpr int kItemCount = 7;

enum class TrayPreparation {
  None,
  EjectUnlessNoMedium,  // test 0: eject, unless no medium is present
  EjectIfClosed,        // test 4: eject, if the tray is closed
  LoadIfOpen,           // test 5: load, if the tray is open, then wait for readiness
};

struct SelfTestItem {
  const char* caption;  // check box caption
  const char* hint;     // check box hint
  std::int16_t testIndex;
};

// By itemIndex, 0..6.
const SelfTestItem& ItemAt(int itemIndex);
// Items 4 and 5 are exchanged; all others are equal.
std::int16_t TestIndexOf(int itemIndex);
// By testIndex, 0..6.
TrayPreparation TrayPreparationOf(int testIndex);
float SettleSecondsOf(int testIndex);

}  // namespace zelta

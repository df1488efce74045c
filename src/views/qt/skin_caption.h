#pragma once
// The caption buttons of SeSkinForm: what each is called and says, and its glyph.

#include <QIcon>

#include "views/qt/se_skin_form.h"

namespace zelta {

struct CaptionButtonInfo {
  SeSkinForm::Button button;
  const char* objectName;
  const char* accessibleName;
  const char* toolTip;
};

// In their order on the caption, left to right.
inline constexpr CaptionButtonInfo kCaptionButtons[] = {
    {SeSkinForm::kSystemMenu, "btnSystemMenu", "System menu", "Window menu (Alt+-)"},
    {SeSkinForm::kRollUp, "btnRollUp", "Roll up", "Roll the window up to its caption"},
    {SeSkinForm::kTray, "btnTray", "To the notification area",
     "Hide the window behind an icon in the notification area"},
    {SeSkinForm::kMinimise, "btnMinimise", "Minimise", "Minimise"},
    {SeSkinForm::kMaximise, "btnMaximise", "Maximise", "Maximise"},
    {SeSkinForm::kClose, "btnClose", "Close", "Close"},
};

// The button's glyph, white on the caption, drawn at 1x and 2x; alternate: the glyph of its other
// state (roll down, restore).
QIcon CaptionButtonIcon(SeSkinForm::Button button, bool alternate);

}  // namespace zelta

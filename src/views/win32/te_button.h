#pragma once
// The design's themed buttons (Start, Exit, the boxes' buttons): drawn by the program, and fading
// towards a lighter face while the mouse is over them and back when it leaves. The button stays a
// system push button for the keyboard (Space, focus) and for screen readers (its text, its state).

#include "windows_api.h"

namespace zelta::win32 {

class TeButton {
 public:
  TeButton() = default;
  ~TeButton();
  TeButton(const TeButton&) = delete;
  TeButton& operator=(const TeButton&) = delete;

  // button: a BS_OWNERDRAW push button; the object must outlive it.
  void Attach(HWND button);
  HWND Handle() const { return button; }
  // From the parent's WM_DRAWITEM. isDefault: the button Enter presses.
  void Draw(const DRAWITEMSTRUCT& item, HFONT font, bool isDefault) const;

 private:
  static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR self);
  void Step();
  void Publish();

  HWND button = nullptr;
  // 0: the plain face, 255: the hot face.
  int level = 0;
  int target = 0;
  bool tracking = false;
};

}  // namespace zelta::win32

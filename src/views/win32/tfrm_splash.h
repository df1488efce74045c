#pragma once
// frmSplash: the borderless, topmost picture that names each drive while the drives are searched.

#include <string>

#include "artwork.h"
#include "backdrop.h"
#include "base_window.h"
#include "windows_api.h"

namespace zelta::win32 {

class TfrmSplash : public BaseWindow<TfrmSplash> {
 public:
  // owner: the main window (the splash goes with it); dpi: the screen density to draw at.
  TfrmSplash(HINSTANCE instance, HWND owner, const Artwork& artwork, int dpi);
  ~TfrmSplash();
  TfrmSplash(const TfrmSplash&) = delete;
  TfrmSplash& operator=(const TfrmSplash&) = delete;

  void Show();
  // lblCurStatus, sized to its text.
  void SetStatus(const std::string& text, COLORREF colour);

  static void Register(HINSTANCE instance);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  int Scale(int value) const { return MulDiv(value, dpi, 96); }

  const Artwork& artwork;
  int dpi;
  HWND lblCurStatus = nullptr;
  HFONT statusFont = nullptr;
  HFONT boldFont = nullptr;
  COLORREF statusColour = RGB(0, 0, 255);
  Backdrop backdrop;
};

}  // namespace zelta::win32

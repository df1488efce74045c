#pragma once
// The background of a window with pictures on it, kept as one bitmap: the window paints it, and its
// child controls fill their own background from the same pixels (a pattern brush aligned to each
// child), so labels and check boxes stand on the picture as if they were transparent.

#include <functional>

#include "windows_api.h"

namespace zelta::win32 {

class Backdrop {
 public:
  Backdrop() = default;
  ~Backdrop() { Release(); }
  Backdrop(const Backdrop&) = delete;
  Backdrop& operator=(const Backdrop&) = delete;

  // Draws the background anew at the window's client size.
  void Render(HWND window, const std::function<void(HDC, int width, int height)>& draw);
  // WM_ERASEBKGND.
  void Paint(HDC dc) const;
  // WM_CTLCOLOR*: the brush for a child's device context, aligned to where the child stands.
  HBRUSH BrushFor(HDC childDc, HWND child) const;

 private:
  void Release();

  HWND owner = nullptr;
  HBITMAP bitmap = nullptr;
  HBRUSH brush = nullptr;
  int width = 0;
  int height = 0;
};

// A font of the design at a screen density (points at 72 per inch).
HFONT CreateDesignFont(const char* face, int points, bool bold, bool underline, int dpi);

}  // namespace zelta::win32

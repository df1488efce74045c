#include "backdrop.h"

#include <string_view>

namespace zelta::win32 {

void Backdrop::Release() {
  if (brush != nullptr) DeleteObject(brush);
  if (bitmap != nullptr) DeleteObject(bitmap);
  brush = nullptr;
  bitmap = nullptr;
}

void Backdrop::Render(HWND window, const std::function<void(HDC, int, int)>& draw) {
  RECT client{};
  GetClientRect(window, &client);
  const int newWidth = client.right > 0 ? client.right : 1;
  const int newHeight = client.bottom > 0 ? client.bottom : 1;
  Release();
  owner = window;
  width = newWidth;
  height = newHeight;
  HDC screen = GetDC(window);
  bitmap = CreateCompatibleBitmap(screen, width, height);
  HDC memory = CreateCompatibleDC(screen);
  const HGDIOBJ previous = SelectObject(memory, bitmap);
  draw(memory, width, height);
  SelectObject(memory, previous);
  DeleteDC(memory);
  ReleaseDC(window, screen);
  brush = CreatePatternBrush(bitmap);
}

void Backdrop::Paint(HDC dc) const {
  if (bitmap == nullptr) return;
  HDC memory = CreateCompatibleDC(dc);
  const HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
  SelectObject(memory, previous);
  DeleteDC(memory);
}

HBRUSH Backdrop::BrushFor(HDC childDc, HWND child) const {
  if (brush == nullptr) return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  POINT origin{0, 0};
  MapWindowPoints(child, owner, &origin, 1);
  SetBrushOrgEx(childDc, -origin.x, -origin.y, nullptr);
  return brush;
}

HFONT CreateDesignFont(const char* face, int points, bool bold, bool underline, int dpi) {
  return CreateFontA(
      -MulDiv(points, dpi, 72), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE,
      underline ? TRUE : FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
      DEFAULT_QUALITY,
      (std::string_view(face) == "Courier New" ? FIXED_PITCH : VARIABLE_PITCH) | FF_DONTCARE, face);
}

}  // namespace zelta::win32

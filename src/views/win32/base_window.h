#pragma once
// One window procedure for every window class of ours: it finds the object that CreateWindowEx was
// given (lpCreateParams) and forwards each message to its HandleMessage. T derives from
// BaseWindow<T> and declares
//   LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
// The object must outlive its window; the link is cut on WM_NCDESTROY.

#include "windows_api.h"

namespace zelta::win32 {

template <typename T>
class BaseWindow {
 public:
  HWND Handle() const { return window; }

  // Registers T's class under name (once per process is enough; a second call changes nothing).
  static void RegisterWindowClass(HINSTANCE instance, const char* name, HCURSOR cursor,
                                  HICON icon = nullptr, HICON smallIcon = nullptr) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &BaseWindow::WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = icon;
    windowClass.hIconSm = smallIcon;
    windowClass.hCursor = cursor;
    windowClass.lpszClassName = name;
    RegisterClassExA(&windowClass);
  }

 protected:
  BaseWindow() = default;
  ~BaseWindow() = default;
  BaseWindow(const BaseWindow&) = delete;
  BaseWindow& operator=(const BaseWindow&) = delete;

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    T* self = nullptr;
    if (message == WM_NCCREATE) {
      self = static_cast<T*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
      if (self != nullptr) {
        self->window = hwnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      }
    } else {
      self = reinterpret_cast<T*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    }
    if (self == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
      const LRESULT result = self->HandleMessage(message, wParam, lParam);
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
      self->window = nullptr;
      return result;
    }
    return self->HandleMessage(message, wParam, lParam);
  }

  HWND window = nullptr;
};

}  // namespace zelta::win32

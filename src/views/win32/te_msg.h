#pragma once
// TeMsg: the themed modal box. It wears the window's own frame (caption with the window-menu and
// close buttons, not resizable), stands centred on the screen, fades in, shows the icon of its
// kind and its text in Tahoma 8 pt bold in the colour asked for, and has one OK button (Enter,
// Space and Escape close it), or Yes and No for a question.

#include <array>
#include <memory>
#include <string>

#include "backdrop.h"
#include "base_window.h"
#include "se_skin_form.h"
#include "te_button.h"
#include "windows_api.h"

namespace zelta::win32 {

class TeMsg : public BaseWindow<TeMsg> {
 public:
  enum class Kind { Error, Warning, Information, Question };

  struct Options {
    Kind kind = Kind::Information;
    COLORREF colour = 0;
    int dpi = 96;
    // Above every window that stays on top (the splash).
    bool topmost = false;
    // A window the box must cover whole (the splash), or null.
    HWND cover = nullptr;
  };

  static void Register(HINSTANCE instance);
  // Shows the box modally over owner (disabled meanwhile; may be hidden) and returns the answer:
  // IDOK, or IDYES / IDNO for a question.
  static int Show(HINSTANCE instance, HWND owner, const std::string& text, const Options& options);

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  TeMsg(HINSTANCE instance, HWND owner, const std::string& text, const Options& options);
  ~TeMsg();

 private:
  int Scale(int value) const { return MulDiv(value, options.dpi, 96); }
  void Layout(HINSTANCE instance, const std::string& text);
  void Answer(int id);
  int DefaultId() const { return options.kind == Kind::Question ? IDYES : IDOK; }

  Options options;
  HFONT font = nullptr;
  HICON icon = nullptr;
  std::unique_ptr<SeSkinForm> skin;
  std::array<TeButton, 2> buttons;
  Backdrop backdrop;
  int answer = 0;
};

}  // namespace zelta::win32

#pragma once
// TeMsg: the themed message box. It wears the window's skin (caption with the system-menu and close
// buttons, not resizable), fades in, stands centred on the screen and has one OK button; its text
// is in the window's bold message font and the colour the window asks for.

#include <QColor>
#include <QDialog>
#include <QString>

#include "views/qt/dialogs.h"

class QLabel;
class QPushButton;

namespace zelta {

class SeSkinForm;

class TeMsg : public QDialog {
  Q_OBJECT

 public:
  TeMsg(QWidget* parent, Dialogs::Kind kind, const QString& text, const QColor& textColour);

  QLabel* MessageLabel() const { return message_; }
  QPushButton* OkButton() const { return ok_; }
  SeSkinForm* Skin() const { return skin_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* message_;
  QPushButton* ok_;
  SeSkinForm* skin_;
};

// The caption of each kind of box.
QString TeMsgCaption(Dialogs::Kind kind);

// A box stays on top while a window of ours does (the splash), so that nothing of ours covers it.
void KeepAboveOurWindows(QWidget* box);

}  // namespace zelta

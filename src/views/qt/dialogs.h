#pragma once
// The seam through which the window shows modal boxes and the file chooser, so that tests can
// answer them.

#include <QColor>
#include <QString>

class QWidget;

namespace zelta {

class Dialogs {
 public:
  // Question: the yes/no box of Question(), not one of Message()'s.
  enum class Kind { Error, Warning, Information, Question };

  virtual ~Dialogs() = default;

  // TeMsg: a modal box with one OK button; returns when it is closed.
  virtual void Message(QWidget* parent, Kind kind, const QString& text,
                       const QColor& textColour) = 0;
  // A modal yes/no question; true for yes.
  virtual bool Question(QWidget* parent, const QString& text) = 0;
  // OpenDialog1, shown modally. filter is "description|pattern"; fileName is the name the dialog
  // starts with. Returns the chosen full path, or an empty text when the operator cancels.
  virtual QString OpenFileName(QWidget* parent, const QString& filter, const QString& fileName) = 0;
  // A save dialog, shown modally, with the filter's kinds ("description|pattern|..."); it asks
  // before an existing file is replaced. Returns the chosen full path, or an empty text when the
  // operator cancels (as a seam that does not answer does).
  virtual QString SaveFileName(QWidget* /*parent*/, const QString& /*filter*/,
                               const QString& /*fileName*/) {
    return {};
  }
};

}  // namespace zelta

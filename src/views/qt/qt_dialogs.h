#pragma once
// The real boxes and file chooser behind the Dialogs seam.

#include "views/qt/dialogs.h"

namespace zelta {

class QtDialogs : public Dialogs {
 public:
  void Message(QWidget* parent, Kind kind, const QString& text, const QColor& textColour) override;
  bool Question(QWidget* parent, const QString& text) override;
  QString OpenFileName(QWidget* parent, const QString& filter, const QString& fileName) override;
  QString SaveFileName(QWidget* parent, const QString& filter, const QString& fileName) override;
};

// "Log Files(*.*)|*.*" in QFileDialog's terms. "*.*" means every file there, with or without a dot.
QString QtNameFilter(const QString& filter);

}  // namespace zelta

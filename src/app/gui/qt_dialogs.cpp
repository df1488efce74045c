/*
 * Shows the program's message boxes, its yes/no question and its file picker with Qt widgets. Each
 * call builds its box on the stack, runs it modally and returns the operator's answer, so no state
 * is kept between calls. The file picker takes a filter in the "description|patterns" form and
 * passes it through QtNameFilter first.
 */
#include "app/gui/qt_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>

#include "app/gui/theme.h"

namespace zelta {

namespace {

// Information leaves the switch for the shared return, which also serves a value outside the
// listed kinds.
QMessageBox::Icon IconOf(Dialogs::Kind kind) {
  switch (kind) {
    case Dialogs::Kind::Error:
      return QMessageBox::Critical;
    case Dialogs::Kind::Warning:
      return QMessageBox::Warning;
    case Dialogs::Kind::Information:
      break;
  }
  return QMessageBox::Information;
}

QString CaptionOf(Dialogs::Kind kind) {
  switch (kind) {
    case Dialogs::Kind::Error:
      return QStringLiteral("Error");
    case Dialogs::Kind::Warning:
      return QStringLiteral("Warning");
    case Dialogs::Kind::Information:
      break;
  }
  return QStringLiteral("Information");
}

// The size must be settled first, because the frame is centred by its size. A 400 by 200 frame on
// a 1920 by 1040 area starting at 0, 0 lands at 760, 420.
void CentreOnScreen(QWidget* box) {
  box->adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
    QRect frame = box->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    box->move(frame.topLeft());
  }
}

}  // namespace

void QtDialogs::Message(QWidget* parent, Kind kind, const QString& text, const QColor& textColour) {
  QMessageBox box(IconOf(kind), CaptionOf(kind), text, QMessageBox::Ok, parent,
                  Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                      Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  box.setObjectName(QStringLiteral("TeMsg"));
  // Plain text keeps characters such as < and & in a message from being read as markup.
  box.setTextFormat(Qt::PlainText);
  box.setFont(theme::DesignFont(QStringLiteral("Tahoma"), 8, true));
  QPalette palette = box.palette();
  palette.setColor(QPalette::WindowText, textColour);
  box.setPalette(palette);
  // A style sheet can override the palette, so the colour is also set on the label itself, found
  // by the object name Qt gives it.
  box.setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { color: %1; }").arg(textColour.name()));
  CentreOnScreen(&box);
  box.exec();
}

bool QtDialogs::Question(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Open"), text,
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Yes);
  // Closing the box without choosing counts as No.
  return box.exec() == QMessageBox::Yes;
}

QString QtDialogs::OpenFileName(QWidget* parent, const QString& filter, const QString& fileName) {
  QFileDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("OpenDialog1"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // A name that does not exist yet may be typed; the window logic asks before it is taken.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilter(QtNameFilter(filter));
  dialog.setSizeGripEnabled(true);
  if (!fileName.isEmpty()) {
    const QFileInfo info(fileName);
    // The folder is set before the bare file name is selected, since that name is looked up in the
    // current folder.
    dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
  }
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.first();
}

// Splits at the first bar: "Log Files(*.*)|*.*" becomes "Log Files(*.*) (*)". Without a bar the
// whole text is the description and the pattern is "*".
QString QtNameFilter(const QString& filter) {
  const qsizetype bar = filter.indexOf(QLatin1Char('|'));
  const QString description = bar < 0 ? filter : filter.left(bar);
  QStringList patterns = (bar < 0 ? QStringLiteral("*") : filter.mid(bar + 1))
                             .split(QLatin1Char(';'), Qt::SkipEmptyParts);
  for (QString& pattern : patterns) {
    // Qt takes the dot literally, so "*.*" would leave out names that have no dot.
    if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
  }
  return QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' ')));
}

}  // namespace zelta

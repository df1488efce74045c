#include "views/qt/qt_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include "views/qt/te_msg.h"

namespace zelta {

void QtDialogs::Message(QWidget* parent, Kind kind, const QString& text, const QColor& textColour) {
  TeMsg box(parent, kind, text, textColour);
  box.exec();
}

bool QtDialogs::Question(QWidget* parent, const QString& text) {
  TeMsg box(parent, Kind::Question, text,
            parent != nullptr ? parent->palette().windowText().color() : QColor(Qt::black));
  return box.exec() == QDialog::Accepted;
}

QString QtDialogs::OpenFileName(QWidget* parent, const QString& filter, const QString& fileName) {
  QFileDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("OpenDialog1"));
  // A name that does not exist yet must be typeable on every desktop: the native open dialogs
  // (GTK, the portal, KDE) accept only existing files, their save dialogs any name. So it is a save
  // dialog that opens, without its own overwrite question; the window logic asks before a new file
  // is taken.
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // After the accept mode, which names the dialog after itself.
  dialog.setWindowTitle(QStringLiteral("Open"));
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("&Open"));
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilter(QtNameFilter(filter));
  dialog.setSizeGripEnabled(true);
  if (!fileName.isEmpty()) {
    const QFileInfo info(fileName);
    dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
  }
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.first();
}

QString QtDialogs::SaveFileName(QWidget* parent, const QString& filter, const QString& fileName) {
  QFileDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("SaveDialog"));
  dialog.setWindowTitle(QStringLiteral("Save report"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Each "description|pattern" pair a kind of its own; a name typed without its extension gets
  // the chosen kind's.
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList kinds;
  QStringList suffixes;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    kinds << QtNameFilter(parts[i] + QLatin1Char('|') + parts[i + 1]);
    suffixes << parts[i + 1].section(QLatin1Char('.'), -1);
  }
  dialog.setNameFilters(kinds);
  if (!suffixes.isEmpty()) dialog.setDefaultSuffix(suffixes.first());
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& kind) {
    const qsizetype at = kinds.indexOf(kind);
    if (at >= 0) dialog.setDefaultSuffix(suffixes[at]);
  });
  dialog.setSizeGripEnabled(true);
  if (!fileName.isEmpty()) dialog.selectFile(fileName);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.first();
}

QString QtNameFilter(const QString& filter) {
  const qsizetype bar = filter.indexOf(QLatin1Char('|'));
  const QString description = bar < 0 ? filter : filter.left(bar);
  QStringList patterns = (bar < 0 ? QStringLiteral("*") : filter.mid(bar + 1))
                             .split(QLatin1Char(';'), Qt::SkipEmptyParts);
  for (QString& pattern : patterns) {
    if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
  }
  return QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' ')));
}

}  // namespace zelta

#include "views/qt/theme.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QWidget>

#include "views/qt/zelta_style.h"

namespace zelta::theme {

namespace {

// Narrow sans faces first for Tahoma: the captions were fitted to its widths. Courier's widths
// for Courier New, so the columns of the drive list keep their places.
const QHash<QString, QStringList>& StandIns() {
  static const QHash<QString, QStringList> standIns = {
      {QStringLiteral("Tahoma"),
       {QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Nimbus Sans Narrow"),
        QStringLiteral("Arial Narrow"), QStringLiteral("Nimbus Sans"), QStringLiteral("Arial"),
        QStringLiteral("DejaVu Sans")}},
      {QStringLiteral("Courier New"),
       {QStringLiteral("Liberation Mono"), QStringLiteral("Nimbus Mono PS"),
        QStringLiteral("Cousine"), QStringLiteral("DejaVu Sans Mono")}},
  };
  return standIns;
}

}  // namespace

QString ResolveFamily(const QString& designFamily) {
  static QHash<QString, QString> resolved;
  if (const auto found = resolved.constFind(designFamily); found != resolved.constEnd()) {
    return *found;
  }
  QString family = designFamily;
  if (!QFontDatabase::hasFamily(designFamily)) {
    for (const QString& standIn : StandIns().value(designFamily)) {
      if (QFontDatabase::hasFamily(standIn)) {
        family = standIn;
        break;
      }
    }
  }
  resolved.insert(designFamily, family);
  return family;
}

QFont DesignFont(const QString& family, int pointSize, bool bold) {
  QFont font(ResolveFamily(family), pointSize);
  font.setBold(bold);
  if (family == QLatin1String("Courier New")) {
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
  }
  return font;
}

void ApplyFonts(QWidget* root) {
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* widget : widgets) {
    if (!widget->testAttribute(Qt::WA_SetFont)) continue;
    QFont font = widget->font();
    const QString family = font.family();
    const QString standIn = ResolveFamily(family);
    if (standIn == family) continue;
    font.setFamilies({standIn});
    if (family == QLatin1String("Courier New")) {
      font.setStyleHint(QFont::TypeWriter);
      font.setFixedPitch(true);
    }
    widget->setFont(font);
  }
}

void InstallStyle(QApplication& application) {
  application.setStyle(new ZeltaStyle);
}

QString StyleSheet() {
  QFile file(QStringLiteral(":/zelta/theme/zelta.qss"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace zelta::theme

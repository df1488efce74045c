#include "views/qt/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include "views/qt/zelta_style.h"

namespace zelta::theme {

namespace {

// For Tahoma, DejaVu Sans Condensed first (Debian's fonts-dejavu-extra): every caption of the
// window comes within a pixel or two of its Tahoma width at 8 pt, bold and regular, with a real
// bold at every scale. Then narrow faces: the captions were fitted to Tahoma's widths. Courier's
// widths for Courier New, so the columns of the drive list keep their places.
const QHash<QString, QStringList>& StandIns() {
  static const QHash<QString, QStringList> standIns = {
      {QStringLiteral("Tahoma"),
       {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow"),
        QStringLiteral("Nimbus Sans Narrow"), QStringLiteral("Arial Narrow"),
        QStringLiteral("Nimbus Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")}},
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

void FitCaption(QCheckBox* box) {
  box->ensurePolished();
  QFont font = box->font();
  font.setStretch(QFont::AnyStretch);
  const auto width = [&](int stretch) {
    QFont narrowed = font;
    narrowed.setStretch(stretch);
    return QFontMetrics(narrowed).horizontalAdvance(box->text());
  };
  QStyleOptionButton option;
  option.initFrom(box);
  option.text = box->text();
  const int room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width();
  if (QFontMetrics(font).horizontalAdvance(box->text()) > room) {
    // Stretch is relative to the face's own width (a condensed face is less than 100): the widest
    // that fits is searched for.
    int fits = 1;
    for (int low = 1, high = 200; low <= high;) {
      const int middle = (low + high) / 2;
      if (width(middle) <= room) {
        fits = middle;
        low = middle + 1;
      } else {
        high = middle - 1;
      }
    }
    font.setStretch(fits);
  }
  box->setFont(font);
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

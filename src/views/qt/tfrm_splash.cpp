/*
 * Shows the start-up picture in a frameless window that stays on top, centred on the primary
 * screen, with the version filled in. Its owner changes the status line through the label that
 * lblCurStatus() hands out.
 */
#include "views/qt/tfrm_splash.h"

#include <QGuiApplication>
#include <QScreen>

#include "ui_tfrm_splash.h"
#include "views/qt/artwork.h"
#include "views/qt/theme.h"
#include "zelta_version.h"

namespace zelta {

TfrmSplash::TfrmSplash(QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ui(std::make_unique<Ui::TfrmSplash>()) {
  ui->setupUi(this);
  ui->lblVersion->setText(QStringLiteral("v") + QString::fromLatin1(kVersionText));
  theme::ApplyFonts(this);
  ui->imgSplash->setPixmap(artwork::SplashPicture(devicePixelRatioF()));
  ui->lblCurStatus->adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
    QRect frame = geometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

// Defined here because unique_ptr needs the complete form type to delete it.
TfrmSplash::~TfrmSplash() = default;

QLabel* TfrmSplash::lblCurStatus() const {
  return ui->lblCurStatus;
}

}  // namespace zelta

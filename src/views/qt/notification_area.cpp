// The desktop's tray, where SeSkinForm sends the window "to the notification area".

#include <QSystemTrayIcon>

#include "views/qt/se_skin_form.h"

namespace zelta {

namespace {

// Keeps a tray icon only between Show() and Hide(); tray_ is null otherwise.
class TrayArea : public NotificationArea {
 public:
  bool Available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

  void Show(const QIcon& icon, const QString& toolTip, std::function<void()> restore) override {
    // A second Show() replaces the earlier icon, whose connection goes with it.
    tray_ = std::make_unique<QSystemTrayIcon>(icon);
    tray_->setToolTip(toolTip);
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated,
                     [restore = std::move(restore)](QSystemTrayIcon::ActivationReason reason) {
                       // The context-menu click is left out; any other activation, such as a click
                       // or double click, calls restore.
                       if (reason != QSystemTrayIcon::Context) restore();
                     });
    tray_->show();
  }

  // Destroying the icon removes it from the tray; without one this does nothing.
  void Hide() override { tray_.reset(); }

 private:
  std::unique_ptr<QSystemTrayIcon> tray_;
};

}  // namespace

std::unique_ptr<NotificationArea> SystemNotificationArea() {
  return std::make_unique<TrayArea>();
}

}  // namespace zelta

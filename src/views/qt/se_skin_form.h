#pragma once
// SeSkinForm1: the window's own frame. The form becomes frameless and the skin draws the border and
// a caption with its buttons around a client widget, so the frame is the same thickness on every
// desktop, with or without a window manager. Moving and resizing go through the window system
// where it offers them, and are done by hand where it does not (an X server without a manager).

#include <QIcon>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/skin_frame_metrics.h"

class QLabel;
class QMenu;
class QToolButton;
class QVariantAnimation;

namespace zelta {

// Where the skin sends a window "to the notification area": the real one is the desktop's tray;
// tests put in their own.
class NotificationArea {
 public:
  virtual ~NotificationArea() = default;
  virtual bool Available() const = 0;
  // Shows the icon; restore runs when the operator activates it.
  virtual void Show(const QIcon& icon, const QString& toolTip, std::function<void()> restore) = 0;
  virtual void Hide() = 0;
};

// The desktop's tray (QSystemTrayIcon).
std::unique_ptr<NotificationArea> SystemNotificationArea();

class SeSkinForm : public QWidget, public SkinFrameMetrics {
  Q_OBJECT

 public:
  // Frames form around client (both owned by form). buttons: an or of Button.
  SeSkinForm(QWidget* form, QWidget* client, int buttons, bool resizable);
  ~SeSkinForm() override;

  // The frame around the client; none while the skin is off.
  QMargins FrameMargins() const;
  // Off: no frame, no caption, no effects; the client fills the form.
  void SetSkinActive(bool active);
  bool SkinActive() const { return active_; }
  // Fading in on show, out on close, and the folding of roll-up.
  void SetEffects(bool on) { effects_ = on; }
  bool Effects() const { return effects_ && active_; }

  void RollUp();
  void RollDown();
  bool RolledUp() const { return rolledUp_; }
  void SendToNotificationArea();
  void RestoreFromNotificationArea();
  bool InNotificationArea() const { return inNotificationArea_; }
  void Minimise();
  void ToggleMaximise();
  bool Maximised() const;
  // The window menu, at a global position.
  void ShowSystemMenu(const QPoint& globalPos);
  QMenu* SystemMenu() const { return menu_; }

  // Not owned; null brings back the desktop's tray.
  void SetNotificationArea(NotificationArea* area);

  // Fades the form out and then runs done; false (done not run) when there is nothing to fade.
  bool FadeOut(std::function<void()> done);
  // A FadeOut has begun and its done has not run yet.
  bool FadingOut() const;
  // A roll-up or roll-down is under way.
  bool Rolling() const;

  QToolButton* CaptionButton(Button button) const;
  // The caption buttons in their order on the caption (for the form's tab chain).
  QList<QWidget*> CaptionButtons() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Arrange();
  void UpdateButtons();
  void UpdateMenu();
  Qt::Edges EdgesAt(const QPoint& pos) const;
  void BeginMove(const QPoint& globalPos);
  void BeginResize(Qt::Edges edges, const QPoint& globalPos);
  void AnimateHeight(int to, std::function<void()> done);
  void FadeIn();
  NotificationArea& Area();

  QWidget* form_;
  QWidget* client_;
  QWidget* caption_;
  QLabel* title_;
  QToolButton* buttons_[6] = {};
  QMenu* menu_;
  bool resizable_;
  bool active_ = true;
  bool effects_ = true;
  bool rolledUp_ = false;
  bool inNotificationArea_ = false;
  int unrolledHeight_ = 0;
  QSize unrolledMinimum_;
  QRect restoreGeometry_;
  bool ownMaximised_ = false;
  bool fadingOut_ = false;

  // A move or resize done by hand, where the window system offers none.
  enum class Drag { None, Move, Resize };
  Drag drag_ = Drag::None;
  Qt::Edges dragEdges_;
  QPoint dragStart_;
  QRect dragGeometry_;

  std::unique_ptr<NotificationArea> systemArea_;
  NotificationArea* area_ = nullptr;
  QPointer<QVariantAnimation> fade_;
  QPointer<QVariantAnimation> roll_;
};

}  // namespace zelta

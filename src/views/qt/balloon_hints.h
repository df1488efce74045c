#pragma once
// RzBalloonHints1: every hint of one window shown as a balloon with a shadow, 350 ms after the
// mouse comes to rest over the control, its text wrapped at 220 pixels.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "app/balloon_metrics.h"

namespace zelta {

class Balloon : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTextWidth = BalloonMetrics::kTextWidth;

  Balloon();
  void ShowAt(const QPoint& tip, const QString& text);
  QString Text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QRect textRect_;
  bool tailUp_ = true;
  int tailX_ = 0;
};

class BalloonHints : public QObject {
  Q_OBJECT

 public:
  static constexpr int kDelayMs = BalloonMetrics::kDelayMs;

  // Shows the hints of the controls of window; watches the application's events for that.
  explicit BalloonHints(QWidget* window);
  ~BalloonHints() override;

  // The balloon shown now, or null.
  const Balloon* Shown() const;
  int DelayMs() const { return wakeUp_.interval(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* HintOwner(QWidget* widget) const;
  void WakeUp();
  void Hide();

  QWidget* window_;
  QPointer<QWidget> pending_;
  QPoint pendingPos_;
  QTimer wakeUp_;
  QTimer fallAsleep_;
  Balloon* balloon_ = nullptr;
};

}  // namespace zelta

#pragma once
// The themed push button: it fades towards its highlight when the mouse enters and back when it
// leaves.

#include <QPushButton>
#include <QVariantAnimation>

namespace zelta {

class TeButton : public QPushButton {
  Q_OBJECT

 public:
  explicit TeButton(QWidget* parent = nullptr);

  // 0 at rest, 1 fully highlighted.
  qreal HoverLevel() const { return hoverLevel_; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void FadeTo(qreal level);

  qreal hoverLevel_ = 0.0;
  QVariantAnimation fade_;
};

}  // namespace zelta

#pragma once
// The application style: Fusion, with the theme's own check boxes drawn as vectors so that they
// stay crisp at any pixel ratio and keep their frame on the theme's light panels.

#include <QProxyStyle>

namespace zelta {

class ZeltaStyle : public QProxyStyle {
  Q_OBJECT

 public:
  ZeltaStyle();

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

}  // namespace zelta

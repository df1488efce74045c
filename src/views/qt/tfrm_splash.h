#pragma once
// frmSplash: the picture shown while the drives are being identified, with a status line.

#include <QWidget>
#include <memory>

namespace Ui {
class TfrmSplash;
}
class QLabel;

namespace zelta {

class TfrmSplash : public QWidget {
  Q_OBJECT

 public:
  // A window of its own that owner destroys with itself.
  explicit TfrmSplash(QWidget* owner);
  ~TfrmSplash() override;

  QLabel* lblCurStatus() const;

 private:
  std::unique_ptr<Ui::TfrmSplash> ui;
};

}  // namespace zelta

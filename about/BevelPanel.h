#pragma once

#include <QFrame>

namespace pivex::about {

// A panel in the button-face colour with a single border line, a raised
// outer bevel and a lowered inner bevel, each 3 pixels wide. Its contents
// rectangle is the area inside the border and both bevels.
class TBevelPanel : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kBorderWidth = 1;
  static constexpr int kBevelWidth = 3;
  static constexpr int kInset = kBorderWidth + 2 * kBevelWidth;

  explicit TBevelPanel(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace pivex::about

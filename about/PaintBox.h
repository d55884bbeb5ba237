#pragma once

#include <QImage>
#include <QWidget>

namespace pivex::about {

// A drawing surface: shows, from its top-left corner, the last picture
// copied to it.
class TPaintBox : public QWidget {
  Q_OBJECT

 public:
  explicit TPaintBox(QWidget* parent = nullptr);

  // Copies a whole picture to the box; the box shows it at its next repaint.
  void CopyFrom(const QImage& picture);

  // Forgets the picture.
  void Clear();

  const QImage& Picture() const { return picture_; }

 signals:
  // Each copy, as it happens: lets a watcher see every frame of a scroll.
  void Copied();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

}  // namespace pivex::about

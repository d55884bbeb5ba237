#pragma once

class QWidget;

namespace pivex::app {

// The busy pointer over the band of fields and the picture while it lives,
// the default pointer again however its scope ends.
class BusyCursors {
 public:
  BusyCursors(QWidget* first, QWidget* second);
  ~BusyCursors();
  BusyCursors(const BusyCursors&) = delete;
  BusyCursors& operator=(const BusyCursors&) = delete;

 private:
  QWidget* first_;
  QWidget* second_;
};

}  // namespace pivex::app

/*
 * Sets the wait cursor on two widgets and unsets it on destruction; both must outlive it.
 */
#include "app/BusyCursors.h"

#include <QWidget>

namespace pivex::app {

BusyCursors::BusyCursors(QWidget* first, QWidget* second) : first_(first), second_(second) {
  first_->setCursor(Qt::WaitCursor);
  second_->setCursor(Qt::WaitCursor);
}

BusyCursors::~BusyCursors() {
  second_->unsetCursor();
  first_->unsetCursor();
}

}  // namespace pivex::app

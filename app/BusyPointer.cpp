/*
 * Pushes a wait cursor on Qt's override stack and pops it, so uses nest.
 */
#include "app/BusyPointer.h"

#include <QApplication>
#include <QCursor>

namespace pivex::app {

BusyPointer::BusyPointer() {
  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyPointer::~BusyPointer() {
  QApplication::restoreOverrideCursor();
}

}  // namespace pivex::app

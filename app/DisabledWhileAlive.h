#pragma once

#include <QList>

#include <array>
#include <utility>
#include <vector>

class QAction;
class QPushButton;

namespace pivex::app {

// Greys the given menu items and buttons while it lives, then gives each
// back the enabled state it had.
class DisabledWhileAlive {
 public:
  DisabledWhileAlive(const QList<QAction*>& items, const std::array<QPushButton*, 4>& buttons);
  ~DisabledWhileAlive();
  DisabledWhileAlive(const DisabledWhileAlive&) = delete;
  DisabledWhileAlive& operator=(const DisabledWhileAlive&) = delete;

 private:
  std::vector<std::pair<QAction*, bool>> items_;
  std::vector<std::pair<QPushButton*, bool>> buttons_;
};

}  // namespace pivex::app

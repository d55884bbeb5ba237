/*
 * Saves the enabled state of each control before disabling it and writes it back on destruction;
 * the controls are not owned and must outlive the object.
 */
#include "app/DisabledWhileAlive.h"

#include <QAction>
#include <QPushButton>

namespace pivex::app {

DisabledWhileAlive::DisabledWhileAlive(const QList<QAction*>& items,
                                       const std::array<QPushButton*, 4>& buttons) {
  for (QAction* item : items) {
    // Read before the disabling below, so a control that was already grey stays grey afterwards.
    items_.emplace_back(item, item->isEnabled());
    item->setEnabled(false);
  }
  for (QPushButton* button : buttons) {
    buttons_.emplace_back(button, button->isEnabled());
    button->setEnabled(false);
  }
}

DisabledWhileAlive::~DisabledWhileAlive() {
  for (const auto& [item, enabled] : items_) item->setEnabled(enabled);
  for (const auto& [button, enabled] : buttons_) button->setEnabled(enabled);
}

}  // namespace pivex::app

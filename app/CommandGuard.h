#pragma once

#include <functional>

class QWidget;

namespace pivex::app {

// Runs one command of the user to its end. A failure ends the command at the
// failing step, keeping what it changed before, and shows the failure box
// over `parent`; nothing escapes into the event loop. This is the one place
// where the window catches failures.
void RunGuarded(QWidget* parent, const std::function<void()>& command);

}  // namespace pivex::app

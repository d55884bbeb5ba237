#include "app/CommandGuard.h"

#include <exception>

#include "app/MessageBoxes.h"
#include "engine/base/Failure.h"

namespace pivex::app {

void RunGuarded(QWidget* parent, const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception&) {
    // A failure, memory, or anything else the system refused (a thread, a
    // lock): shown in French rather than ending the program.
    ShowFailureBox(parent, engine::MessageOf(std::current_exception()).text);
  }
}

}  // namespace pivex::app

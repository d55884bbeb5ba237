#include "app/CommandGuard.h"

#include <exception>
#include <new>

#include "app/MessageBoxes.h"
#include "engine/Failure.h"
#include "engine/Messages.h"

namespace pivex::app {

void RunGuarded(QWidget* parent, const std::function<void()>& command) {
  try {
    command();
  } catch (const engine::Failure& failure) {
    ShowFailureBox(parent, failure.what());
  } catch (const std::bad_alloc&) {
    ShowFailureBox(parent, messages::kOutOfMemory);
  } catch (const std::exception& other) {
    // Not expected from the engine; shown rather than ending the program.
    ShowFailureBox(parent, other.what());
  }
}

}  // namespace pivex::app

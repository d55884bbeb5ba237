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
  } catch (const std::exception&) {
    // Anything else the system refused (a thread, a lock): shown in French
    // rather than ending the program.
    ShowFailureBox(parent, messages::kSystemResources);
  }
}

}  // namespace pivex::app

#include <QApplication>
#include <optional>

#include "app/Application.h"
#include "app/DisplayGuard.h"
#include "app/PivexFun.h"

int main(int argc, char* argv[]) {
  // Where no display can be opened, this says so in French and ends here.
  std::optional<pivex::app::DisplayGuard> guard(std::in_place);
  QApplication application(argc, argv);
  guard.reset();
  pivex::app::SetUpApplication(application);
  pivex::app::TPivexFun window;
  // `pivex SAMPLE.bmp`, as a file manager's "Open with" starts it; the
  // toolkit has taken its own options out of argv.
  if (argc > 1) window.ChooseAtStart(argv[1]);
  window.show();
  return QApplication::exec();
}

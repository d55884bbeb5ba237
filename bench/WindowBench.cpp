// The window's series run, timed: the main window chooses the sample through
// its file-dialog seam, learns the four corners with the pointer at the given
// positions, then "Action de détourage" runs, as the user would start it.
//
// Usage: bench_window SAMPLE HGX HGY HDX HDY BGX BGY BDX BDY
// Prints the seconds of the series run alone (window set up excluded).
// Run it with QT_QPA_PLATFORM=offscreen where no display is at hand.

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QString>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/PivexFun.h"

int main(int argc, char** argv) {
  if (argc != 10) {
    std::fprintf(stderr, "usage: %s SAMPLE HGX HGY HDX HDY BGX BGY BDX BDY\n", argv[0]);
    return 2;
  }
  QApplication application(argc, argv);
  pivex::app::TPivexFun window;
  window.show();
  QApplication::processEvents();

  const QString sample = QString::fromLocal8Bit(argv[1]);
  window.SetOpenDialogRunner([sample](QFileDialog&) { return std::optional<QString>(sample); });
  window.NomduFichier1Click();

  using Learn = void (pivex::app::TPivexFun::*)();
  const Learn learn[4] = {
      &pivex::app::TPivexFun::HautGauche1Click, &pivex::app::TPivexFun::HautDroit1Click,
      &pivex::app::TPivexFun::BasGauche1Click, &pivex::app::TPivexFun::BasDroit1Click};
  for (int c = 0; c < 4; ++c) {
    (window.*learn[c])();
    window.Image1MouseMove(std::atoi(argv[2 + 2 * c]), std::atoi(argv[3 + 2 * c]));
    window.Image1Click();
  }
  QApplication::processEvents();

  // The menu command, through the window's own dispatch.
  QAction* action = window.findChild<QAction*>(QStringLiteral("Action1"));
  const auto start = std::chrono::steady_clock::now();
  if (action != nullptr) {
    action->trigger();
  } else {
    window.Action1Click();
  }
  const auto end = std::chrono::steady_clock::now();
  std::printf("%.6f\n", std::chrono::duration<double>(end - start).count());
  return 0;
}

// Takes a picture of the main window as a person sees it: loads a sample,
// learns up to four corners with the pointer (the last one is left being
// learned, the pointer over it), and saves the whole window, menu bar
// included. With --frame, under a window manager, the picture is taken from
// the screen and holds the manager's frame too: title bar and caption.
//
//   pivex-screenshot [--frame] SAMPLE.bmp OUT.png X Y [X Y ...]

#include <QApplication>
#include <QFileDialog>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTextStream>
#include <QWidget>
#include <optional>

#include "app/Application.h"
#include "app/PivexFun.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QStringList args = QApplication::arguments();
  const bool withFrame = args.size() > 1 && args[1] == QLatin1String("--frame");
  if (withFrame) args.removeAt(1);
  if (args.size() < 5 || (args.size() - 3) % 2 != 0 || args.size() > 11) {
    QTextStream(stderr) << "usage: pivex-screenshot [--frame] SAMPLE.bmp OUT.png X Y [X Y ...]\n";
    return 2;
  }
  pivex::app::SetUpApplication(application);
  pivex::app::TPivexFun window;
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;

  const QString sample = args[1];
  window.SetOpenDialogRunner([&](QFileDialog&) -> std::optional<QString> { return sample; });
  window.findChild<QAction*>(QStringLiteral("NomduFichier1"))->trigger();

  QWidget* image = window.findChild<QWidget*>(QStringLiteral("Image1"));
  auto* box = window.findChild<QScrollArea*>(QStringLiteral("ScrollBox1"));
  QWindow* handle = window.windowHandle();
  const char* const commands[] = {"HautGauche1", "HautDroit1", "BasGauche1", "BasDroit1"};
  const int corners = static_cast<int>(args.size() - 3) / 2;
  for (int i = 0; i < corners; ++i) {
    const QPoint at(args[3 + 2 * i].toInt(), args[4 + 2 * i].toInt());
    window.findChild<QAction*>(QString::fromUtf8(commands[i]))->trigger();
    box->ensureVisible(at.x(), at.y(), 60, 60);  // scrolled to, as the user would
    QApplication::processEvents();
    const QPoint inWindow = image->mapTo(&window, at);
    QTest::mouseMove(handle, inWindow);
    if (i + 1 < corners) QTest::mouseClick(handle, Qt::LeftButton, {}, inWindow);
  }
  QTest::qWait(200);  // let the window system draw the last changes

  // Where the controls are, in the window's pixels, to compare with the
  // picture.
  QTextStream out(stdout);
  out << "window " << window.width() << " x " << window.height() << ", client "
      << window.centralWidget()->width() << " x " << window.centralWidget()->height() << "\n";
  for (const char* name :
       {"Panel1", "ScrollBox1", "NomGenerique", "Label1", "Label2", "Label3", "XHG", "PHG",
        "TestHG", "XHD", "TestHD", "XBG", "TestBG", "XBD", "TestBD", "NomLect", "NomEcr"}) {
    const QWidget* control = window.findChild<QWidget*>(QString::fromUtf8(name));
    const QRect place(control->mapTo(&window, QPoint(0, 0)), control->size());
    out << name << ": " << place.x() << ", " << place.y() << "  " << place.width() << " x "
        << place.height() << (control->isHidden() ? "  (hidden)" : "") << "\n";
  }
  if (withFrame) {
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) return 1;
    QTest::qWait(300);  // the frame drawn as active
    out << "frame " << window.frameGeometry().x() << ", " << window.frameGeometry().y() << "  "
        << window.frameGeometry().width() << " x " << window.frameGeometry().height() << "\n";
  }
  const QPixmap picture = withFrame
                              ? window.screen()->grabWindow(
                                    0, window.frameGeometry().x(), window.frameGeometry().y(),
                                    window.frameGeometry().width(), window.frameGeometry().height())
                              : window.grab();
  const bool saved = picture.save(args[2]);
  return saved ? 0 : 1;
}

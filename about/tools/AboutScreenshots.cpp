// Opens the about window as the program does and saves two pictures of it:
// FOLDER/about.png at rest and FOLDER/about-scroll.png in the middle of a
// history scroll. Needs a display: xvfb-run -a -s "-screen 0 1024x768x24".
//
//   about_screenshots [FOLDER]      (FOLDER defaults to "docs")

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QTextStream>
#include <QTimer>

#include <chrono>
#include <cstdio>

#include "about/AboutTexts.h"
#include "about/Apropos.h"
#include "about/FontSubstitutes.h"
#include "about/PaintBox.h"
#include "about/Propos.h"

namespace {

using namespace pivex::about;

// Counts the paint box's repaints: one per scroller step.
class PaintCounter : public QObject {
 public:
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return QObject::eventFilter(watched, event);
  }
};

bool Save(QWidget* window, const QString& path) {
  const bool saved = window->grab().save(path);
  std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "saved" : "could not save",
               qPrintable(path));
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QGuiApplication::setApplicationDisplayName(QString());
  InstallFontSubstitutes();
  const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));
  const int stepsBeforeShot = 150;

  TPropos propos;
  propos.PCaption = kAboutCaption;
  propos.PVersion = kAboutVersion;
  propos.Lignes += AboutHistoryBlock();

  bool ok = true;
  bool scrollShot = false;
  PaintCounter counter;
  // Grabs the window once the scroll has run for a while; a timer of its
  // own, since the one that starts the scroll is busy until it ends.
  QTimer shooter;
  shooter.setInterval(0);
  QObject::connect(&shooter, &QTimer::timeout, [&] {
    if (scrollShot || Apropos == nullptr || counter.count < stepsBeforeShot) return;
    scrollShot = true;
    ok = Save(Apropos, folder.filePath(QStringLiteral("about-scroll.png"))) && ok;
  });
  QTimer starter;
  starter.setInterval(0);
  QObject::connect(&starter, &QTimer::timeout, [&] {
    if (Apropos == nullptr || !Apropos->isVisible()) return;
    starter.stop();
    ok = Save(Apropos, folder.filePath(QStringLiteral("about.png"))) && ok;
    Apropos->PaintBox1->installEventFilter(&counter);
    TApropos::SetScrollPauses(std::chrono::milliseconds(2), std::chrono::milliseconds(0));
    shooter.start();
    Apropos->Button1->click();  // returns when the scroll has ended
    Apropos->close();
  });
  starter.start();
  propos.Execute();
  return ok && scrollShot ? 0 : 1;
}

// The windows on a Wayland desktop (weston, which with-weston.sh starts),
// where Qt draws the title bar itself: the about window wide enough for its
// caption there, with a fixed size, and the main window as designed. On any
// other platform every case is skipped.

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

#include "about/AboutTexts.h"
#include "about/Apropos.h"
#include "app/Application.h"
#include "app/PivexFun.h"
#include "app/tests/Fixtures.h"

using namespace pivex::app;
using namespace pivex::app::test;

class WaylandTest : public QObject, protected WindowFixture {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QuietPlatformNotes();
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
      QSKIP("needs a Wayland desktop: run it through with-weston.sh");
    }
  }
  void init() { OpenWindow(); }
  void cleanup() { CloseWindow(); }

  void mainWindowAsDesigned() {
    QCOMPARE(window_->centralWidget()->size(), QSize(831, 535));
    QVERIFY(window_->findChild<QWidget*>(QStringLiteral("ClientArea")) == nullptr);
  }

  void aboutCaptionFits() {
    bool exposed = false;
    QSize minimum, maximum, size;
    Qt::WindowFlags flags;
    QString caption;
    QTimer watch;
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, this, [&] {
      pivex::about::TApropos* about = pivex::about::Apropos;
      if (about == nullptr || !about->isVisible()) return;
      watch.stop();
      exposed = QTest::qWaitForWindowExposed(about);
      minimum = about->minimumSize();
      maximum = about->maximumSize();
      size = about->size();
      flags = about->windowFlags();
      caption = about->windowTitle();
      about->reject();
    });
    watch.start();
    Choose(*window_, "Apropo1");
    QVERIFY(exposed);
    // The design's caption, whole: Qt's decoration centres it on the title
    // bar, in the application's font at 14 pixels, and cuts it at the three
    // buttons of 22 pixels on the right.
    QCOMPARE(caption, QString::fromUtf8(pivex::about::kAboutCaption));
    QFont title = QGuiApplication::font();
    title.setPixelSize(14);
    QVERIFY2(size.width() >= QFontMetrics(title).horizontalAdvance(caption) + 2 * 3 * 22,
             qPrintable(QString::number(size.width())));
    qInfo("about window %d x %d under Wayland", size.width(), size.height());
    QCOMPARE(size.height(), 184);
    // Fixed: nothing to resize, minimise or maximise.
    QCOMPARE(minimum, maximum);
    QCOMPARE(size, minimum);
    QVERIFY(flags & Qt::MSWindowsFixedSizeDialogHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
  }
};

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  SetUpApplication(application);
  WaylandTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "WaylandTest.moc"

// The windows on a real X server with a window manager, driven with real
// input (xdotool): what the offscreen platform cannot show, such as popups,
// focus, the window manager's close box, its frame and its placement of
// windows. Run through with-desktop.sh, which starts Xvfb and openbox; on any
// other platform every case is skipped.
//
// `app_DesktopTest --run-series FOLDER` is the program as a user starts it,
// for the close during a series run: it chooses FOLDER/ECRAN01.bmp, learns
// the four corners, prints its window's id and runs the series inside the
// event loop, each picture slowed down as on a slow machine.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <iterator>
#include <optional>

#include "about/Apropos.h"
#include "app/Application.h"
#include "app/PivexDec.h"
#include "app/PivexFun.h"
#include "app/tests/Fixtures.h"
#include "engine/picture/PixelRead.h"

using namespace pivex::app;
using namespace pivex::app::test;

namespace {

const char* const kCaption = "Détourage automatique d'une série de  copies d'écran";

struct Marker {
  QPoint at;
  std::uint32_t colour;
};

// A 40 x 30 screenshot framed by red, green, blue and yellow markers.
const Marker kFrame[] = {
    {{5, 4}, 0x0000FF}, {{33, 4}, 0x00FF00}, {{5, 24}, 0xFF0000}, {{33, 24}, 0x00FFFF}};
const char* const kCornerCommands[] = {"HautGauche1", "HautDroit1", "BasGauche1", "BasDroit1"};

std::vector<std::uint8_t> Screenshot() {
  return Bmp24(40, 30, [](int x, int y) -> std::uint32_t {
    for (const Marker& m : kFrame) {
      if (m.at == QPoint(x, y)) return m.colour;
    }
    return 0xFFFFFF;
  });
}

// Runs xdotool to its end; true when it succeeded.
bool Xdo(const QStringList& arguments) {
  return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// A property of a window as xprop prints it, in UTF-8.
QString WindowProperty(WId window, const char* property) {
  QProcess xprop;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  xprop.setProcessEnvironment(environment);
  xprop.start(QStringLiteral("xprop"),
              {QStringLiteral("-id"), QString::number(window), QString::fromLatin1(property)});
  if (!xprop.waitForFinished(5000)) return {};
  return QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
}

// The numbers of a property such as _NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 22, 4.
QList<int> NumbersOf(const QString& printed) {
  QList<int> numbers;
  const QString values = printed.section(QLatin1Char('='), 1);
  for (const QString& value : values.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    numbers << value.trimmed().toInt(nullptr, 0);  // decimal or 0x
  }
  return numbers;
}

// Whether a BMP file is whole: its size is the one its header gives.
bool WholeBmp(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  if (bytes.size() < 54 || !bytes.startsWith("BM")) return false;
  const auto byteAt = [&bytes](int i) {
    return static_cast<quint32>(static_cast<quint8>(bytes[i]));
  };
  const quint32 declared = byteAt(2) | byteAt(3) << 8 | byteAt(4) << 16 | byteAt(5) << 24;
  return declared == static_cast<quint32>(bytes.size());
}

// Whether a JPEG file is whole: it starts and ends with its markers.
bool WholeJpeg(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  return bytes.startsWith("\xFF\xD8") && bytes.endsWith("\xFF\xD9");
}

QString Numbered(const char* lead, int number, const char* extension) {
  return QStringLiteral("%1%2%3")
      .arg(QString::fromLatin1(lead))
      .arg(number, 2, 10, QLatin1Char('0'))
      .arg(QString::fromLatin1(extension));
}

// The child: the program with its sample chosen and its corners learned,
// running the series from its event loop.
int RunSeriesChild(const QString& folder) {
  TPivexFun window;
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 3;
  const QString sample = QDir(folder).filePath(QStringLiteral("ECRAN01.bmp"));
  window.SetOpenDialogRunner([sample](QFileDialog&) -> std::optional<QString> { return sample; });
  Choose(window, "NomduFichier1");
  for (std::size_t i = 0; i < 4; ++i) Learn(window, kCornerCommands[i], kFrame[i].at);

  // A slow machine: each time the run lets events run, 60 ms go by.
  QTimer slow;
  slow.setInterval(0);
  QObject::connect(&slow, &QTimer::timeout, [&window] {
    if (window.SeriesRunning()) QThread::msleep(60);
  });
  slow.start();
  QTimer::singleShot(0, &window, [&window] { Choose(window, "Action1"); });
  std::printf("window %llu\n", static_cast<unsigned long long>(window.winId()));
  std::fflush(stdout);
  return QApplication::exec();
}

// The child on a scaled screen (QT_SCALE_FACTOR): the window placed inside
// the screen's free area, and, the top-left corner being learned, the pointer
// put on every screen pixel around a one-pixel marker as the X server shows
// it. Whatever the pointer is on, the colour learned is the colour drawn
// there, and the position learned is the marker's exactly where the marker
// is drawn. Says what differs on standard error; 0 when nothing does.
int RunScaledChild(const QString& folder) {
  int failures = 0;
  const auto fail = [&failures](const QString& what) {
    std::fprintf(stderr, "%s\n", qPrintable(what));
    ++failures;
  };
  const QPoint marker(13, 17);
  const QString sample = QDir(folder).filePath(QStringLiteral("ecran01.bmp"));
  WriteBytes(sample, Bmp24(40, 30, [&marker](int x, int y) -> std::uint32_t {
               return QPoint(x, y) == marker ? 0x0000FF : 0xFFFFFF;
             }));

  TPivexFun window;
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 3;
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window)) return 3;
  QScreen* screen = window.screen();
  const qreal ratio = window.devicePixelRatioF();
  // Placed once framed: inside the free area, whole.
  const QRect area = screen->availableGeometry();
  if (!QTest::qWaitFor([&] { return area.contains(window.frameGeometry()); }, 5000)) {
    const QRect f = window.frameGeometry();
    fail(QStringLiteral("window at %1, %2, %3 x %4 outside the free area %5 x %6")
             .arg(f.x())
             .arg(f.y())
             .arg(f.width())
             .arg(f.height())
             .arg(area.width())
             .arg(area.height()));
  }

  window.SetOpenDialogRunner([sample](QFileDialog&) -> std::optional<QString> { return sample; });
  Choose(window, "NomduFichier1");
  Choose(window, "HautGauche1");
  QWidget* image = Control<QWidget>(window, "Image1");
  // The screen in its own pixels, as the server shows it, once the picture
  // is on it.
  const QPoint origin = (QPointF(image->mapToGlobal(QPoint(0, 0))) * ratio).toPoint();
  QImage shown;
  QRect red;
  const bool markerShown = QTest::qWaitFor(
      [&] {
        shown = screen->grabWindow(0).toImage();
        red = QRect();
        for (int y = origin.y() - 4; y < origin.y() + qRound(30 * ratio) + 4; ++y) {
          for (int x = origin.x() - 4; x < origin.x() + qRound(40 * ratio) + 4; ++x) {
            if (shown.valid(x, y) && shown.pixelColor(x, y) == QColor(Qt::red)) {
              red |= QRect(x, y, 1, 1);
            }
          }
        }
        return !red.isEmpty();
      },
      5000);
  if (!markerShown) {
    fail(QStringLiteral("the marker is nowhere on the screen"));
    return 1;
  }

  // The moves that reached the picture. Qt reports the pointer in whole
  // window pixels, so that two screen pixels can give one position and the
  // second no move: the pointer goes to each screen pixel from a few pixels
  // above, and the move that reaches the picture after it is the one there.
  int moves = 0;
  struct MoveWatch : QObject {
    int* moves = nullptr;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::MouseMove) ++*moves;
      return false;
    }
  } watch;
  watch.moves = &moves;
  image->installEventFilter(&watch);
  const auto moveTo = [&moves](int x, int y) {
    moves = 0;
    return Xdo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x),
                QString::number(y)}) &&
           QTest::qWaitFor([&moves] { return moves > 0; }, 5000);
  };
  const auto field = [&window](const char* name) {
    return Control<QLineEdit>(window, name)->text();
  };
  const QString redText = QString::fromStdString(pivex::engine::ColourText(0x0000FF));
  const QString whiteText = QString::fromStdString(pivex::engine::ColourText(0xFFFFFF));
  const QRect around = red.adjusted(-2, -2, 2, 2);
  for (int y = around.top(); y <= around.bottom(); ++y) {
    for (int x = around.left(); x <= around.right(); ++x) {
      if (!moveTo(x, y - 6) || !moveTo(x, y)) {
        fail(QStringLiteral("no move reached %1, %2").arg(x).arg(y));
        continue;
      }
      const bool drawnRed = shown.pixelColor(x, y) == QColor(Qt::red);
      const bool learnedMarker = field("XHG") == QString::number(marker.x()) &&
                                 field("YHG") == QString::number(marker.y());
      const QString colour = field("PHG");
      if (drawnRed != learnedMarker || colour != (drawnRed ? redText : whiteText)) {
        fail(QStringLiteral("screen pixel %1, %2 drawn %3, learned %4, %5 of colour %6")
                 .arg(x)
                 .arg(y)
                 .arg(drawnRed ? QStringLiteral("red") : QStringLiteral("white"))
                 .arg(field("XHG"), field("YHG"), colour));
      }
    }
  }
  std::fprintf(stderr, "scale %g: marker drawn on %d x %d screen pixels, %d hovered\n", ratio,
               red.width(), red.height(), around.width() * around.height());
  return failures == 0 ? 0 : 1;
}

}  // namespace

class DesktopTest : public QObject, protected WindowFixture {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup() { CloseWindow(); }

  void captionAndFrame();
  void firstClickAfterTheDialog();
  void aboutWindowHasAFixedBorder();
  void plainBoxCentredOnScreen();
  void closeDuringRun();
  void scaledScreen_data();
  void scaledScreen();
};

void DesktopTest::initTestCase() {
  QuietPlatformNotes();
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    QSKIP("needs an X server with a window manager: run it through with-desktop.sh");
  }
  for (const char* tool : {"xdotool", "xprop"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
      QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool))));
    }
  }
}

void DesktopTest::init() {
  OpenWindow();
  window_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void DesktopTest::captionAndFrame() {
  // The caption as the window manager reads it: nothing added.
  QCOMPARE(WindowProperty(window_->winId(), "_NET_WM_NAME"),
           QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"%1\"").arg(QString::fromUtf8(kCaption)));
  // The window manager framed it, with a title bar.
  QTRY_VERIFY(NumbersOf(WindowProperty(window_->winId(), "_NET_FRAME_EXTENTS")).size() == 4);
  const QList<int> extents = NumbersOf(WindowProperty(window_->winId(), "_NET_FRAME_EXTENTS"));
  QVERIFY2(extents[2] >= 10, "no title bar");
  QCOMPARE(window_->centralWidget()->size(), QSize(831, 535));
}

void DesktopTest::firstClickAfterTheDialog() {
  // Two names the completion list offers for what is typed.
  WriteBytes(dir_->filePath(QStringLiteral("ecran07.bmp")), Screenshot());
  WriteBytes(dir_->filePath(QStringLiteral("ecran08.bmp")), Screenshot());
  const QString typed = dir_->filePath(QStringLiteral("ecran0"));

  // Once the real dialog has the keyboard, the user types the start of the
  // name, sees the completion list offer both names, types the last digit,
  // sees the list keep only its name and presses Return. Each step waits
  // for the dialog to show what the one before did.
  QProcess typist;
  const QStringList steps[] = {{QStringLiteral("type"), QStringLiteral("--delay"),
                                QStringLiteral("30"), QStringLiteral("--"), typed},
                               {QStringLiteral("type"), QStringLiteral("7")},
                               {QStringLiteral("key"), QStringLiteral("Return")}};
  const int kSteps = static_cast<int>(std::size(steps));
  int step = 0;
  QString failure;
  QElapsedTimer sinceStep;
  QTimer watch;
  watch.setInterval(20);
  connect(&watch, &QTimer::timeout, this, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || typist.state() != QProcess::NotRunning) return;
    if (step > 0 && (typist.exitStatus() != QProcess::NormalExit || typist.exitCode() != 0)) {
      failure = QStringLiteral("xdotool %1 failed").arg(steps[step - 1].join(QLatin1Char(' ')));
    }
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QCompleter* completer = edit != nullptr ? edit->completer() : nullptr;
    const bool listShown = completer != nullptr && completer->popup()->isVisible();
    // What the dialog shows once the steps before have been typed.
    bool seen = dialog->isActiveWindow();
    if (step == 1) {
      seen = listShown && edit->text() == typed && completer->completionCount() == 2;
    } else if (step == 2) {
      seen = listShown && edit->text() == typed + QLatin1Char('7') &&
             completer->completionCount() == 1;
    }
    if (failure.isEmpty() && !seen && sinceStep.isValid() && sinceStep.hasExpired(10000)) {
      failure = QStringLiteral("the dialog never showed step %1: text \"%2\", list %3, %4 names")
                    .arg(step)
                    .arg(edit != nullptr ? edit->text() : QString())
                    .arg(listShown ? QStringLiteral("shown") : QStringLiteral("hidden"))
                    .arg(completer != nullptr ? completer->completionCount() : -1);
    }
    if (!failure.isEmpty()) {
      watch.stop();
      dialog->reject();
      return;
    }
    if (!seen) return;
    typist.start(QStringLiteral("xdotool"), steps[step]);
    sinceStep.start();
    if (++step == kSteps) watch.stop();
  });
  watch.start();
  Choose(*window_, "NomduFichier1");  // the real dialog
  QVERIFY2(failure.isEmpty(), qPrintable(failure));
  QCOMPARE(step, kSteps);
  QVERIFY(typist.state() == QProcess::NotRunning || typist.waitForFinished(10000));
  QCOMPARE(typist.exitStatus(), QProcess::NormalExit);
  QCOMPARE(typist.exitCode(), 0);

  // The name typed without extension found the file in small letters.
  QCOMPARE(Find<QLabel>("NomGenerique")->text(), QStringLiteral("ecran07.bmp"));
  QVERIFY(!Find<QWidget>("NomLect")->isHidden());

  // Nothing is left over the window, and one click opens the menu.
  QTest::qWait(200);
  QVERIFY(QApplication::activePopupWidget() == nullptr);

  // The picture as the X server shows it: the markers on white, at their
  // places in the image control.
  const QPoint origin = Find<QWidget>("Image1")->mapToGlobal(QPoint(0, 0));
  const QImage onScreen =
      QGuiApplication::primaryScreen()->grabWindow(0, origin.x(), origin.y(), 40, 30).toImage();
  QCOMPARE(onScreen.size(), QSize(40, 30));
  for (const Marker& m : kFrame) {
    const QColor colour(m.colour & 0xFF, (m.colour >> 8) & 0xFF, m.colour >> 16);
    QCOMPARE(onScreen.pixelColor(m.at), colour);
  }
  QCOMPARE(onScreen.pixelColor(20, 15), QColor(Qt::white));
  QMenuBar* bar = window_->menuBar();
  auto* menu = Find<QMenu>("Education1");
  const QPoint at = bar->mapToGlobal(bar->actionGeometry(menu->menuAction()).center());
  QVERIFY(Xdo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
               QString::number(at.y())}));
  QVERIFY(Xdo({QStringLiteral("click"), QStringLiteral("1")}));
  QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 3000);
  // The menu shows the window's font.
  QCOMPARE(menu->font().pixelSize(), 11);
  QVERIFY(Xdo({QStringLiteral("key"), QStringLiteral("Escape")}));
  QTRY_VERIFY(!menu->isVisible());
}

void DesktopTest::aboutWindowHasAFixedBorder() {
  bool exposed = false;
  QList<int> hints;
  QString allowed;
  QList<int> extents;
  QRect frame;
  QTimer watch;
  watch.setInterval(20);
  connect(&watch, &QTimer::timeout, this, [&] {
    pivex::about::TApropos* about = pivex::about::Apropos;
    if (about == nullptr || !about->isVisible()) return;
    watch.stop();
    exposed = QTest::qWaitForWindowExposed(about);
    // The window manager sets what the user may do with the window.
    for (int tries = 0; tries < 50 && !allowed.contains(QLatin1String("_NET_WM_ACTION")); ++tries) {
      QTest::qWait(20);
      allowed = WindowProperty(about->winId(), "_NET_WM_ALLOWED_ACTIONS");
    }
    extents = NumbersOf(WindowProperty(about->winId(), "_NET_FRAME_EXTENTS"));
    hints = NumbersOf(WindowProperty(about->winId(), "_MOTIF_WM_HINTS"));
    frame = about->frameGeometry();
    about->reject();
  });
  watch.start();
  Choose(*window_, "Apropo1");

  QVERIFY(exposed);
  // What the window asks of the window manager: a title bar, a close box
  // and nothing else, neither to minimise nor to maximise.
  QCOMPARE(hints.size(), 5);
  const int functions = hints[1];
  const int decorations = hints[2];
  QVERIFY(functions & 0x20);                // close
  QVERIFY(!(functions & (0x08 | 0x10)));    // minimise, maximise
  QVERIFY(decorations & 0x08);              // title
  QVERIFY(!(decorations & (0x20 | 0x40)));  // minimise and maximise buttons
  // What the window manager allows: openbox keeps a minimise button on
  // every dialog, whatever the window asks; no resizing, no maximising.
  QVERIFY2(allowed.contains(QLatin1String("_NET_WM_ACTION_CLOSE")), qPrintable(allowed));
  for (const char* action :
       {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"}) {
    QVERIFY2(!allowed.contains(QLatin1String(action)), qPrintable(allowed));
  }
  QCOMPARE(extents.size(), 4);
  QVERIFY2(extents[2] >= 10, "no title bar");
  // Centred on the screen.
  const QPoint centre = window_->screen()->availableGeometry().center();
  QVERIFY2((frame.center() - centre).manhattanLength() <= 24,
           qPrintable(QStringLiteral("about window at %1, %2").arg(frame.x()).arg(frame.y())));
}

void DesktopTest::plainBoxCentredOnScreen() {
  window_->move(0, 0);
  QTRY_VERIFY(window_->frameGeometry().topLeft().manhattanLength() < 40);
  const QPoint centre = window_->screen()->availableGeometry().center();
  QRect placed;
  bool exposed = false;
  bool settled = false;
  BoxCatcher catcher([&](const SeenBox&) {
    QWidget* box = QApplication::activeModalWidget();
    exposed = QTest::qWaitForWindowExposed(box);
    // As the window manager placed it: at its own size and (when all is
    // well) centred; a box that never gets there is reported below.
    settled = QTest::qWaitFor(
        [&] {
          placed = box->frameGeometry();
          return placed.width() > 1 && placed.height() > 1 &&
                 (placed.center() - centre).manhattanLength() <= 24;
        },
        10000);
  });
  Choose(*window_, "CreationfichierRTF1");  // no sample: " Pas de fichier Créer "
  QCOMPARE(catcher.boxes().size(), std::size_t{1});
  QVERIFY(exposed);
  QVERIFY2(settled && (placed.center() - centre).manhattanLength() <= 24,
           qPrintable(QStringLiteral("box at %1, %2, %3 x %4")
                          .arg(placed.x())
                          .arg(placed.y())
                          .arg(placed.width())
                          .arg(placed.height())));
}

void DesktopTest::closeDuringRun() {
  QDir folder(dir_->path());
  for (int n = 1; n <= 99; ++n)
    WriteBytes(folder.filePath(Numbered("ECRAN", n, ".bmp")), Screenshot());

  QProcess program;
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--run-series"), folder.path()});
  QVERIFY(program.waitForStarted());
  QString firstLine;
  QElapsedTimer clock;
  clock.start();
  while (!firstLine.contains('\n') && clock.elapsed() < 15000) {
    program.waitForReadyRead(200);
    firstLine += QString::fromLatin1(program.readAll());
  }
  const QRegularExpressionMatch id =
      QRegularExpression(QStringLiteral("^window (\\d+)")).match(firstLine);
  QVERIFY2(id.hasMatch(), qPrintable(firstLine));

  // Under way: a few pictures done.
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder.filePath(QStringLiteral("RgECRAN03.jpg"))), 15000);
  int doneAtClose = 0;
  while (QFile::exists(folder.filePath(Numbered("RgECRAN", doneAtClose + 1, ".jpg"))))
    ++doneAtClose;

  // The close box, through the window manager (Alt+F4 in openbox).
  QVERIFY(Xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id.captured(1)}));
  QVERIFY(
      Xdo({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")}));
  clock.restart();
  QVERIFY2(program.waitForFinished(10000), "the program did not end");
  const qint64 endedAfter = clock.elapsed();
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), 0);

  int last = 0;
  while (QFile::exists(folder.filePath(Numbered("RgECRAN", last + 1, ".jpg")))) ++last;
  qInfo("%d pictures done at the close, %d when the program ended %lld ms later", doneAtClose, last,
        endedAfter);
  QVERIFY(last >= doneAtClose);
  QVERIFY2(last <= doneAtClose + 10, "the run went on after the close");
  for (int n = 1; n <= 99; ++n) {
    const QString bmp = folder.filePath(Numbered("RgECRAN", n, ".bmp"));
    const QString jpg = folder.filePath(Numbered("RgECRAN", n, ".jpg"));
    if (n <= last) {
      QVERIFY2(WholeBmp(bmp), qPrintable(bmp));
      QVERIFY2(WholeJpeg(jpg), qPrintable(jpg));
    } else {
      QVERIFY2(!QFile::exists(bmp) && !QFile::exists(jpg), qPrintable(bmp));
    }
  }
  // No temporary file left behind.
  const QRegularExpression expected(
      QStringLiteral("^(ECRAN\\d\\d\\.bmp|RgECRAN\\d\\d\\.(bmp|jpg))$"));
  for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    QVERIFY2(expected.match(name).hasMatch(), qPrintable(name));
  }
}

void DesktopTest::scaledScreen_data() {
  QTest::addColumn<QString>("factor");
  for (const char* factor : {"1", "1.25", "1.5", "1.75", "2"}) {
    QTest::newRow(factor) << QString::fromLatin1(factor);
  }
}

void DesktopTest::scaledScreen() {
  QFETCH(QString, factor);
  window_->hide();  // out of the way of the child's window
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_SCALE_FACTOR"), factor);
  program.setProcessEnvironment(environment);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--scaled"), dir_->path()});
  QVERIFY(program.waitForStarted());
  QVERIFY2(program.waitForFinished(90000), "the child did not end");
  const QByteArray said = program.readAll();
  qInfo("%s", said.constData());
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QVERIFY2(program.exitCode() == 0, said.constData());
}

// On a real X server Qt's platform layer talks to D-Bus, whose library keeps
// a buffer to the end of the process; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  SetUpApplication(application);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() == 3 && arguments[1] == QLatin1String("--run-series")) {
    return RunSeriesChild(arguments[2]);
  }
  if (arguments.size() == 3 && arguments[1] == QLatin1String("--scaled")) {
    return RunScaledChild(arguments[2]);
  }
  DesktopTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "DesktopTest.moc"

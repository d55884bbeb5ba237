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
#include <QDrag>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>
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

// Hovers screen pixels of a real X server and says where each move went:
// onto the picture (with the fields it left) or off it.
class Hover {
 public:
  explicit Hover(QWidget* image) : image_(image) { image_->installEventFilter(&watch_); }

  // The pointer put on screen pixel `at` (in the server's own pixels), from
  // `from`; true when the picture took the move, false when the pointer
  // left it (or nothing came).
  bool OntoPicture(QPoint from, QPoint at) {
    watch_.moved = watch_.left = false;
    if (!Xdo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(from.x()),
              QString::number(from.y())}) ||
        !QTest::qWaitFor([this] { return watch_.moved; }, 5000)) {
      return false;
    }
    watch_.moved = watch_.left = false;
    if (!Xdo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
              QString::number(at.y())})) {
      return false;
    }
    if (!QTest::qWaitFor([this] { return watch_.moved || watch_.left; }, 5000)) return false;
    return watch_.moved && !watch_.left;
  }

 private:
  struct Watch : QObject {
    bool moved = false;
    bool left = false;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::MouseMove) moved = true;
      if (event->type() == QEvent::Leave) left = true;
      return false;
    }
  } watch_;
  QWidget* image_;
};

// The child on a scaled screen with a picture larger than its box: every
// screen pixel along the box's right and bottom edges that shows a picture
// pixel is one the pointer learns there, in the colour shown.
int RunEdgeChild(const QString& folder) {
  int failures = 0;
  const auto fail = [&failures](const QString& what) {
    std::fprintf(stderr, "%s\n", qPrintable(what));
    ++failures;
  };
  // Each pixel's colour says where it is: red its column, green its row,
  // blue their high bits (below 32, which no part of the window around is).
  const auto colourAt = [](int x, int y) -> std::uint32_t {
    return static_cast<std::uint32_t>((x & 0xFF) | (y & 0xFF) << 8 |
                                      ((x >> 8) | (y >> 8) << 3) << 16);
  };
  const QString sample = QDir(folder).filePath(QStringLiteral("ecran01.bmp"));
  WriteBytes(sample, Bmp24(1200, 900, colourAt));

  TPivexFun window;
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 3;
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window)) return 3;
  QScreen* screen = window.screen();
  const qreal ratio = window.devicePixelRatioF();
  const QRect area = screen->availableGeometry();
  if (!QTest::qWaitFor([&] { return area.contains(window.frameGeometry()); }, 5000)) {
    fail(QStringLiteral("the window is not inside the free area"));
  }
  window.SetOpenDialogRunner([sample](QFileDialog&) -> std::optional<QString> { return sample; });
  Choose(window, "NomduFichier1");
  Choose(window, "HautGauche1");
  auto* box = Control<QScrollArea>(window, "ScrollBox1");
  // On a screen too small the client area scrolls: its picture box's edges
  // brought into view.
  if (auto* client = window.findChild<QScrollArea*>(QStringLiteral("ClientArea"))) {
    client->ensureWidgetVisible(box, 0, 0);
  }
  // Scrolled into the picture, both scroll bars shown, once the box is laid
  // out.
  if (!QTest::qWaitFor(
          [box] {
            box->horizontalScrollBar()->setValue(137);
            box->verticalScrollBar()->setValue(71);
            return box->horizontalScrollBar()->isVisible() &&
                   box->verticalScrollBar()->isVisible() &&
                   box->horizontalScrollBar()->value() == 137 &&
                   box->verticalScrollBar()->value() == 71;
          },
          5000)) {
    fail(QStringLiteral("the picture's box does not scroll"));
    return 1;
  }
  QWidget* image = Control<QWidget>(window, "Image1");
  QWidget* viewport = box->viewport();
  const QRect shownLogical(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
  const QRect shown(
      QPointF(shownLogical.topLeft() * ratio).toPoint(),
      QPointF(QPointF(shownLogical.bottomRight() + QPoint(1, 1)) * ratio).toPoint() - QPoint(1, 1));
  // The picture pixel a screen pixel shows, if it shows one.
  QImage grabbed;
  const auto pictureAt = [&grabbed](QPoint at) -> std::optional<QPoint> {
    if (!grabbed.valid(at)) return std::nullopt;
    const QColor c = grabbed.pixelColor(at);
    if (c.blue() >= 32) return std::nullopt;
    return QPoint(c.red() | (c.blue() & 7) << 8, c.green() | (c.blue() >> 3) << 8);
  };
  // On the screen once the middle of the box shows the pixel scrolled there
  // and nothing is left to paint: the screen stays the same from one look to
  // the next.
  const QPoint middle = shownLogical.center();
  const QPoint middlePixel = image->mapFromGlobal(middle);
  const QPoint middleOnScreen = (QPointF(middle) * ratio).toPoint();
  if (!QTest::qWaitFor(
          [&] {
            const QImage before = grabbed;
            grabbed = screen->grabWindow(0).toImage();
            const std::optional<QPoint> seen = pictureAt(middleOnScreen);
            return seen && (*seen - middlePixel).manhattanLength() <= 2 && grabbed == before;
          },
          10000)) {
    fail(QStringLiteral("the picture is not on the screen where it is scrolled to"));
    return 1;
  }

  Hover hover(image);
  int examined = 0;
  const auto check = [&](QPoint at, QPoint inward) {
    // A picture pixel, and one of those about there (not a black line of
    // the window that reads as pixel 0, 0).
    const std::optional<QPoint> pixel = pictureAt(at);
    const QPoint about = image->mapFromGlobal((QPointF(at) / ratio).toPoint());
    if (!pixel || (*pixel - about).manhattanLength() > 4) return;
    ++examined;
    if (!hover.OntoPicture(at + inward, at)) {
      fail(QStringLiteral("screen pixel %1, %2 shows picture pixel %3, %4, the pointer there "
                          "is not on the picture")
               .arg(at.x())
               .arg(at.y())
               .arg(pixel->x())
               .arg(pixel->y()));
      return;
    }
    const QString colour = Control<QLineEdit>(window, "PHG")->text();
    const QString expected = QString::number(colourAt(pixel->x(), pixel->y()));
    if (colour != expected) {
      fail(QStringLiteral("screen pixel %1, %2 shows %3, the pointer learns %4 (%5, %6)")
               .arg(at.x())
               .arg(at.y())
               .arg(expected, colour, Control<QLineEdit>(window, "XHG")->text(),
                    Control<QLineEdit>(window, "YHG")->text()));
    }
  };
  for (int y : {shown.top() + shown.height() / 3, shown.top() + shown.height() / 2 + 1}) {
    for (int x = shown.right() - 3; x <= shown.right() + 3; ++x) check({x, y}, {-7, 0});
  }
  for (int x : {shown.left() + shown.width() / 3, shown.left() + shown.width() / 2 + 1}) {
    for (int y = shown.bottom() - 3; y <= shown.bottom() + 3; ++y) check({x, y}, {0, -7});
  }
  std::fprintf(stderr, "scale %g: %d screen pixels at the edges show the picture\n", ratio,
               examined);
  if (examined == 0) fail(QStringLiteral("no screen pixel at the edges shows the picture"));
  return failures == 0 ? 0 : 1;
}

// Scrolls `area` (if any) so that the whole of `control` is in view, as a
// user does. (Qt's own ensureWidgetVisible shows only the text cursor of a
// field.)
void ShowWhole(QScrollArea* area, QWidget* control) {
  if (area == nullptr) return;
  const QRect place(control->mapTo(area->widget(), QPoint(0, 0)), control->size());
  area->ensureVisible(place.center().x(), place.center().y(), place.width() / 2 + 1,
                      place.height() / 2 + 1);
  QCoreApplication::processEvents();
}

// The child on a small screen: the window framed inside the free area, and
// every control of its band and the picture's box inside the window or
// brought into it by scrolling; each Test button then takes a real click.
// With `scrolls` 0, the window has its designed size and no scrolling.
int RunSmallScreenChild(const QString& folder, bool scrolls) {
  int failures = 0;
  const auto fail = [&failures](const QString& what) {
    std::fprintf(stderr, "%s\n", qPrintable(what));
    ++failures;
  };
  const QString sample = QDir(folder).filePath(QStringLiteral("ecran01.bmp"));
  WriteBytes(sample, Screenshot());
  TPivexFun window;
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 3;
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window)) return 3;
  const QRect area = window.screen()->availableGeometry();
  const qreal ratio = window.devicePixelRatioF();
  if (!QTest::qWaitFor([&] { return area.contains(window.frameGeometry()); }, 5000)) {
    fail(QStringLiteral("the window is not inside the free area"));
  }
  auto* client = window.findChild<QScrollArea*>(QStringLiteral("ClientArea"));
  if (scrolls != (client != nullptr)) {
    fail(scrolls ? QStringLiteral("the client area does not scroll")
                 : QStringLiteral("the client area scrolls on a screen large enough"));
    return 1;
  }
  if (!scrolls && window.centralWidget()->size() != QSize(831, 535)) {
    fail(QStringLiteral("the client area is not 831 x 535"));
  }

  window.SetOpenDialogRunner([sample](QFileDialog&) -> std::optional<QString> { return sample; });
  Choose(window, "NomduFichier1");
  for (std::size_t i = 0; i < 4; ++i) Learn(window, kCornerCommands[i], kFrame[i].at);
  BoxCatcher boxes;

  // The picture's box is wider than a small window: its scroll bars are
  // what must be within reach, below.
  const char* const controls[] = {"NomGenerique", "Label1", "Label2", "Label3", "XHG",     "YHG",
                                  "PHG",          "TestHG", "XHD",    "YHD",    "PHD",     "TestHD",
                                  "XBG",          "YBG",    "PBG",    "TestBG", "NomLect", "NomEcr",
                                  "XBD",          "YBD",    "PBD",    "TestBD"};
  QWidget* shownPart = client != nullptr ? client->viewport() : window.centralWidget();
  const QRect shown(shownPart->mapToGlobal(QPoint(0, 0)), shownPart->size());
  if (!area.contains(shown)) fail(QStringLiteral("the client area is not inside the screen"));
  for (const char* name : controls) {
    QWidget* control = Control<QWidget>(window, name);
    if (control->isHidden()) fail(QStringLiteral("%1 is hidden").arg(QString::fromLatin1(name)));
    ShowWhole(client, control);
    const QRect place(control->mapToGlobal(QPoint(0, 0)), control->size());
    if (!shown.contains(place)) {
      fail(QStringLiteral("%1 at %2, %3, %4 x %5 cannot be brought into the window")
               .arg(QString::fromLatin1(name))
               .arg(place.x())
               .arg(place.y())
               .arg(place.width())
               .arg(place.height()));
    }
  }
  // The scroll bars of both areas within reach too.
  for (QScrollArea* scrolled : {client, Control<QScrollArea>(window, "ScrollBox1")}) {
    if (scrolled == nullptr) continue;
    for (QScrollBar* bar : {scrolled->horizontalScrollBar(), scrolled->verticalScrollBar()}) {
      if (!bar->isVisible()) continue;
      if (scrolled != client) ShowWhole(client, bar);
      const QRect place(bar->mapToGlobal(QPoint(0, 0)), bar->size());
      if (!area.contains(place) || (scrolled != client && !shown.contains(place))) {
        fail(QStringLiteral("a scroll bar of %1 is out of reach").arg(scrolled->objectName()));
      }
    }
  }
  // A real click on each Test button, once brought into view.
  for (const char* name : {"TestHG", "TestHD", "TestBG", "TestBD"}) {
    auto* button = Control<QPushButton>(window, name);
    ShowWhole(client, button);
    int pressed = 0;
    const QMetaObject::Connection watch =
        QObject::connect(button, &QPushButton::pressed, [&pressed] { ++pressed; });
    const QPoint at = (QPointF(button->mapToGlobal(button->rect().center())) * ratio).toPoint();
    if (!Xdo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
              QString::number(at.y())}) ||
        !Xdo({QStringLiteral("click"), QStringLiteral("1")}) ||
        !QTest::qWaitFor([&pressed] { return pressed > 0; }, 5000)) {
      fail(QStringLiteral("%1 takes no click").arg(QString::fromLatin1(name)));
    }
    QObject::disconnect(watch);
  }
  std::fprintf(stderr, "scale %g, free area %d x %d: client area %s\n", ratio, area.width(),
               area.height(), client != nullptr ? "scrolled" : "at its designed size");
  return failures == 0 ? 0 : 1;
}

// The child that drags a file: a window that starts dragging FILE when
// pressed, and says where its middle is once it is on the screen, then how
// the drag ended. It stays until it is told to end, since the window it
// dropped on reads the file's name from it after the drop.
int RunDragSourceChild(const QString& file) {
  struct Source : QWidget {
    QString file;
    void mousePressEvent(QMouseEvent*) override {
      auto* drag = new QDrag(this);
      auto* carried = new QMimeData;
      carried->setUrls({QUrl::fromLocalFile(file)});
      drag->setMimeData(carried);
      const Qt::DropAction done = drag->exec(Qt::CopyAction);
      std::printf("dropped %d\n", static_cast<int>(done));
      std::fflush(stdout);
    }
  } source;
  source.file = file;
  source.setWindowTitle(QStringLiteral("source"));
  source.resize(120, 120);
  source.show();
  if (!QTest::qWaitForWindowExposed(&source)) return 3;
  // Once the window manager has put it where it stays.
  static_cast<void>(
      QTest::qWaitFor([&source] { return source.frameGeometry() != source.geometry(); }, 5000));
  const QPoint middle = source.mapToGlobal(source.rect().center());
  std::printf("at %d %d\n", middle.x(), middle.y());
  std::fflush(stdout);
  return QApplication::exec();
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
  void pictureEdgesOnScaledScreens_data();
  void pictureEdgesOnScaledScreens();
  void smallScreens_data();
  void smallScreens();
  void wheelWhileLearning();
  void keyboardLearning();
  void droppedFile();

 private:
  // Runs this program with `arguments` and `settings` (NAME=VALUE) in its
  // environment, to its end; fails when it does not end well.
  void RunChild(const QStringList& arguments, const QStringList& settings);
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
  QString sizeHints;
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
    sizeHints = WindowProperty(about->winId(), "WM_NORMAL_HINTS");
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
  // Its size is fixed: as small as it is large, which tells any window
  // manager to offer no resizing.
  for (const char* size : {"minimum size: 321 by 184", "maximum size: 321 by 184"}) {
    QVERIFY2(sizeHints.contains(QLatin1String(size)), qPrintable(sizeHints));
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

void DesktopTest::RunChild(const QStringList& arguments, const QStringList& settings) {
  window_->hide();  // out of the way of the child's window
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const QString& setting : settings) {
    environment.insert(setting.section(QLatin1Char('='), 0, 0),
                       setting.section(QLatin1Char('='), 1));
  }
  program.setProcessEnvironment(environment);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(arguments.front(), arguments.mid(1));
  QVERIFY(program.waitForStarted());
  QVERIFY2(program.waitForFinished(100000), "the child did not end");
  const QByteArray said = program.readAll();
  qInfo("%s", said.constData());
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QVERIFY2(program.exitCode() == 0, said.constData());
}

void DesktopTest::pictureEdgesOnScaledScreens_data() {
  QTest::addColumn<QString>("factor");
  for (const char* factor : {"1", "1.25", "1.5", "2"}) {
    QTest::newRow(factor) << QString::fromLatin1(factor);
  }
}

void DesktopTest::pictureEdgesOnScaledScreens() {
  QFETCH(QString, factor);
  RunChild({QCoreApplication::applicationFilePath(), QStringLiteral("--edges"), dir_->path()},
           {QStringLiteral("QT_SCALE_FACTOR=") + factor});
}

void DesktopTest::smallScreens_data() {
  QTest::addColumn<QString>("screen");
  QTest::addColumn<QString>("factor");
  QTest::addColumn<bool>("scrolls");
  QTest::newRow("1024 x 600 at 1.5") << "1024x600x24"
                                     << "1.5" << true;
  QTest::newRow("1024 x 600 at 2") << "1024x600x24"
                                   << "2" << true;
  QTest::newRow("1280 x 720 at 2") << "1280x720x24"
                                   << "2" << true;
  QTest::newRow("1024 x 768 at 1") << "1024x768x24"
                                   << "1" << false;
}

// Each screen is a server of its own, with its own window manager.
void DesktopTest::smallScreens() {
  QFETCH(QString, screen);
  QFETCH(QString, factor);
  QFETCH(bool, scrolls);
  RunChild({QStringLiteral(PIVEX_WITH_DESKTOP), QCoreApplication::applicationFilePath(),
            QStringLiteral("--small-screen"), dir_->path(),
            scrolls ? QStringLiteral("1") : QStringLiteral("0")},
           {QStringLiteral("PIVEX_DESKTOP_SCREEN=") + screen,
            QStringLiteral("QT_SCALE_FACTOR=") + factor});
}

// A wheel turned over the picture while a corner is learned: the fields
// follow the pixel now under the pointer, and a click learns it.
void DesktopTest::wheelWhileLearning() {
  // Each pixel's colour tells its row.
  const QString sample = dir_->filePath(QStringLiteral("ecran01.bmp"));
  WriteBytes(sample,
             Bmp24(60, 2000, [](int, int y) { return static_cast<std::uint32_t>(y) << 8; }));
  window_->SetOpenDialogRunner([sample](QFileDialog&) -> std::optional<QString> { return sample; });
  Choose(*window_, "NomduFichier1");
  Choose(*window_, "HautGauche1");
  QWidget* image = Find<QWidget>("Image1");
  auto* rows = Find<QScrollArea>("ScrollBox1")->verticalScrollBar();
  auto* y = Find<QLineEdit>("YHG");
  const QPoint at = image->mapToGlobal(QPoint(20, 100));
  Hover hover(image);
  QVERIFY(hover.OntoPicture(at - QPoint(0, 6), at));
  QCOMPARE(y->text(), QStringLiteral("100"));
  QVERIFY(Xdo({QStringLiteral("click"), QStringLiteral("5")}));  // the wheel, towards the user
  QTRY_VERIFY(rows->value() > 0);
  QTRY_COMPARE(y->text(), QString::number(100 + rows->value()));
  const int row = 100 + rows->value();
  QCOMPARE(Find<QLineEdit>("PHG")->text(), QString::number(row << 8));
  QVERIFY(Xdo({QStringLiteral("click"), QStringLiteral("1")}));
  QTRY_VERIFY(Find<QPushButton>("TestHG")->isEnabled());
  QCOMPARE(y->text(), QString::number(row));
  QCOMPARE(Find<QLineEdit>("XHG")->text(), QStringLiteral("20"));
  QCOMPARE(int{LearnMode}, 0);
}

// Learning without the pointer: the arrow keys move the real pointer over the
// picture one pixel at a time, the fields follow, Return fixes the corner.
void DesktopTest::keyboardLearning() {
  const QString sample = dir_->filePath(QStringLiteral("ecran01.bmp"));
  WriteBytes(sample, Screenshot());
  window_->SetOpenDialogRunner([sample](QFileDialog&) -> std::optional<QString> { return sample; });
  Choose(*window_, "NomduFichier1");
  Choose(*window_, "BasDroit1");
  QWidget* image = Find<QWidget>("Image1");
  Hover hover(image);
  const QPoint start = image->mapToGlobal(kFrame[3].at - QPoint(3, 2));
  QVERIFY(hover.OntoPicture(start - QPoint(0, 6), start));
  QCOMPARE(Find<QLineEdit>("XBD")->text(), QString::number(kFrame[3].at.x() - 3));
  for (const char* key : {"Right", "Right", "Right", "Down", "Down", "Left", "Right"}) {
    QVERIFY(Xdo({QStringLiteral("key"), QString::fromLatin1(key)}));
  }
  QTRY_COMPARE(Find<QLineEdit>("XBD")->text(), QString::number(kFrame[3].at.x()));
  QTRY_COMPARE(Find<QLineEdit>("YBD")->text(), QString::number(kFrame[3].at.y()));
  QCOMPARE(Find<QLineEdit>("PBD")->text(), QString::number(kFrame[3].colour));
  // The real pointer is on the marker.
  QProcess where;
  where.start(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation")});
  QVERIFY(where.waitForFinished(5000));
  const QRegularExpressionMatch xy = QRegularExpression(QStringLiteral("x:(\\d+) y:(\\d+)"))
                                         .match(QString::fromLatin1(where.readAllStandardOutput()));
  QVERIFY(xy.hasMatch());
  QCOMPARE(QPoint(xy.captured(1).toInt(), xy.captured(2).toInt()),
           image->mapToGlobal(kFrame[3].at));
  QVERIFY(Xdo({QStringLiteral("key"), QStringLiteral("Return")}));
  QTRY_VERIFY(Find<QPushButton>("TestBD")->isEnabled());
  QCOMPARE(int{LearnMode}, 0);
  QCOMPARE(Find<QLineEdit>("XBD")->text(), QString::number(kFrame[3].at.x()));
}

// A file dragged from another program and dropped on the window is chosen
// as the sample.
void DesktopTest::droppedFile() {
  const QString sample = dir_->filePath(QStringLiteral("capture07.png"));
  WriteBytes(sample, Png(40, 30, [](int x, int y) -> std::uint32_t {
               return QPoint(x, y) == kFrame[0].at ? kFrame[0].colour : 0xFFFFFF;
             }));
  int dragsSeen = 0;
  struct DragWatch : QObject {
    int* seen = nullptr;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::DragMove) ++*seen;
      return false;
    }
  } watch;
  watch.seen = &dragsSeen;
  window_->installEventFilter(&watch);

  QProcess source;
  source.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  source.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--drag-source"), sample});
  QVERIFY(source.waitForStarted());
  QString said;
  QTRY_VERIFY_WITH_TIMEOUT((said += QString::fromLatin1(source.readAll())).contains('\n'), 15000);
  const QRegularExpressionMatch at =
      QRegularExpression(QStringLiteral("^at (-?\\d+) (-?\\d+)")).match(said);
  QVERIFY2(at.hasMatch(), qPrintable(said));
  const QPoint from(at.captured(1).toInt(), at.captured(2).toInt());
  const QPoint to = Find<QWidget>("Image1")->mapToGlobal(QPoint(20, 15));
  QVERIFY(Xdo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(from.x()),
               QString::number(from.y())}));
  QVERIFY(Xdo({QStringLiteral("mousedown"), QStringLiteral("1")}));
  // The pointer carried over in steps, until the window is told of the drag
  // over it.
  for (int step = 1; step <= 10; ++step) {
    const QPoint p = from + (to - from) * step / 10;
    QVERIFY(Xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())}));
    QTest::qWait(0);
  }
  for (int wiggle = 0; dragsSeen == 0 && wiggle < 100; ++wiggle) {
    const QPoint p = to + QPoint(wiggle % 2, 0);
    QVERIFY(Xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())}));
    static_cast<void>(QTest::qWaitFor([&dragsSeen] { return dragsSeen > 0; }, 100));
  }
  QVERIFY2(dragsSeen > 0, "the drag never reached the window");
  QVERIFY(Xdo({QStringLiteral("mouseup"), QStringLiteral("1")}));
  QTRY_COMPARE_WITH_TIMEOUT(Find<QLabel>("NomGenerique")->text(), QStringLiteral("capture07.png"),
                            10000);
  QCOMPARE(Find<QLineEdit>("NomLect")->text(), QStringLiteral("CAPTURExx.PNG"));
  QCOMPARE(QString::fromStdString(CurrentFilePath), sample);
  QCOMPARE(Find<QWidget>("Image1")->size(), QSize(40, 30));
  QTRY_VERIFY_WITH_TIMEOUT(
      (said += QString::fromLatin1(source.readAll())).contains(QLatin1String("dropped")), 10000);
  QVERIFY2(said.contains(QLatin1String("dropped 1")), qPrintable(said));  // a copy
  source.terminate();
  QVERIFY(source.waitForFinished(10000));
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
  if (arguments.size() == 3 && arguments[1] == QLatin1String("--edges")) {
    return RunEdgeChild(arguments[2]);
  }
  if (arguments.size() == 4 && arguments[1] == QLatin1String("--small-screen")) {
    return RunSmallScreenChild(arguments[2], arguments[3] == QLatin1String("1"));
  }
  if (arguments.size() == 3 && arguments[1] == QLatin1String("--drag-source")) {
    return RunDragSourceChild(arguments[2]);
  }
  DesktopTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "DesktopTest.moc"

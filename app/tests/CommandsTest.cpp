// The window's commands over the engine: the Test buttons, "Resultat", the
// series run, the picture document and the about window.

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <new>
#include <system_error>

#include "about/Apropos.h"
#include "about/BevelPanel.h"
#include "about/Propos.h"
#include "app/Application.h"
#include "app/CommandGuard.h"
#include "app/PivexDec.h"
#include "app/PivexFun.h"
#include "app/tests/Fixtures.h"
#include "engine/base/Failure.h"
#include "tests/support/Spawn.h"

using namespace pivex::app;
using namespace pivex::app::test;

namespace {

const char* const kTitle = "Vignolet d'Image";

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kBlue = 0xFF0000;
constexpr std::uint32_t kYellow = 0x00FFFF;

struct Marker {
  QPoint at;
  std::uint32_t colour;
};

// The four corner markers of a 40 x 30 screenshot: the region to keep spans
// (5, 4) to (33, 24).
const Marker kFrame[] = {{{5, 4}, kRed}, {{33, 4}, kGreen}, {{5, 24}, kBlue}, {{33, 24}, kYellow}};

// A second place for each colour, where each corner's scan order finds it
// before the frame's marker.
const Marker kDecoys[] = {{{3, 12}, kRed}, {{36, 15}, kGreen}, {{2, 8}, kBlue}, {{37, 9}, kYellow}};

// The frame's markers and `extra` markers on white.
std::vector<std::uint8_t> Screenshot(const std::vector<Marker>& extra = {}) {
  return Bmp24(40, 30, [&extra](int x, int y) {
    for (const Marker& m : kFrame) {
      if (m.at == QPoint(x, y)) return m.colour;
    }
    for (const Marker& m : extra) {
      if (m.at == QPoint(x, y)) return m.colour;
    }
    return kWhite;
  });
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const char* const kCornerCommands[] = {"HautGauche1", "HautDroit1", "BasGauche1", "BasDroit1"};

// The about window as the user saw it.
struct SeenAbout {
  QString caption;
  QString version;
  qsizetype historyLines = 0;
};

// Watches, while it lives, for the about window, notes it and closes it.
class AboutCloser {
 public:
  AboutCloser() {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      pivex::about::TApropos* window = pivex::about::Apropos;
      if (window == nullptr || !window->isVisible()) return;
      seen_.push_back(
          {window->windowTitle(), window->Version->text(), pivex::about::HistoryLines->size()});
      window->reject();
    });
    timer_.start();
  }
  const std::vector<SeenAbout>& seen() const { return seen_; }

 private:
  QTimer timer_;
  std::vector<SeenAbout> seen_;
};

}  // namespace

class CommandsTest : public QObject, protected WindowFixture {
  Q_OBJECT

 private slots:
  void initTestCase() { QuietPlatformNotes(); }
  void init() { OpenWindow(); }
  void cleanup() { CloseWindow(); }

  void testButtons_data();
  void testButtons();
  void resultat();
  void resultatWithNothingFound();
  void resultatWithFieldsNotNumbers_data();
  void resultatWithFieldsNotNumbers();
  void seriesRunWithoutSample();
  void pngSeriesRun();
  void seriesRunEndedByFailure();
  void seriesRunWithCornersNotFound();
  void failureBoxOfAnyException();
  void commandsRefusedDuringRun();
  void closeDuringRun_data();
  void closeDuringRun();
  void aboutWindowDuringRun();
  void aboutHistoryDuringRun();
  void pictureDocument_data();
  void pictureDocument();
  void documentsAsPivexBatchWritesThem_data();
  void documentsAsPivexBatchWritesThem();
  void aboutWindow();

 private:
  QString PathOf(const char* name) const { return dir_->filePath(QString::fromUtf8(name)); }
  bool Exists(const char* name) const { return QFile::exists(PathOf(name)); }
  void LearnFrame() {
    for (std::size_t i = 0; i < 4; ++i) Learn(*window_, kCornerCommands[i], kFrame[i].at);
  }
  bool CursorsAreDefault() const {
    return !Find<QWidget>("Panel1")->testAttribute(Qt::WA_SetCursor) &&
           !Find<QWidget>("ScrollBox1")->testAttribute(Qt::WA_SetCursor);
  }
};

void CommandsTest::testButtons_data() {
  QTest::addColumn<int>("corner");
  QTest::addColumn<QString>("x");
  QTest::addColumn<QString>("y");
  // Each button finds its colour first in its own scan order: the decoy.
  QTest::newRow("TestHG") << 0 << "3"
                          << "12";
  QTest::newRow("TestHD") << 1 << "36"
                          << "15";
  QTest::newRow("TestBG") << 2 << "2"
                          << "8";
  QTest::newRow("TestBD") << 3 << "37"
                          << "9";
}

void CommandsTest::testButtons() {
  QFETCH(int, corner);
  QFETCH(QString, x);
  QFETCH(QString, y);
  WriteBytes(PathOf("ecran01.bmp"), Screenshot({std::begin(kDecoys), std::end(kDecoys)}));
  ChooseSample(*window_, PathOf("ecran01.bmp"));
  const auto i = static_cast<std::size_t>(corner);
  Learn(*window_, kCornerCommands[i], kFrame[i].at);

  const QString name = QString::fromUtf8(QTest::currentDataTag()).mid(4);  // "HG" ...
  auto* xField = window_->findChild<QLineEdit*>("X" + name);
  auto* yField = window_->findChild<QLineEdit*>("Y" + name);
  auto* pField = window_->findChild<QLineEdit*>("P" + name);
  QCOMPARE(xField->text(), QString::number(kFrame[i].at.x()));
  const QString learned = pField->text();

  QTest::mouseClick(Find<QPushButton>(QTest::currentDataTag()), Qt::LeftButton);
  QCOMPARE(xField->text(), x);
  QCOMPARE(yField->text(), y);
  QCOMPARE(pField->text(), learned);
  QCOMPARE(int{LearnMode}, 0);
}

void CommandsTest::resultat() {
  WriteBytes(PathOf("ecran01.bmp"), Screenshot());
  ChooseSample(*window_, PathOf("ecran01.bmp"));
  LearnFrame();
  Choose(*window_, "Resultat1");

  QCOMPARE(window_->Image1Picture().width, 28);
  QCOMPARE(window_->Image1Picture().height, 20);
  QCOMPARE(Image1()->size(), QSize(28, 20));
  const QImage shown = Image1()->grab().toImage();
  QCOMPARE(shown.pixelColor(0, 0), QColor(Qt::red));
  QCOMPARE(shown.pixelColor(27, 19), QColor(Qt::white));
  QCOMPARE(Find<QLineEdit>("XBD")->text(), QStringLiteral("33"));  // fields untouched
}

void CommandsTest::resultatWithNothingFound() {
  WriteBytes(PathOf("ecran01.bmp"), Screenshot());
  WriteBytes(PathOf("blanc01.bmp"), Bmp24(40, 30, [](int, int) { return kWhite; }));
  ChooseSample(*window_, PathOf("ecran01.bmp"));
  LearnFrame();
  ChooseSample(*window_, PathOf("blanc01.bmp"));  // none of the colours
  for (const char* button : {"TestHG", "TestHD", "TestBG", "TestBD"}) {
    QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton);
  }
  Choose(*window_, "Resultat1");

  // The area keeps the sizes as set; the screen shows nothing of it.
  QCOMPARE(window_->Image1Picture().width, -40);
  QCOMPARE(window_->Image1Picture().height, -30);
  QCOMPARE(Image1()->size(), QSize(0, 0));
}

void CommandsTest::resultatWithFieldsNotNumbers_data() {
  QTest::addColumn<int>("learned");  // corners learned, in the order HG, HD, BG, BD
  QTest::addColumn<QString>("message");
  QTest::newRow("none learned") << 0 << "'XHG' n'est pas une valeur entière correcte.";
  QTest::newRow("top-left learned") << 1 << "'XBG' n'est pas une valeur entière correcte.";
}

void CommandsTest::resultatWithFieldsNotNumbers() {
  QFETCH(int, learned);
  QFETCH(QString, message);
  WriteBytes(PathOf("ecran01.bmp"), Screenshot());
  ChooseSample(*window_, PathOf("ecran01.bmp"));
  for (int i = 0; i < learned; ++i) {
    Learn(*window_, kCornerCommands[i], kFrame[static_cast<std::size_t>(i)].at);
  }

  BoxCatcher catcher;
  Choose(*window_, "Resultat1");
  QCOMPARE(catcher.boxes().size(), std::size_t{1});
  const SeenBox& box = catcher.boxes().front();
  QCOMPARE(box.text, message);
  QCOMPARE(box.title, QString::fromUtf8(kTitle));
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.buttons, QStringList{"OK"});
  QCOMPARE(Image1()->size(), QSize(40, 30));
  QCOMPARE(Image1()->grab().toImage().pixelColor(0, 0), QColor(Qt::white));
}

void CommandsTest::seriesRunWithoutSample() {
  BoxCatcher catcher;
  Choose(*window_, "Action1");
  QVERIFY(catcher.boxes().empty());
  QVERIFY(Find<QLabel>("NomGenerique")->text().isEmpty());
  QVERIFY(CurrentFilePath.empty());
  QVERIFY(CursorsAreDefault());
}

// A PNG series: its crops in the sources' PNG formats beside the same JPEG
// files the same pictures in BMP files give.
void CommandsTest::pngSeriesRun() {
  const auto colourAt = [](int x, int y) {
    for (const Marker& m : kFrame) {
      if (m.at == QPoint(x, y)) return m.colour;
    }
    return kWhite;
  };
  WriteBytes(PathOf("ECRAN01.png"), Png(40, 30, colourAt, 2));
  WriteBytes(PathOf("ecran02.PNG"), Png(40, 30, colourAt, 6));
  WriteBytes(PathOf("ECRAN09.bmp"), Screenshot());  // not of the series
  ChooseSample(*window_, PathOf("ECRAN01.png"));
  LearnFrame();
  BoxCatcher catcher;
  Choose(*window_, "Action1");
  QVERIFY(catcher.boxes().empty());
  QCOMPARE(ReadAll(PathOf("RgECRAN01.png")).at(25), '\2');   // RGB
  QCOMPARE(ReadAll(PathOf("RgECRAN02.png")).at(25), '\6');   // RGBA
  QCOMPARE(ReadAll(PathOf("RgECRAN02.png")).at(24), '\20');  // 16 bits
  // The crop's first pixel is the source's top-left marker, every bit of its
  // samples kept (the 16-bit picture's low bytes are not those of its red).
  const std::pair<const char*, const char*> crops[] = {{"RgECRAN01.png", "ECRAN01.png"},
                                                       {"RgECRAN02.png", "ecran02.PNG"}};
  for (const auto& [name, sourceName] : crops) {
    const QImage crop(PathOf(name));
    const QImage source(PathOf(sourceName));
    QCOMPARE(crop.size(), QSize(28, 20));
    QCOMPARE(crop.pixelColor(0, 0).rgba64().red() >> 8, 0xFF);
    QCOMPARE(crop.pixelColor(0, 0).rgba64(), source.pixelColor(kFrame[0].at).rgba64());
  }
  QVERIFY(!Exists("RgECRAN01.bmp"));
  QVERIFY(!Exists("RgECRAN09.bmp"));

  // The JPEG files: those of the same pictures in BMP files.
  const QByteArray jpeg1 = ReadAll(PathOf("RgECRAN01.jpg"));
  const QByteArray jpeg2 = ReadAll(PathOf("RgECRAN02.jpg"));
  QVERIFY(!jpeg1.isEmpty());
  QCOMPARE(jpeg2, jpeg1);
  WriteBytes(PathOf("ECRAN01.bmp"), Screenshot());
  ChooseSample(*window_, PathOf("ECRAN01.bmp"));
  Choose(*window_, "Action1");
  QCOMPARE(ReadAll(PathOf("RgECRAN01.jpg")), jpeg1);
  QVERIFY(Exists("RgECRAN01.bmp"));
}

void CommandsTest::seriesRunEndedByFailure() {
  WriteBytes(PathOf("ECRAN01.bmp"), Screenshot());
  WriteBytes(PathOf("ECRAN02.bmp"), Screenshot());
  WriteText(PathOf("ECRAN03.bmp"), "Ceci n'est pas une image.");
  WriteBytes(PathOf("ECRAN04.bmp"), Screenshot());
  ChooseSample(*window_, PathOf("ECRAN01.bmp"));
  LearnFrame();

  bool defaultWhileBoxShown = false;
  BoxCatcher catcher([&](const SeenBox&) { defaultWhileBoxShown = CursorsAreDefault(); });
  Choose(*window_, "Action1");

  QCOMPARE(catcher.boxes().size(), std::size_t{1});
  QCOMPARE(catcher.boxes().front().text, QStringLiteral("Image bitmap incorrecte."));
  QCOMPARE(catcher.boxes().front().icon, QMessageBox::Critical);
  QCOMPARE(Find<QLabel>("NomGenerique")->text(), QStringLiteral("ECRAN03.bmp"));
  for (const char* name : {"RgECRAN01.bmp", "RgECRAN01.jpg", "RgECRAN02.bmp", "RgECRAN02.jpg"}) {
    QVERIFY2(Exists(name), name);
  }
  for (const char* name : {"RgECRAN03.bmp", "RgECRAN03.jpg", "RgECRAN04.bmp"}) {
    QVERIFY2(!Exists(name), name);
  }
  QCOMPARE(QString::fromStdString(CurrentFilePath), PathOf("ECRAN03.bmp"));
  // The picture still shows the crop of 02.
  QCOMPARE(Image1()->size(), QSize(28, 20));
  QCOMPARE(Image1()->grab().toImage().pixelColor(0, 0), QColor(Qt::red));
  QVERIFY(defaultWhileBoxShown);
  QVERIFY(CursorsAreDefault());
  QVERIFY(!window_->SeriesRunning());
}

// A picture without its left markers: the crop's width is negative, and the
// box says which corners were not found there, as pivex-batch says it.
void CommandsTest::seriesRunWithCornersNotFound() {
  WriteBytes(PathOf("ECRAN01.bmp"), Screenshot());
  WriteBytes(PathOf("ECRAN02.bmp"), Bmp24(40, 30, [](int x, int y) {
               for (const Marker& m : kFrame) {
                 if (m.at == QPoint(x, y) && x > 20) return m.colour;
               }
               return kWhite;
             }));
  ChooseSample(*window_, PathOf("ECRAN01.bmp"));
  LearnFrame();

  BoxCatcher catcher;
  Choose(*window_, "Action1");
  const QString expected = QStringLiteral(
      "ECRAN02.bmp : Coins non trouvés : HG (couleur 255), BG (couleur 16711680). Largeur "
      "négative : -7.");
  QCOMPARE(catcher.boxes().size(), std::size_t{1});
  QCOMPARE(catcher.boxes().front().text, expected);
  QCOMPARE(catcher.boxes().front().icon, QMessageBox::Critical);
  QVERIFY(Exists("RgECRAN01.bmp"));
  QVERIFY(!Exists("RgECRAN02.bmp"));
  QVERIFY(!Exists("RgECRAN02.jpg"));

  const pivex::testsupport::ProgramRun batch = pivex::testsupport::RunProgram(
      PIVEX_BATCH, {"--hg-colour", "255", "--hd-colour", "65280", "--bg-colour", "16711680",
                    "--bd-colour", "65535", PathOf("ECRAN01.bmp").toStdString()});
  QCOMPARE(batch.exitCode, 1);
  QCOMPARE(QString::fromStdString(batch.err), expected + "\n");
}

// A command that runs out of memory, or that the system refuses anything,
// shows the failure box with the text pivex-batch prints.
void CommandsTest::failureBoxOfAnyException() {
  const std::function<void()> commands[] = {
      [] { throw std::bad_alloc(); },
      [] {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      },
      [] { throw pivex::engine::Failure("Erreur de lecture du flux"); },
  };
  const QString texts[] = {QStringLiteral("Ressources système insuffisantes."),
                           QStringLiteral("Ressources système insuffisantes."),
                           QStringLiteral("Erreur de lecture du flux.")};
  for (std::size_t i = 0; i < std::size(commands); ++i) {
    BoxCatcher catcher;
    RunGuarded(window_.get(), commands[i]);
    QCOMPARE(catcher.boxes().size(), std::size_t{1});
    QCOMPARE(catcher.boxes().front().text, texts[i]);
    QCOMPARE(catcher.boxes().front().icon, QMessageBox::Critical);
  }
}

void CommandsTest::commandsRefusedDuringRun() {
  // The sample has a decoy for the top-left colour: a top-left search run
  // while the first picture is shown would move XHG to column 3.
  WriteBytes(PathOf("ECRAN01.bmp"), Screenshot({kDecoys[0]}));
  WriteBytes(PathOf("ECRAN02.bmp"), Screenshot());
  ChooseSample(*window_, PathOf("ECRAN01.bmp"));
  // Three corners learned: TestBD stays greyed. The run finds the fourth
  // nowhere and writes empty crop files, which is no failure.
  for (std::size_t i = 0; i < 3; ++i) Learn(*window_, kCornerCommands[i], kFrame[i].at);
  auto enabledStates = [this] {
    QList<bool> states;
    for (QAction* item : window_->RefusedItems()) states << item->isEnabled();
    for (const char* name : {"TestHG", "TestHD", "TestBG", "TestBD", "Apropo1"}) {
      QObject* control = window_->findChild<QObject*>(QString::fromUtf8(name));
      states << control->property("enabled").toBool();
    }
    return states;
  };
  const QList<bool> before = enabledStates();
  QCOMPARE(before, (QList<bool>{true, true, true, true, true, true, true, true, true,  // menu items
                                true, true, true, false,  // Test buttons
                                true}));
  int dialogs = 0;
  window_->SetOpenDialogRunner([&](QFileDialog&) -> std::optional<QString> {
    ++dialogs;
    return std::nullopt;
  });

  bool ran = false;
  bool running = false;
  bool busyPanel = false;
  bool busyBox = false;
  QSize shownSize;
  QString xhg;
  int learnMode = -1;
  QList<bool> during;
  std::size_t boxes = 0;
  std::size_t aboutShown = 0;
  QTimer::singleShot(0, window_.get(), [&] {
    // Here the run lets pending events run, its first picture shown.
    ran = true;
    running = window_->SeriesRunning();
    busyPanel = Find<QWidget>("Panel1")->cursor().shape() == Qt::WaitCursor;
    busyBox = Find<QWidget>("ScrollBox1")->cursor().shape() == Qt::WaitCursor;
    during = enabledStates();
    BoxCatcher catcher;
    Choose(*window_, "NomduFichier1");
    Choose(*window_, "HautGauche1");
    Choose(*window_, "Resultat1");
    Choose(*window_, "CreationfichierRTF1");
    Choose(*window_, "CreationfichierRTFavecimages1");
    QTest::mouseClick(Find<QPushButton>("TestHG"), Qt::LeftButton);
    Choose(*window_, "Apropo1");  // still possible, and the run goes on
    if (pivex::about::Apropos != nullptr && pivex::about::Apropos->isVisible()) {
      ++aboutShown;
      pivex::about::Apropos->reject();
    }
    boxes = catcher.boxes().size();
    shownSize = Image1()->size();
    xhg = Find<QLineEdit>("XHG")->text();
    learnMode = LearnMode;
  });
  Choose(*window_, "Action1");

  QVERIFY(ran);
  QVERIFY(running);
  QVERIFY(busyPanel);
  QVERIFY(busyBox);
  // Refused commands greyed, "A propos .." still there; then all as before.
  QCOMPARE(during, (QList<bool>{false, false, false, false, false, false, false, false, false,
                                false, false, false, false, true}));
  QCOMPARE(enabledStates(), before);
  QCOMPARE(dialogs, 0);
  QCOMPARE(learnMode, 0);
  QCOMPARE(shownSize, QSize(40, 30));
  QCOMPARE(xhg, QStringLiteral("5"));
  QCOMPARE(boxes, std::size_t{0});
  QCOMPARE(aboutShown, std::size_t{1});
  QVERIFY(Exists("RgECRAN02.jpg"));
  QVERIFY(CursorsAreDefault());

  // After the run the commands work again.
  Choose(*window_, "NomduFichier1");
  QCOMPARE(dialogs, 1);
}

// The user closes the window while the first picture is shown, or the close
// request comes while its files are written and waits for the events to
// run: either way the first picture is finished and nothing of the second is
// written.
void CommandsTest::closeDuringRun_data() {
  QTest::addColumn<bool>("whileWriting");
  QTest::newRow("while the picture is shown") << false;
  QTest::newRow("while its files are written") << true;
}

void CommandsTest::closeDuringRun() {
  QFETCH(bool, whileWriting);
  for (const char* name : {"ECRAN01.bmp", "ECRAN02.bmp", "ECRAN03.bmp"}) {
    WriteBytes(PathOf(name), Screenshot());
  }
  ChooseSample(*window_, PathOf("ECRAN01.bmp"));
  LearnFrame();
  bool closed = false;
  const auto close = [&] { closed = window_->close(); };
  QMetaObject::Connection hook =
      whileWriting
          ? connect(window_.get(), &TPivexFun::seriesPictureWritten, window_.get(),
                    [&](int number) {
                      if (number == 1)
                        QMetaObject::invokeMethod(window_.get(), close, Qt::QueuedConnection);
                    })
          : connect(window_.get(), &TPivexFun::seriesPictureShown, window_.get(), [&] {
              if (!closed) close();
            });
  Choose(*window_, "Action1");
  disconnect(hook);

  QVERIFY(closed);
  QVERIFY(!window_->isVisible());
  QVERIFY(!window_->SeriesRunning());
  // The picture in progress is finished, nothing after it is written.
  for (const char* name : {"RgECRAN01.bmp", "RgECRAN01.jpg"}) QVERIFY2(Exists(name), name);
  for (const char* name : {"RgECRAN02.bmp", "RgECRAN02.jpg", "RgECRAN03.bmp"}) {
    QVERIFY2(!Exists(name), name);
  }
  QCOMPARE(QFile(PathOf("RgECRAN01.bmp")).size(), 54 + 28 * 3 * 20);  // whole: 28 x 20 pixels
  QVERIFY(CursorsAreDefault());

  // A later run, the window shown again, runs to its end.
  window_->show();
  Choose(*window_, "Action1");
  QVERIFY(Exists("RgECRAN03.jpg"));
}

void CommandsTest::aboutWindowDuringRun() {
  for (const char* name : {"ECRAN01.bmp", "ECRAN02.bmp", "ECRAN03.bmp", "ECRAN04.bmp"}) {
    WriteBytes(PathOf(name), Screenshot());
  }
  ChooseSample(*window_, PathOf("ECRAN01.bmp"));
  LearnFrame();
  // Once the run lets events run, the user opens the about window. A window
  // that held the run up would keep this hook inside it: after a long while
  // the hook closes it, so that the test ends (and fails) rather than hangs.
  // (A timer does not fire again while its own handler runs: the rescue is
  // a second one.)
  bool asked = false;
  bool heldUp = false;
  QTimer rescue;
  rescue.setSingleShot(true);
  rescue.setInterval(20000);
  connect(&rescue, &QTimer::timeout, this, [&] {
    if (window_->SeriesRunning() && pivex::about::Apropos != nullptr) {
      heldUp = true;
      pivex::about::Apropos->reject();
    }
  });
  QTimer hook;
  hook.setInterval(0);
  connect(&hook, &QTimer::timeout, this, [&] {
    if (asked || !window_->SeriesRunning()) return;
    asked = true;
    rescue.start();
    Choose(*window_, "Apropo1");
  });
  hook.start();
  Choose(*window_, "Action1");
  hook.stop();
  rescue.stop();

  QVERIFY(asked);
  QVERIFY(!heldUp);
  // The run has ended, every picture cropped, the about window still open,
  // modal to the whole program.
  QVERIFY(!window_->SeriesRunning());
  for (const char* name : {"RgECRAN01.jpg", "RgECRAN04.bmp", "RgECRAN04.jpg"}) {
    QVERIFY2(Exists(name), name);
  }
  pivex::about::TApropos* about = pivex::about::Apropos;
  QVERIFY(about != nullptr);
  QVERIFY(about->isVisible());
  QCOMPARE(about->windowModality(), Qt::ApplicationModal);
  QCOMPARE(about->windowTitle(), QStringLiteral("A propos du vignolet d'image"));
  QVERIFY(QApplication::activeModalWidget() == about);

  // Closed, it is gone, and the commands work as before.
  about->reject();
  QTRY_VERIFY(pivex::about::Apropos == nullptr);
  AboutCloser closer;
  Choose(*window_, "Apropo1");
  QCOMPARE(closer.seen().size(), std::size_t{1});
  QVERIFY(pivex::about::Apropos == nullptr);
}

void CommandsTest::aboutHistoryDuringRun() {
  for (const char* name : {"ECRAN01.bmp", "ECRAN02.bmp", "ECRAN03.bmp", "ECRAN04.bmp"}) {
    WriteBytes(PathOf(name), Screenshot());
  }
  ChooseSample(*window_, PathOf("ECRAN01.bmp"));
  LearnFrame();
  // Steps far longer than the whole run: a scroll that held the run up would
  // keep the run from ending until long after the test's time is out.
  using std::chrono::milliseconds;
  const milliseconds step = pivex::about::TApropos::StepPause();
  const milliseconds final = pivex::about::TApropos::FinalPause();
  pivex::about::TApropos::SetScrollPauses(milliseconds(600000), milliseconds(600000));
  const auto restorePauses =
      qScopeGuard([&] { pivex::about::TApropos::SetScrollPauses(step, final); });

  // Once the run lets events run, the user opens the about window and
  // presses "Historique".
  bool pressed = false;
  bool scrollingAfterPress = false;
  QTimer hook;
  hook.setInterval(0);
  connect(&hook, &QTimer::timeout, this, [&] {
    if (pressed || !window_->SeriesRunning()) return;
    Choose(*window_, "Apropo1");
    if (pivex::about::Apropos == nullptr) return;
    pressed = true;
    QTest::mouseClick(pivex::about::Apropos->Button1, Qt::LeftButton);
    scrollingAfterPress = pivex::about::Apropos->Scrolling();
  });
  hook.start();
  Choose(*window_, "Action1");
  hook.stop();

  QVERIFY(pressed);
  QVERIFY(scrollingAfterPress);
  // The run has ended, every picture cropped, while the history still
  // scrolls over the about window.
  QVERIFY(!window_->SeriesRunning());
  for (const char* name : {"RgECRAN01.jpg", "RgECRAN04.bmp", "RgECRAN04.jpg"}) {
    QVERIFY2(Exists(name), name);
  }
  QPointer<pivex::about::TApropos> about = pivex::about::Apropos;
  QVERIFY(about != nullptr);
  QVERIFY(about->Scrolling());
  QVERIFY(about->Panel1->isVisible());

  // A close waits for the scroll's end; the window goes with it.
  about->reject();
  QVERIFY(about->isVisible());
  delete about.data();
  QVERIFY(pivex::about::Apropos == nullptr);
}

// Both document commands: the same boxes, in the same place.
void CommandsTest::pictureDocument_data() {
  QTest::addColumn<QString>("item");
  QTest::newRow("imported") << "CreationfichierRTF1";
  QTest::newRow("embedded") << "CreationfichierRTFavecimages1";
}

void CommandsTest::pictureDocument() {
  QFETCH(QString, item);
  const QByteArray itemName = item.toUtf8();
  {
    BoxCatcher catcher;
    Choose(*window_, itemName.constData());
    QCOMPARE(catcher.boxes().size(), std::size_t{1});
    const SeenBox& box = catcher.boxes().front();
    QCOMPARE(box.text, QStringLiteral(" Pas de fichier Créer "));
    QCOMPARE(box.title, QString::fromUtf8(kTitle));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QStringList{"OK"});
    // Wide enough for a window manager to show the whole title in bold, with
    // an icon and three buttons of 16 pixels at least beside it.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int titleWidth = QFontMetrics(bold).horizontalAdvance(QString::fromUtf8(kTitle));
    QVERIFY2(box.geometry.width() >= titleWidth + 4 * 16,
             qPrintable(QStringLiteral("%1 px for a title of %2 px")
                            .arg(box.geometry.width())
                            .arg(titleWidth)));
  }
  // Centred on the screen, wherever the window is.
  window_->move(0, 0);
  QCoreApplication::processEvents();
  {
    BoxCatcher catcher;
    Choose(*window_, itemName.constData());
    QCOMPARE(catcher.boxes().size(), std::size_t{1});
    const QPoint centre = window_->screen()->availableGeometry().center();
    QVERIFY2((catcher.boxes().front().geometry.center() - centre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("box at %1, %2")
                            .arg(catcher.boxes().front().geometry.center().x())
                            .arg(catcher.boxes().front().geometry.center().y())));
  }
  WriteBytes(PathOf("ECRAN01.bmp"), Screenshot());
  WriteBytes(PathOf("ECRAN03.bmp"), Screenshot());
  ChooseSample(*window_, PathOf("ECRAN01.bmp"));
  {
    // A sample chosen, no crop yet.
    BoxCatcher catcher;
    Choose(*window_, itemName.constData());
    QCOMPARE(catcher.boxes().size(), std::size_t{1});
    QCOMPARE(catcher.boxes().front().text,
             QStringLiteral(" Pas de fichier fichiers Détourés trouvés "));
    QVERIFY(!Exists("Pivex.rtf"));
  }
  LearnFrame();
  Choose(*window_, "Action1");
  {
    BoxCatcher catcher;
    Choose(*window_, itemName.constData());
    QCOMPARE(catcher.boxes().size(), std::size_t{1});
    const SeenBox& box = catcher.boxes().front();
    QCOMPARE(box.text, "le fichier créé : " + PathOf("Pivex.rtf"));
    QCOMPARE(box.title, QString::fromUtf8(kTitle));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
  }
  QFile document(PathOf("Pivex.rtf"));
  QVERIFY(document.open(QIODevice::ReadOnly));
  const QByteArray bytes = document.readAll();
  // The imported document names its pictures; the embedded one holds them.
  const bool embedded = item == "CreationfichierRTFavecimages1";
  QCOMPARE(bytes.contains("RgECRAN01.jpg"), !embedded);
  QCOMPARE(bytes.contains("RgECRAN03.jpg"), !embedded);
  QCOMPARE(bytes.count("{\\pict\\jpegblip\\picw28\\pich20\\picwgoal420\\pichgoal300\r\nffd8"),
           embedded ? 2 : 0);
  QVERIFY(bytes.contains("\r\n\\par 2 \r\n"));
  QVERIFY(bytes.endsWith("\\par }}\r\n"));
}

// Each document command writes the document that pivex-batch writes for the
// same series, byte for byte.
void CommandsTest::documentsAsPivexBatchWritesThem_data() {
  QTest::addColumn<QString>("item");
  QTest::addColumn<QString>("option");
  QTest::newRow("imported") << "CreationfichierRTF1"
                            << "--rtf";
  QTest::newRow("embedded") << "CreationfichierRTFavecimages1"
                            << "--rtf-embedded";
}

void CommandsTest::documentsAsPivexBatchWritesThem() {
  QFETCH(QString, item);
  QFETCH(QString, option);
  for (const char* name : {"ECRAN01.bmp", "ECRAN02.bmp", "ECRAN04.bmp"}) {
    WriteBytes(PathOf(name), Screenshot());
  }
  // A picture whose crop is larger than the page is wide.
  WriteBytes(PathOf("ECRAN05.bmp"), Bmp24(700, 30, [](int x, int y) -> std::uint32_t {
               if (y == 4 && (x == 5 || x == 650)) return x == 5 ? kRed : kGreen;
               if (y == 24 && (x == 5 || x == 650)) return x == 5 ? kBlue : kYellow;
               return static_cast<std::uint32_t>(x % 200 + 20) << 8;
             }));
  ChooseSample(*window_, PathOf("ECRAN01.bmp"));
  LearnFrame();
  Choose(*window_, "Action1");
  BoxCatcher catcher;
  Choose(*window_, item.toUtf8().constData());
  QCOMPARE(catcher.boxes().size(), std::size_t{1});
  QCOMPARE(catcher.boxes().front().text, "le fichier créé : " + PathOf("Pivex.rtf"));
  QVERIFY(QFile::rename(PathOf("Pivex.rtf"), PathOf("Fenetre.rtf")));

  const QByteArray jpegBefore = ReadAll(PathOf("RgECRAN05.jpg"));
  QVERIFY(!jpegBefore.isEmpty());
  const pivex::testsupport::ProgramRun batch = pivex::testsupport::RunProgram(
      PIVEX_BATCH, {"-q", "--hg", "5,4", "--hd", "33,4", "--bg", "5,24", "--bd", "33,24",
                    option.toStdString(), PathOf("ECRAN01.bmp").toStdString()});
  QVERIFY2(batch.exitCode == 0, batch.err.c_str());
  // The same crops, so the same pictures in the document.
  QCOMPARE(ReadAll(PathOf("RgECRAN05.jpg")), jpegBefore);
  const QByteArray fromWindow = ReadAll(PathOf("Fenetre.rtf"));
  QVERIFY(fromWindow.startsWith("{\\rtf1"));
  // The wide crop fitted to the page's width.
  QCOMPARE(fromWindow.contains("{\\pict\\jpegblip\\picw645\\pich20\\picwgoal8706\\pichgoal270\r\n"),
           option == "--rtf-embedded");
  QCOMPARE(fromWindow, ReadAll(PathOf("Pivex.rtf")));
}

void CommandsTest::aboutWindow() {
  WriteBytes(PathOf("ecran01.bmp"), Screenshot());
  ChooseSample(*window_, PathOf("ecran01.bmp"));
  Learn(*window_, "HautGauche1", kFrame[0].at);
  Choose(*window_, "HautDroit1");

  AboutCloser closer;
  Choose(*window_, "Apropo1");
  Choose(*window_, "Apropo1");
  QCOMPARE(closer.seen().size(), std::size_t{2});
  QCOMPARE(closer.seen()[0].caption, QStringLiteral("A propos du vignolet d'image"));
  QCOMPARE(closer.seen()[0].version, QStringLiteral("Programme vers. 1.08"));
  QCOMPARE(closer.seen()[0].historyLines, 18);
  QCOMPARE(closer.seen()[1].historyLines, 33);
  QVERIFY(pivex::about::Apropos == nullptr);

  // The window is as it was before.
  QCOMPARE(int{LearnMode}, 2);
  QVERIFY(!Find<QLineEdit>("XHG")->isHidden());
  QVERIFY(!Find<QLineEdit>("XHD")->isHidden());
  QVERIFY(Find<QLineEdit>("XBG")->isHidden());
  QVERIFY(Find<QPushButton>("TestHG")->isEnabled());
  QVERIFY(!Find<QPushButton>("TestHD")->isEnabled());
  QVERIFY(!Find<QLineEdit>("NomLect")->isHidden());
}

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  SetUpApplication(application);
  CommandsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "CommandsTest.moc"

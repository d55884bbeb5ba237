// The main window from start-up through the choice of a sample and the
// learning of the corners, driven by menu commands and pointer events.

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPicture>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/Application.h"
#include "app/PictureView.h"
#include "app/PivexDec.h"
#include "app/PivexFun.h"
#include "app/ScreenImage.h"
#include "app/tests/Fixtures.h"
#include "engine/formats/PictureFile.h"
#include "engine/picture/Picture.h"
#include "engine/picture/PixelRead.h"
#include "engine/picture/ShownPicture.h"

using namespace pivex::app;
using namespace pivex::app::test;

namespace {

// Drives the window as a user would, with menu commands, synthetic pointer, key, wheel and drop
// events, then checks the controls, the shown pixels and the shared values LearnMode,
// CurrentFilePath and WorkDirectory. Qt Test calls init and cleanup around each test function and
// each data row, so every case starts from a newly opened window. Most tests write a small picture
// to the fixture's folder, choose it through a replaced file dialog, then start a corner command
// and read the fields back. A second group draws pictures of many pixel formats and compares what
// was painted with what the engine reads for the same pixel.
const char* const kCaption = "Détourage automatique d'une série de  copies d'écran";
const char* const kTitle = "Vignolet d'Image";

// Colours are written with red in the low byte and blue in the third one, which is also the number
// the colour fields show: red reads as 255 and blue as 16711680.
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kBlue = 0xFF0000;

// 40 x 30, white, with a red pixel at (10, 20) and a blue one at (30, 5).
std::vector<std::uint8_t> SampleBmp() {
  // The two coloured pixels sit off the centre lines, so a mirrored picture fails the tests:
  // turned upside down, the red pixel of row 20 would be in row 9. Red against blue also shows an
  // exchange of the colour bytes.
  return Bmp24(40, 30, [](int x, int y) {
    if (x == 10 && y == 20) return kRed;
    if (x == 30 && y == 5) return kBlue;
    return kWhite;
  });
}

// The same in a PNG file.
std::vector<std::uint8_t> SamplePng() {
  // Must stay pixel for pixel the same as SampleBmp, since tests that accept either kind look for
  // red at (10, 20) without asking which file was loaded.
  return Png(40, 30, [](int x, int y) {
    if (x == 10 && y == 20) return kRed;
    if (x == 30 && y == 5) return kBlue;
    return kWhite;
  });
}

// The order matters: three fields to a corner, in the order X, Y, colour. The screen reader test
// finds the corner as index / 3 and the field's role as index % 3, so index 7, YBG, is the Y of
// the third corner.
const char* const kCornerFields[] = {"XHG", "YHG", "PHG", "XHD", "YHD", "PHD",
                                     "XBG", "YBG", "PBG", "XBD", "YBD", "PBD"};
const char* const kTestButtons[] = {"TestHG", "TestHD", "TestBG", "TestBD"};

// A picture of each form the program holds, filled with varied bytes: BMP
// pictures of every bit count (with and without bit fields), and PNG files
// as loaded (palette, grey, colour, alpha, 16-bit samples, interlaced).
struct NamedPicture {
  // Put into the failure messages, so that a wrong pixel can be traced to its format.
  QString name;
  pivex::engine::Picture bitmap;
};

// Builds the pictures in two ways: the BMP forms directly in memory, with a header and generated
// bytes, and the PNG forms by loading files through the engine. The pictures are returned by
// value, and each test makes its own shown picture from them.
std::vector<NamedPicture> PicturesOfEveryFormat() {
  using pivex::engine::Compression;
  // One table of 256 entries serves the 1, 4 and 8 bit pictures alike; the smaller ones can only
  // reach its first 2 or 16 entries. The three channels run differently, green wrapping at 256
  // (entry 100 has 500 - 256 = 244), so mixed-up channels or indexes give another colour.
  std::vector<pivex::engine::TableColour> table;
  for (int i = 0; i < 256; ++i)
    table.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(5 * i),
                     static_cast<std::uint8_t>(255 - i)});
  struct Format {
    std::uint16_t bitCount;
    Compression compression;
    std::uint32_t red, green, blue;
  };
  // The bit field rows have masks that differ from the plain layouts: 5, 6 and 5 bits in 16, and
  // 10 bits for each channel in 32, where a channel does not fall on byte limits and has to be
  // reduced to 8 bits for the screen.
  const Format formats[] = {{1, Compression::Rgb, 0, 0, 0},
                            {4, Compression::Rgb, 0, 0, 0},
                            {8, Compression::Rgb, 0, 0, 0},
                            {16, Compression::Rgb, 0, 0, 0},
                            {16, Compression::BitFields, 0xF800, 0x07E0, 0x001F},
                            {24, Compression::Rgb, 0, 0, 0},
                            {32, Compression::Rgb, 0, 0, 0},
                            {32, Compression::BitFields, 0x3FF00000, 0xFFC00, 0x3FF}};
  std::vector<NamedPicture> pictures;
  for (const Format& f : formats) {
    pivex::engine::PictureFormat format;
    format.bitCount = f.bitCount;
    format.compression = f.compression;
    format.redMask = f.red;
    format.greenMask = f.green;
    format.blueMask = f.blue;
    // Only the indexed forms, 8 bits and below, carry a colour table; the deeper ones hold their
    // colours in the pixels.
    if (f.bitCount <= 8) format.colourTable = table;
    pivex::engine::Picture bitmap(format, 40, 21);  // rows beyond a band of 16
    // The seed is set again for each picture, so the bytes are the same in every run and a failure
    // can be repeated.
    std::uint32_t state = 7;
    for (std::size_t i = 0; i < bitmap.byteSize(); ++i) {
      // A linear congruential step on 32 bits; the unsigned overflow is wanted and well defined.
      // The top byte is taken because the low bits of such a sequence repeat after a few steps.
      // From 7 the first state is 3429651764, whose top byte is 204.
      state = state * 1103515245u + 12345u;
      bitmap.data()[i] = static_cast<std::uint8_t>(state >> 24);
    }
    pictures.push_back({QStringLiteral("%1 bits%2")
                            .arg(f.bitCount)
                            .arg(f.compression == Compression::BitFields ? " with bit fields" : ""),
                        std::move(bitmap)});
  }
  // The folder comes from the build as a string macro, and the slash is added here.
  for (const char* file : {"basn3p01.png", "basn3p02.png", "basi3p08.png", "basn0g16.png",
                           "basn2c08.png", "basn2c16.png", "basn4a08.png", "basn6a16.png"}) {
    pivex::engine::Picture bitmap;
    pivex::engine::LoadPicture(std::string(PIVEX_PNGSUITE) + "/" + file, bitmap);
    pictures.push_back({QString::fromLatin1(file), std::move(bitmap)});
  }
  return pictures;
}

// The screen colour of the pixel the program reads at (x, y).
QRgb ReadRgb(const pivex::engine::Picture& bitmap, int x, int y) {
  // The engine's number has red lowest, while QRgb has blue lowest and an opaque alpha on top, so
  // the channels are taken out one by one. The blue 0xFF0000 becomes qRgb(0, 0, 255). Callers ask
  // only for pixels inside the bitmap.
  const std::int32_t colour = pivex::engine::ReadPixel(bitmap, x, y);
  return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

}  // namespace

// Each private slot is a test that Qt Test finds through the meta-object and runs in the order
// declared; a slot whose name ends in _data fills the table for the test of the same name. The
// base class supplies the window, the folder and the Find and Image1 helpers.
class WindowTest : public QObject, protected WindowFixture {
  Q_OBJECT

 private slots:
  void initTestCase() { QuietPlatformNotes(); }
  void init() {
    // LearnMode outlives a window, so it is given a value that start-up must change. Left at 0,
    // the check in startState would pass even if the window never set it.
    LearnMode = 3;  // the activation step sets it to 0
    OpenWindow();
  }
  void cleanup() { CloseWindow(); }

  void startState();
  void controlPlaces_data();
  void controlPlaces();
  void followsResize();
  void menu();
  void tabOrder();
  void chooseSample_data();
  void chooseSample();
  void dialogSetUpAnew();
  void dialogOpensOnTheLastSamplesEntry();
  void typedNameWithoutExtension_data();
  void typedNameWithoutExtension();
  void typedNamePrefersTheBmp();
  void cancelAfterSample();
  void failedLoad_data();
  void failedLoad();
  void cornerCommandBeforeSample();
  void learnCorner();
  void switchCornerWithoutClick();
  void dragBeyondThePicture();
  void secondaryClickIsNoClick();
  void screenPartColours();
  void shownPictureOnScreen();
  void shownPictureScrolledOrRecorded();
  void namesForScreenReaders();
  void droppedFile_data();
  void droppedFile();
  void keyboardLearning();
  void wheelWhileLearning();

 private:
  // Only joins the name to the folder; the file need not exist, which the failing cases rely on.
  QString SamplePath(const QString& name = QStringLiteral("ecran07.bmp")) const {
    return dir_->filePath(name);
  }
  // The file must be written before it is chosen, since choosing it loads it. Afterwards the
  // window holds a 40 x 30 picture and the patterns made from ecran07.bmp, which the later checks
  // in several tests expect.
  void LoadSample() {
    WriteBytes(SamplePath(), SampleBmp());
    ChooseSample(*window_, SamplePath());
  }
};

// Checks the window as init leaves it, before any command. Here isHidden asks about the control's
// own state and isVisible about what can really be seen, which also needs its parents to be shown.
void WindowTest::startState() {
  QCOMPARE(window_->objectName(), QStringLiteral("PivexFun"));
  QCOMPARE(window_->windowTitle(), QString::fromUtf8(kCaption));
  QCOMPARE(QGuiApplication::applicationDisplayName(), QString::fromUtf8(kTitle));
  QCOMPARE(window_->centralWidget()->size(), QSize(831, 535));
  QCOMPARE(window_->font().family(), QStringLiteral("MS Sans Serif"));
  QCOMPARE(window_->font().pixelSize(), 11);
  QCOMPARE(Find<QLabel>("NomGenerique")->font().pixelSize(), 19);
  QVERIFY(!window_->windowIcon().pixmap(32).isNull());
  // Qt's own texts (dialog buttons, the file dialog) are French.
  QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
  QCOMPARE(QLocale().language(), QLocale::French);

  // Goes with the 3 that init stored: a 0 here proves that the window's activation reset it.
  QCOMPARE(int{LearnMode}, 0);
  for (const char* name : kCornerFields) {
    QVERIFY2(Find<QLineEdit>(name)->isHidden(), name);
    // Until a corner is learned, a field holds its own name as text. Later tests use this to tell
    // a field never written from one that was.
    QCOMPARE(Find<QLineEdit>(name)->text(), QString::fromUtf8(name));
    QVERIFY2(Find<QLineEdit>(name)->isReadOnly(), name);
  }
  for (const char* name : kTestButtons) {
    QVERIFY2(!Find<QPushButton>(name)->isEnabled(), name);
    QVERIFY2(Find<QPushButton>(name)->isVisible(), name);
  }
  QVERIFY(Find<QLineEdit>("NomLect")->isHidden());
  QVERIFY(Find<QLineEdit>("NomEcr")->isHidden());
  QCOMPARE(Find<QLineEdit>("NomLect")->text(), QStringLiteral("NomLect"));
  QVERIFY(Find<QLabel>("NomGenerique")->text().isEmpty());
  QVERIFY(Find<QLabel>("Label1")->isVisible());
  QCOMPARE(Image1()->size(), QSize(105, 105));
  QCOMPARE(window_->Image1Picture().width, 105);

  // The activation step runs on the first showing only.
  Find<QPushButton>("TestHG")->setEnabled(true);
  // The button enabled by hand just above is the marker: if the activation step ran again on this
  // second showing, it would be disabled once more.
  window_->hide();
  window_->show();
  QVERIFY(Find<QPushButton>("TestHG")->isEnabled());
}

// The row tag is the object name of the control to look up, so a tag must match it exactly. Places
// are relative to the parent. The fields stand in columns 128 apart (168, 296, 424, 552), and the
// Test buttons begin 24 to the right of their column.
void WindowTest::controlPlaces_data() {
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QRect>("place");
  QTest::newRow("Panel1") << "client" << QRect(0, 0, 831, 113);
  QTest::newRow("ScrollBox1") << "client" << QRect(0, 113, 831, 422);
  QTest::newRow("XHG") << "Panel1" << QRect(168, 8, 121, 21);
  QTest::newRow("PHD") << "Panel1" << QRect(296, 56, 121, 21);
  QTest::newRow("YBG") << "Panel1" << QRect(424, 32, 121, 21);
  QTest::newRow("TestBG") << "Panel1" << QRect(448, 80, 75, 25);
  QTest::newRow("NomLect") << "Panel1" << QRect(680, 32, 121, 21);
  QTest::newRow("NomEcr") << "Panel1" << QRect(680, 72, 121, 21);
  // This group belongs to the client area, not to the panel. As the panel starts at (0, 0) the two
  // coordinate systems agree, and the column lines up with the others.
  QTest::newRow("XBD") << "client" << QRect(552, 8, 121, 21);
  QTest::newRow("PBD") << "client" << QRect(552, 56, 121, 21);
  QTest::newRow("TestBD") << "client" << QRect(576, 80, 75, 25);
  // Labels size themselves to their captions: only their places are fixed.
  QTest::newRow("Label1") << "Panel1" << QRect(704, 0, 0, 0);
  QTest::newRow("Label2") << "Panel1" << QRect(688, 16, 0, 0);
  QTest::newRow("Label3") << "Panel1" << QRect(688, 56, 0, 0);
  QTest::newRow("NomGenerique") << "Panel1" << QRect(8, 8, 0, 0);
}

// Finds the control by the row's tag and compares its parent and its place.
void WindowTest::controlPlaces() {
  QFETCH(QString, parent);
  QFETCH(QRect, place);
  const QWidget* control = Find<QWidget>(QTest::currentDataTag());
  QCOMPARE(control->parentWidget()->objectName(), parent);
  // A width and height of 0 mark a label in the table: QRect counts as empty then, and only the
  // top left corner is compared.
  if (place.isEmpty()) {
    QCOMPARE(control->pos(), place.topLeft());
  } else {
    QCOMPARE(control->geometry(), place);
  }
  if (control->objectName().endsWith(QLatin1String("BD"))) {
    // The bottom-right group lies over the panel, above it.
    const QObjectList& siblings = window_->centralWidget()->children();
    // Among siblings, Qt paints later children over earlier ones. If the panel, 831 wide and 113
    // high, came after this group, it would cover it and take its clicks.
    QVERIFY(siblings.indexOf(const_cast<QWidget*>(control)) >
            siblings.indexOf(Find<QWidget>("Panel1")));
  }
}

// Shows that the panel keeps its height of 113 and takes the full width, that the box gets the
// rest, and that the controls stay where they were.
void WindowTest::followsResize() {
  window_->resize(1000, 700);
  // Layout and resize events are handled in the event loop, so the geometry is only settled after
  // this.
  QCoreApplication::processEvents();
  // The expected places are worked out from the client area actually obtained, because the menu
  // bar takes part of the 700 and the window system may grant another size.
  const QSize client = window_->centralWidget()->size();
  QCOMPARE(Find<QWidget>("Panel1")->geometry(), QRect(0, 0, client.width(), 113));
  QCOMPARE(Find<QWidget>("ScrollBox1")->geometry(),
           QRect(0, 113, client.width(), client.height() - 113));
  QCOMPARE(Find<QWidget>("XHG")->pos(), QPoint(168, 8));
  QCOMPARE(Find<QWidget>("TestBD")->pos(), QPoint(576, 80));

  // A picture larger than the box can be scrolled.
  WriteBytes(SamplePath(), Bmp24(1500, 1000, [](int, int) { return kWhite; }));
  // 1500 x 1000 exceeds the box both ways: the window was asked to be 1000 wide, and at most 700 -
  // 113 = 587 is left in height.
  ChooseSample(*window_, SamplePath());
  QCoreApplication::processEvents();
  const auto* box = Find<QScrollArea>("ScrollBox1");
  QVERIFY(box->horizontalScrollBar()->maximum() > 0);
  QVERIFY(box->verticalScrollBar()->maximum() > 0);
}

// Compares titles, object names, captions and order of the menus with a fixed table. The commands
// are later triggered by object name, so a renamed entry breaks other tests as well.
void WindowTest::menu() {
  QStringList titles;
  for (QAction* entry : window_->menuBar()->actions()) titles << entry->text();
  QCOMPARE(titles, (QStringList{"Apprentissage", "Automatisation", "?"}));

  struct Expected {
    const char* menu;
    QStringList names;
    QStringList captions;
  };
  // The two entries with an empty caption, N1 and N2, are the separators. They are listed so that
  // their position is checked too.
  const Expected menus[] = {
      {"Education1",
       {"NomduFichier1", "N1", "HautGauche1", "HautDroit1", "BasGauche1", "BasDroit1", "N2",
        "Resultat1"},
       {"Nom du Fichier", "", "HautGauche", "HautDroit", "BasGauche", "BasDroit", "", "Resultat"}},
      {"Automatisation1",
       {"Action1", "CreationfichierRTF1", "CreationfichierRTFavecimages1"},
       {"Action de détourage", "Création fichier RTF", "Création fichier RTF avec images"}},
      {"N3", {"Apropo1"}, {"A propos .."}},
  };
  const QFont barFont = window_->menuBar()->font();
  QCOMPARE(barFont.pixelSize(), 11);
  for (const Expected& expected : menus) {
    // The drop-down menus in the window's font, as the menu bar.
    const QFont font = Find<QMenu>(expected.menu)->font();
    QCOMPARE(font.family(), barFont.family());
    QCOMPARE(font.pixelSize(), 11);
    QStringList names, captions;
    for (QAction* item : Find<QMenu>(expected.menu)->actions()) {
      names << item->objectName();
      captions << item->text();
      QVERIFY(item->isEnabled());
      QVERIFY(item->shortcut().isEmpty());
      // Compares both ways: N1 and N2 have to be separators, and no other entry may be one.
      QCOMPARE(item->isSeparator(), item->objectName() == "N1" || item->objectName() == "N2");
    }
    QCOMPARE(names, expected.names);
    QCOMPARE(captions, expected.captions);
  }
}

// Follows Qt's focus chain, which is a ring through the window's widgets, hidden ones included.
// The corner fields can therefore be checked although they are still hidden at start-up.
void WindowTest::tabOrder() {
  const QStringList expected = {"ScrollBox1", "XHG",    "YHG", "PHG", "TestHG", "XHD",    "YHD",
                                "PHD",        "TestHD", "XBG", "YBG", "PBG",    "TestBG", "NomLect",
                                "NomEcr",     "XBD",    "YBD", "PBD", "TestBD"};
  QStringList chain;
  const QWidget* start = Find<QWidget>("ScrollBox1");
  const QWidget* w = start;
  do {
    // The chain also passes through widgets that are not in the list, such as labels and the inner
    // parts of the scroll area, so only the listed names are kept.
    if (expected.contains(w->objectName())) chain << w->objectName();
    // The step comes before the loop's test: the walk begins on the start widget and ends when the
    // ring comes back to it.
    w = w->nextInFocusChain();
  } while (w != start);
  QCOMPARE(chain, expected);
}

// The patterns are the sample's name in capitals with its number replaced by xx, and Rg in front
// for the written files: ecran07.bmp gives ECRANxx.BMP and RgECRANxx.BMP. The second row has a
// single digit, which still becomes xx, and an accented letter that must be capitalised too.
void WindowTest::chooseSample_data() {
  QTest::addColumn<QString>("fileName");
  QTest::addColumn<QString>("readPattern");
  QTest::addColumn<QString>("writePattern");
  QTest::newRow("plain") << "ecran07.bmp"
                         << "ECRANxx.BMP"
                         << "RgECRANxx.BMP";
  QTest::newRow("accented") << "écran3.bmp"
                            << "ÉCRANxx.BMP"
                            << "RgÉCRANxx.BMP";
}

// Checks what a successful choice leaves behind: the caption as the file is named, the two
// patterns, the shared path and folder, and the picture at its own size.
void WindowTest::chooseSample() {
  QFETCH(QString, fileName);
  QFETCH(QString, readPattern);
  QFETCH(QString, writePattern);
  WriteBytes(SamplePath(fileName), SampleBmp());
  ChooseSample(*window_, SamplePath(fileName));

  const auto* name = Find<QLabel>("NomGenerique");
  QVERIFY(!name->isHidden());
  QCOMPARE(name->text(), fileName);
  QVERIFY(!Find<QLineEdit>("NomLect")->isHidden());
  QVERIFY(!Find<QLineEdit>("NomEcr")->isHidden());
  QCOMPARE(Find<QLineEdit>("NomLect")->text(), readPattern);
  QCOMPARE(Find<QLineEdit>("NomEcr")->text(), writePattern);
  QCOMPARE(QString::fromStdString(CurrentFilePath), SamplePath(fileName));
  QCOMPARE(QString::fromStdString(WorkDirectory), dir_->path());
  QCOMPARE(int{LearnMode}, 0);
  QCOMPARE(Image1()->size(), QSize(40, 30));
  // Grabs the control as painted. Widget coordinates equal image pixels here only at a device
  // pixel ratio of 1.
  const QImage shown = Image1()->grab().toImage();
  QCOMPARE(shown.pixelColor(10, 20), QColor(Qt::red));
  QCOMPARE(shown.pixelColor(30, 5), QColor(Qt::blue));
  QCOMPARE(shown.pixelColor(0, 0), QColor(Qt::white));
  QVERIFY(QApplication::overrideCursor() == nullptr);  // the busy pointer is gone
}

// Opens the dialog twice and looks at its settings from inside the runner, which stands in for
// showing it. The first opening starts in the program's folder, the second offers the file taken
// the first time.
void WindowTest::dialogSetUpAnew() {
  WriteBytes(SamplePath(), SampleBmp());
  QStringList offered;
  int uses = 0;
  window_->SetOpenDialogRunner([&](QFileDialog& dialog) -> std::optional<QString> {
    ++uses;
    // QCOMPARE leaves the enclosing function with a plain return when it fails, which would not
    // compile in a lambda returning a value. The inner lambda returns nothing, so a failure ends
    // only that one and the runner still gives a path.
    [&] {
      QCOMPARE(dialog.defaultSuffix(), QStringLiteral("BMP"));
      QCOMPARE(dialog.nameFilters(),
               (QStringList{"Bmp (*.[Bb][Mm][Pp])", "Images (*.[Bb][Mm][Pp] *.[Pp][Nn][Gg])",
                            "Png (*.[Pp][Nn][Gg])"}));
      QCOMPARE(dialog.selectedNameFilter(), QStringLiteral("Bmp"));  // shown without its pattern
      QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
      QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
    }();
    if (uses == 1) {
      [&] {
        // Canonical paths are compared so that a symbolic link on the way to the folder makes no
        // difference.
        QCOMPARE(QDir(dialog.directory()).canonicalPath(),
                 QDir(QCoreApplication::applicationDirPath()).canonicalPath());
      }();
    } else {
      offered = dialog.selectedFiles();
    }
    return SamplePath();
  });
  Choose(*window_, "NomduFichier1");
  Choose(*window_, "NomduFichier1");
  // Proves that the runner was called for each command; without it, the checks inside could be
  // skipped unnoticed.
  QCOMPARE(uses, 2);
  QCOMPARE(offered.value(0), SamplePath());

  // The one filter takes BMP names whatever their letter case.
  const QString filter = QStringLiteral("*.[Bb][Mm][Pp]");
  // The expression made from a wildcard must match the whole name and is case-sensitive, so the
  // letter pairs in brackets alone make Ecran01.Bmp match.
  const QRegularExpression match(QRegularExpression::wildcardToRegularExpression(filter));
  for (const char* name : {"ECRAN01.BMP", "ecran01.bmp", "Ecran01.Bmp"}) {
    QVERIFY2(match.match(QString::fromUtf8(name)).hasMatch(), name);
  }
  QVERIFY(!match.match(QStringLiteral("ecran01.jpg")).hasMatch());
  // "Images" takes both kinds, in any letter case, and nothing else.
  const auto images = [](const QString& name) {
    for (const char* pattern : {"*.[Bb][Mm][Pp]", "*.[Pp][Nn][Gg]"}) {
      const QRegularExpression one(
          QRegularExpression::wildcardToRegularExpression(QString::fromLatin1(pattern)));
      if (one.match(name).hasMatch()) return true;
    }
    return false;
  };
  for (const char* name : {"ECRAN01.BMP", "ecran01.png", "Ecran01.PnG"}) {
    QVERIFY2(images(QString::fromUtf8(name)), name);
  }
  QVERIFY(!images(QStringLiteral("ecran01.jpg")));
}

// After a PNG sample, the dialog opens on the PNG entry, and again on the
// BMP one after a BMP sample; a PNG sample gives a PNG series' patterns.
void WindowTest::dialogOpensOnTheLastSamplesEntry() {
  WriteBytes(SamplePath(QStringLiteral("ecran07.png")),
             Png(40, 30, [](int x, int y) { return x == 10 && y == 20 ? kRed : kWhite; }));
  WriteBytes(SamplePath(), SampleBmp());
  QStringList entries;
  const QString order[] = {SamplePath(QStringLiteral("ecran07.png")), SamplePath(), SamplePath()};
  int uses = 0;
  window_->SetOpenDialogRunner([&](QFileDialog& dialog) -> std::optional<QString> {
    entries << dialog.selectedNameFilter();
    // The list holds one path for each of the three openings below; another opening would need
    // another path, as the index is not checked.
    return order[uses++];
  });
  Choose(*window_, "NomduFichier1");
  QCOMPARE(Find<QLineEdit>("NomLect")->text(), QStringLiteral("ECRANxx.PNG"));
  QCOMPARE(Find<QLineEdit>("NomEcr")->text(), QStringLiteral("RgECRANxx.PNG"));
  QCOMPARE(Image1()->grab().toImage().pixelColor(10, 20), QColor(Qt::red));
  Choose(*window_, "NomduFichier1");
  QCOMPARE(Find<QLineEdit>("NomLect")->text(), QStringLiteral("ECRANxx.BMP"));
  Choose(*window_, "NomduFichier1");
  QCOMPARE(entries, (QStringList{"Bmp", "Png", "Bmp"}));
}

// Each row pairs a file on disk with the path the dialog hands over. A caption gives the real name
// that has to be found; an empty one means that the load has to fail.
void WindowTest::typedNameWithoutExtension_data() {
  QTest::addColumn<QString>("onDisk");    // the file in the folder, if any
  QTest::addColumn<QString>("accepted");  // the path the dialog gives, ".BMP" added
  QTest::addColumn<QString>("caption");   // empty when the load fails
  QTest::newRow("small letters on disk") << "ecran07.bmp"
                                         << "ecran07.BMP"
                                         << "ecran07.bmp";
  QTest::newRow("name typed in capitals") << "écran07.bmp"
                                          << "ÉCRAN07.BMP"
                                          << "écran07.bmp";
  QTest::newRow("exact name") << "ecran07.BMP"
                              << "ecran07.BMP"
                              << "ecran07.BMP";
  QTest::newRow("no such file in any case") << "ecran08.bmp"
                                            << "ecran07.BMP"
                                            << "";
  // No BMP of that name: the PNG one.
  QTest::newRow("png on disk") << "ecran07.png"
                               << "ecran07.BMP"
                               << "ecran07.png";
  QTest::newRow("png in capitals on disk") << "Ecran07.PNG"
                                           << "ecran07.BMP"
                                           << "Ecran07.PNG";
}

// Checks that the name on disk, not the typed one, ends up in the caption and in CurrentFilePath.
// The row's path is passed on directly, with the suffix already in it.
void WindowTest::typedNameWithoutExtension() {
  QFETCH(QString, onDisk);
  QFETCH(QString, accepted);
  QFETCH(QString, caption);
  // The content follows the extension, so that a PNG row really contains a PNG picture.
  WriteBytes(SamplePath(onDisk), onDisk.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)
                                     ? SamplePng()
                                     : SampleBmp());
  bool busyGone = false;
  // The callback runs for the message box itself, so it records whether the busy pointer had
  // already gone while the message was up, not merely afterwards.
  BoxCatcher catcher([&](const SeenBox&) { busyGone = QApplication::overrideCursor() == nullptr; });
  ChooseSample(*window_, SamplePath(accepted));

  if (caption.isEmpty()) {
    QCOMPARE(catcher.boxes().size(), std::size_t{1});
    QCOMPARE(catcher.boxes().front().text,
             QStringLiteral("Impossible d'ouvrir le fichier %1.").arg(SamplePath(accepted)));
    QVERIFY(busyGone);
    // With no file found, the path is kept exactly as given, though the load failed.
    QCOMPARE(QString::fromStdString(CurrentFilePath), SamplePath(accepted));
    QVERIFY(Find<QLineEdit>("NomLect")->isHidden());
  } else {
    QVERIFY(catcher.boxes().empty());
    QCOMPARE(Find<QLabel>("NomGenerique")->text(), caption);
    QCOMPARE(QString::fromStdString(CurrentFilePath), SamplePath(caption));
    QCOMPARE(Image1()->size(), QSize(40, 30));
    QVERIFY(!Find<QLineEdit>("NomLect")->isHidden());
  }
  QVERIFY(QApplication::overrideCursor() == nullptr);
}

// A name typed without extension takes the BMP file when both are there.
void WindowTest::typedNamePrefersTheBmp() {
  WriteBytes(SamplePath(QStringLiteral("ecran07.png")), SamplePng());
  WriteBytes(SamplePath(QStringLiteral("ecran07.bmp")), SampleBmp());
  ChooseSample(*window_, SamplePath(QStringLiteral("ecran07.BMP")));
  QCOMPARE(QString::fromStdString(CurrentFilePath), SamplePath(QStringLiteral("ecran07.bmp")));
  QCOMPARE(Find<QLineEdit>("NomLect")->text(), QStringLiteral("ECRANxx.BMP"));
}

// Cancels the dialog with one corner learned and a second one begun. The picture and the fields
// disappear, but their texts, the enabled button, the path and the folder remain.
void WindowTest::cancelAfterSample() {
  LoadSample();
  Learn(*window_, "HautGauche1", {10, 20});
  Choose(*window_, "HautDroit1");
  QCOMPARE(int{LearnMode}, 2);

  // An empty path stands for the dialog being cancelled.
  ChooseSample(*window_, QString());  // cancelled
  QCOMPARE(Image1()->size(), QSize(0, 0));
  QCOMPARE(window_->Image1Picture().width, 0);
  QCOMPARE(window_->Image1Picture().height, 0);
  QVERIFY(Find<QLabel>("NomGenerique")->isHidden());
  QCOMPARE(Find<QLabel>("NomGenerique")->text(), QStringLiteral("ecran07.bmp"));
  QVERIFY(Find<QLineEdit>("NomLect")->isHidden());
  QVERIFY(Find<QLineEdit>("NomEcr")->isHidden());
  QCOMPARE(Find<QLineEdit>("NomEcr")->text(), QStringLiteral("RgECRANxx.BMP"));
  for (const char* name : kCornerFields) QVERIFY2(Find<QLineEdit>(name)->isHidden(), name);
  QCOMPARE(Find<QLineEdit>("XHG")->text(), QStringLiteral("10"));
  QVERIFY(Find<QPushButton>("TestHG")->isEnabled());
  // Cancelling ends the learning that was in progress at 2; a failed load, by contrast, leaves it
  // running.
  QCOMPARE(int{LearnMode}, 0);
  QCOMPARE(QString::fromStdString(CurrentFilePath), SamplePath());
  QCOMPARE(QString::fromStdString(WorkDirectory), dir_->path());

  // The name is kept, so the corner commands still start learning.
  Choose(*window_, "BasDroit1");
  QCOMPARE(int{LearnMode}, 4);
  QVERIFY(!Find<QLineEdit>("XBD")->isHidden());
}

// The three rows reach three different messages: content that is not a bitmap, a file that ends
// too early, and a file that is not there. Only the last message contains the path.
void WindowTest::failedLoad_data() {
  QTest::addColumn<bool>("exists");
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QString>("message");  // %1: the file's path
  QTest::newRow("not a picture") << true << QByteArray("Bonjour, ceci est un texte.")
                                 << "Image bitmap incorrecte.";
  // The length has to be given because the last byte is zero; taken as a C string, the data would
  // end after three bytes.
  QTest::newRow("cut in its header")
      << true << QByteArray("BM\x10\x00", 4) << "Erreur de lecture du flux.";
  QTest::newRow("missing") << false << QByteArray() << "Impossible d'ouvrir le fichier %1.";
}

// Prepares a window with one corner learned and another in progress, then makes a load fail and
// checks that this state survives, apart from the path.
void WindowTest::failedLoad() {
  QFETCH(bool, exists);
  QFETCH(QByteArray, content);
  QFETCH(QString, message);
  LoadSample();
  Learn(*window_, "HautGauche1", {10, 20});
  Choose(*window_, "HautDroit1");

  const QString bad = SamplePath(QStringLiteral("mauvais05.bmp"));
  if (exists) WriteText(bad, content.toStdString());
  BoxCatcher catcher;
  ChooseSample(*window_, bad);

  QCOMPARE(catcher.boxes().size(), std::size_t{1});
  const SeenBox& box = catcher.boxes().front();
  QCOMPARE(box.title, QString::fromUtf8(kTitle));
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.buttons, QStringList{"OK"});
  // The path is inserted only where the message has a place for it, as QString::arg warns when
  // there is no marker.
  QCOMPARE(box.text, message.contains("%1") ? message.arg(bad) : message);

  // Only the path has changed.
  QCOMPARE(QString::fromStdString(CurrentFilePath), bad);
  QCOMPARE(QString::fromStdString(WorkDirectory), dir_->path());
  QCOMPARE(Find<QLabel>("NomGenerique")->text(), QStringLiteral("ecran07.bmp"));
  // Had the patterns been rebuilt from the bad file's name, they would start with MAUVAIS.
  QCOMPARE(Find<QLineEdit>("NomLect")->text(), QStringLiteral("ECRANxx.BMP"));
  QVERIFY(!Find<QLineEdit>("NomLect")->isHidden());
  QCOMPARE(Image1()->size(), QSize(40, 30));
  QCOMPARE(int{LearnMode}, 2);
  QVERIFY(!Find<QLineEdit>("XHG")->isHidden());
  QVERIFY(!Find<QLineEdit>("XHD")->isHidden());
  QVERIFY(Find<QPushButton>("TestHG")->isEnabled());
}

// Without a sample name, a corner command must not start learning. The move and the click that
// follow would otherwise fill the fields and enable the button.
void WindowTest::cornerCommandBeforeSample() {
  Choose(*window_, "HautGauche1");
  QCOMPARE(int{LearnMode}, 0);
  QVERIFY(Find<QLineEdit>("XHG")->isHidden());
  QTest::mouseMove(Image1(), {10, 20});
  // The picture control measures 105 x 105 at start-up, so this point does lie on it.
  QTest::mouseClick(Image1(), Qt::LeftButton, {}, {10, 20});
  QCOMPARE(Find<QLineEdit>("XHG")->text(), QStringLiteral("XHG"));
  QVERIFY(!Find<QPushButton>("TestHG")->isEnabled());
}

// Follows one corner through its whole course: the command shows the three fields and sets the
// mode, a move fills them, and a click keeps the values, enables the corner's button and returns
// the mode to 0.
void WindowTest::learnCorner() {
  LoadSample();
  Choose(*window_, "HautGauche1");
  QCOMPARE(int{LearnMode}, 1);
  auto* x = Find<QLineEdit>("XHG");
  auto* y = Find<QLineEdit>("YHG");
  auto* p = Find<QLineEdit>("PHG");
  for (QLineEdit* field : {x, y, p}) QVERIFY(!field->isHidden());
  QCOMPARE(p->text(), QStringLiteral("PHG"));
  QVERIFY(Find<QLineEdit>("XHD")->isHidden());

  QTest::mouseMove(Image1(), {10, 20});
  QCOMPARE(x->text(), QStringLiteral("10"));
  QCOMPARE(y->text(), QStringLiteral("20"));
  QCOMPARE(p->text(), QStringLiteral("255"));
  // The colour field also shows the colour itself, as its background.
  QCOMPARE(p->palette().color(QPalette::Base), QColor(Qt::red));

  QTest::mouseClick(Image1(), Qt::LeftButton, {}, {10, 20});
  QVERIFY(Find<QPushButton>("TestHG")->isEnabled());
  QCOMPARE(int{LearnMode}, 0);

  // Learning is over: later moves change nothing.
  QTest::mouseMove(Image1(), {30, 5});
  QCOMPARE(x->text(), QStringLiteral("10"));
  QCOMPARE(p->text(), QStringLiteral("255"));
  QVERIFY(!Find<QPushButton>("TestHD")->isEnabled());
}

// Starting another corner before clicking drops the first one without clearing it: its fields stay
// visible with the last values, but its button stays disabled because nothing was confirmed.
void WindowTest::switchCornerWithoutClick() {
  LoadSample();
  Choose(*window_, "HautGauche1");
  QTest::mouseMove(Image1(), {10, 20});
  Choose(*window_, "HautDroit1");
  QCOMPARE(int{LearnMode}, 2);
  QVERIFY(!Find<QLineEdit>("XHG")->isHidden());
  QCOMPARE(Find<QLineEdit>("XHG")->text(), QStringLiteral("10"));
  QCOMPARE(Find<QLineEdit>("XHD")->text(), QStringLiteral("XHD"));

  QTest::mouseMove(Image1(), {30, 5});
  QTest::mouseClick(Image1(), Qt::LeftButton, {}, {30, 5});
  QCOMPARE(Find<QLineEdit>("XHD")->text(), QStringLiteral("30"));
  QCOMPARE(Find<QLineEdit>("PHD")->text(), QStringLiteral("16711680"));
  QCOMPARE(Find<QLineEdit>("XHG")->text(), QStringLiteral("10"));  // untouched
  QVERIFY(Find<QPushButton>("TestHD")->isEnabled());
  QVERIFY(!Find<QPushButton>("TestHG")->isEnabled());
}

// Once a button is pressed, Qt keeps sending the moves to the same widget, so positions outside
// the 40 x 30 picture arrive. They are shown as they are, negative ones included, with -1 as the
// colour.
void WindowTest::dragBeyondThePicture() {
  LoadSample();
  Choose(*window_, "HautGauche1");
  auto* p = Find<QLineEdit>("PHG");
  QTest::mouseMove(Image1(), {10, 20});
  QTest::mousePress(Image1(), Qt::LeftButton, {}, {10, 20});

  // Dragged up over the band of fields, then below the picture: still
  // reported to the picture, outside it.
  QTest::mouseMove(Image1(), {12, -20});
  QCOMPARE(Find<QLineEdit>("XHG")->text(), QStringLiteral("12"));
  QCOMPARE(Find<QLineEdit>("YHG")->text(), QStringLiteral("-20"));
  QCOMPARE(p->text(), QStringLiteral("-1"));
  // With no pixel to show, the field goes back to the normal background instead of keeping the
  // last red.
  QCOMPARE(p->palette().color(QPalette::Base), QApplication::palette(p).color(QPalette::Base));
  QTest::mouseMove(Image1(), {45, 60});
  QCOMPARE(Find<QLineEdit>("XHG")->text(), QStringLiteral("45"));
  QCOMPARE(Find<QLineEdit>("YHG")->text(), QStringLiteral("60"));
  QCOMPARE(p->text(), QStringLiteral("-1"));

  // Released outside: no click.
  QTest::mouseRelease(Image1(), Qt::LeftButton, {}, {45, 60});
  // The mode is still 1, so learning goes on and the corner can yet be fixed by a proper click.
  QCOMPARE(int{LearnMode}, 1);
  QVERIFY(!Find<QPushButton>("TestHG")->isEnabled());
}

// A right click must change neither the mode nor the button; the left click at the same point
// afterwards shows that learning was still active.
void WindowTest::secondaryClickIsNoClick() {
  LoadSample();
  Choose(*window_, "BasGauche1");
  QTest::mouseMove(Image1(), {10, 20});
  QTest::mouseClick(Image1(), Qt::RightButton, {}, {10, 20});
  QCOMPARE(int{LearnMode}, 3);
  QVERIFY(!Find<QPushButton>("TestBG")->isEnabled());
  QTest::mouseClick(Image1(), Qt::LeftButton, {}, {10, 20});
  QCOMPARE(int{LearnMode}, 0);
  QVERIFY(Find<QPushButton>("TestBG")->isEnabled());
  QCOMPARE(Find<QLineEdit>("PBG")->text(), QStringLiteral("255"));
}

// What the screen is given of a picture: the pixels of the part asked, cut to
// the shown area, in the colours the program reads, whatever the format.
void WindowTest::screenPartColours() {
  // For a 40 x 21 picture the crop is 30 wide. The rectangles asked for then cover one that is too
  // wide, one fully inside, and one over the right edge: (25, 2, 20, 20) is cut to 5 x 19.
  for (const NamedPicture& picture : PicturesOfEveryFormat()) {
    pivex::engine::ShownPicture shown;
    shown.Show(picture.bitmap);
    shown.width = shown.bitmap.width() - 10;  // a crop: the rest of the bitmap is not shown
    const int width = shown.width;
    const int height = shown.bitmap.height();
    // The same buffer serves all three requests, so pixels left from a larger one would show up as
    // errors in a smaller one.
    QImage buffer;
    for (const QRect& asked :
         {QRect(0, 0, width + 10, height), QRect(3, 1, 20, 5), QRect(width - 5, 2, 20, 20)}) {
      const pivex::app::ScreenPart part = pivex::app::ScreenImage(shown, asked, buffer);
      const QRect expected = asked & QRect(0, 0, width, height);
      QCOMPARE(part.target, expected);
      QCOMPARE(part.source.size(), expected.size());
      for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
          // The part may lie anywhere inside the returned image, so its pixels are reached through
          // the source rectangle and not from the image's corner.
          const QRgb got = part.image.pixel(part.source.left() + x, part.source.top() + y);
          QVERIFY2(got == ReadRgb(shown.bitmap, expected.left() + x, expected.top() + y),
                   qPrintable(QStringLiteral("%1, pixel %2, %3")
                                  .arg(picture.name)
                                  .arg(expected.left() + x)
                                  .arg(expected.top() + y)));
        }
    }
  }
}

// What the screen shows of the picture control, whatever the picture's
// format: the colours the program reads where the area meets the bitmap, the
// background beyond, and, when a part is repainted, that part alone changed.
// The window's own pixels are compared, and so is a grab of the control.
void WindowTest::shownPictureOnScreen() {
  for (const NamedPicture& picture : PicturesOfEveryFormat()) {
    pivex::engine::ShownPicture shown;
    shown.Show(picture.bitmap);
    shown.width = shown.bitmap.width() - 3;    // a crop
    shown.height = shown.bitmap.height() + 4;  // and an area below the bitmap
    PictureView view;
    // The view works from this address, which is how later changes to the pixels reach it. The
    // shown picture is declared before the view and so outlives it.
    view.SetPicture(&shown);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
    const QRgb background = view.palette().color(view.backgroundRole()).rgb();
    // The expected colour comes from one of two pictures: inside the repainted rectangle from the
    // current bitmap, elsewhere from the one passed in. A failed check leaves only this lambda,
    // and the checks after it still run.
    const auto check = [&](const QImage& seen, const pivex::engine::Picture& outside,
                           const QRect& repainted) {
      QCOMPARE(seen.size(), QSize(shown.width, shown.height));
      for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
          const QRgb wanted =
              y >= shown.bitmap.height()
                  ? background
                  : ReadRgb(repainted.contains(x, y) ? shown.bitmap : outside, x, y);
          QVERIFY2(seen.pixel(x, y) == wanted,
                   qPrintable(QStringLiteral("%1, pixel %2, %3").arg(picture.name).arg(x).arg(y)));
        }
    };
    const auto onScreen = [&] {
      return view.screen()
          ->grabWindow(view.winId())
          .toImage()
          .convertToFormat(QImage::Format_RGB32);
    };
    check(onScreen(), shown.bitmap, view.rect());
    check(view.grab().toImage().convertToFormat(QImage::Format_RGB32), shown.bitmap, view.rect());

    // Other pixels in the same memory: only the part repainted shows them.
    const pivex::engine::Picture before = shown.bitmap;
    // The exclusive or changes four bits in each byte, so no byte keeps its value: 0x00 becomes
    // 0xA5.
    for (std::size_t i = 0; i < shown.bitmap.byteSize(); ++i) shown.bitmap.data()[i] ^= 0xA5;
    const QRect part(2, 1, 5, 3);
    // Only marks the area; the painting takes place when the events are processed. Columns 2 to 6
    // and rows 1 to 3 must then be new and the rest old.
    view.update(part);
    QCoreApplication::processEvents();
    // Only the window's own pixels can show this. A grab would paint the whole control afresh,
    // with the new pixels everywhere.
    check(onScreen(), before, part);
  }
}

// What a screen reader is told of the window, through Qt's accessibility
// layer (the same interfaces that the AT-SPI bridge hands out).
// The control scrolled inside a smaller area, where it paints at a
// negative offset within the area's clip, and recorded into a QPicture,
// which takes the painter's own drawing rather than the conversion in place:
// the same colours, picture pixel for screen pixel.
void WindowTest::shownPictureScrolledOrRecorded() {
  for (const NamedPicture& picture : PicturesOfEveryFormat()) {
    pivex::engine::ShownPicture shown;
    shown.Show(picture.bitmap);
    QScrollArea area;
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setFrameShape(QFrame::NoFrame);
    // Allocated on the heap because the scroll area takes ownership of it in setWidget.
    auto* view = new PictureView;
    view->SetPicture(&shown);
    area.setWidget(view);
    // With no frame and no scroll bars, the viewport gets the full 23 x 13. The hidden bars still
    // hold the scroll position.
    area.resize(23, 13);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    const QPoint scrolled(9, 5);
    area.horizontalScrollBar()->setValue(scrolled.x());
    area.verticalScrollBar()->setValue(scrolled.y());
    QCoreApplication::processEvents();
    // Setting a bar clamps the value to its range, so this confirms that the offset was reached. A
    // 40 x 21 picture can scroll by up to 17 and 8, which leaves room for 9 and 5.
    QCOMPARE(view->pos(), -scrolled);
    const auto check = [&](const QImage& seen, const QPoint& from, const char* how) {
      for (int y = 0; y < seen.height(); ++y)
        for (int x = 0; x < seen.width(); ++x)
          QVERIFY2(seen.pixel(x, y) == ReadRgb(shown.bitmap, from.x() + x, from.y() + y),
                   qPrintable(QStringLiteral("%1, %2, pixel %3, %4")
                                  .arg(picture.name, QLatin1String(how))
                                  .arg(x)
                                  .arg(y)));
    };
    const QImage viewport = area.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(viewport.size(), QSize(23, 13));
    check(viewport, scrolled, "scrolled");
    // The grab covers the whole area, so the viewport's rectangle is cut out of it before
    // comparing.
    check(area.screen()
              ->grabWindow(area.winId())
              .toImage()
              .convertToFormat(QImage::Format_RGB32)
              .copy(QRect(area.viewport()->mapTo(&area, QPoint()), QSize(23, 13))),
          scrolled, "scrolled, on screen");

    QPicture recorded;
    view->render(&recorded);
    QImage played(view->size(), QImage::Format_RGB32);
    // Filled first so that pixels the recording does not draw have a known value instead of
    // leftover memory.
    played.fill(Qt::black);
    QPainter painter(&played);
    painter.drawPicture(0, 0, recorded);
    // Painting has to be finished before the image is read.
    painter.end();
    check(played, QPoint(), "recorded");
  }
}

// Reads the names through the accessibility interfaces rather than from the widgets, so it sees
// what an assistive program would get.
void WindowTest::namesForScreenReaders() {
  const auto nameOf = [](QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    // A widget without an interface gives an empty name, so the comparison fails with a message
    // instead of a crash.
    return face != nullptr ? face->text(QAccessible::Name) : QString();
  };
  const char* const corners[] = {"haut gauche", "haut droit", "bas gauche", "bas droit"};
  for (int i = 0; i < 12; ++i) {
    const char* const what[] = {"X", "Y", "Couleur"};
    // Index 7 gives what[1] and corners[2], that is "Y bas gauche" for YBG.
    const QString expected = QStringLiteral("%1 %2").arg(QString::fromLatin1(what[i % 3]),
                                                         QString::fromLatin1(corners[i / 3]));
    QCOMPARE(nameOf(Find<QLineEdit>(kCornerFields[i])), expected);
  }
  QCOMPARE(nameOf(Find<QLineEdit>("NomLect")), QStringLiteral("Lecture"));
  QCOMPARE(nameOf(Find<QLineEdit>("NomEcr")), QStringLiteral("Écriture"));
  QCOMPARE(nameOf(Image1()), QStringLiteral("Copie d'écran"));
  QCOMPARE(QAccessible::queryAccessibleInterface(Image1())->role(), QAccessible::Graphic);
  // The pattern fields' labels are tied to them, both ways.
  const struct {
    const char* label;
    const char* field;
  } ties[] = {{"Label2", "NomLect"}, {"Label3", "NomEcr"}};
  for (const auto& tie : ties) {
    // The buddy is the tie from label to field; the loop below looks for the way back, from field
    // to label.
    QCOMPARE(Find<QLabel>(tie.label)->buddy(), Find<QWidget>(tie.field));
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(Find<QWidget>(tie.field));
    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(Find<QWidget>(tie.label));
    QVERIFY(field != nullptr && label != nullptr);
    bool labelled = false;
    for (const auto& relation : field->relations(QAccessible::Label)) {
      // Compares the widgets behind the interfaces, and accepts the label at any place among the
      // relations.
      labelled = labelled || relation.first->object() == label->object();
    }
    QVERIFY2(labelled, tie.field);
  }
  // The Test buttons say their captions.
  QCOMPARE(nameOf(Find<QPushButton>("TestBD")), QStringLiteral("TestBD"));
}

void WindowTest::droppedFile_data() {
  QTest::addColumn<QStringList>("names");  // the files dragged, written in the folder
  QTest::addColumn<bool>("taken");
  QTest::newRow("a BMP file") << QStringList{"ecran07.bmp"} << true;
  QTest::newRow("a PNG file, in capitals") << QStringList{"ECRAN07.PNG"} << true;
  // This file is given BMP content all the same, so the refusal has to come from its name.
  QTest::newRow("another kind") << QStringList{"ecran07.jpg"} << false;
  // Each file would be accepted alone; together they are refused, as there is only one sample.
  QTest::newRow("two files") << QStringList{"ecran07.bmp", "ecran08.bmp"} << false;
}

// A file dropped on the window is chosen as in the dialog: its name, its
// patterns, its picture, and the dialog offers it next time.
void WindowTest::droppedFile() {
  QFETCH(QStringList, names);
  QFETCH(bool, taken);
  QList<QUrl> urls;
  for (const QString& name : names) {
    WriteBytes(SamplePath(name), name.endsWith(QLatin1String("PNG")) ? SamplePng() : SampleBmp());
    urls << QUrl::fromLocalFile(SamplePath(name));
  }
  QMimeData data;
  data.setUrls(urls);
  // The point lies over the picture but is given in the window's coordinates, as the events go to
  // the window.
  const QPointF at = Image1()->mapTo(window_.get(), QPointF(5, 5));
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(window_.get(), &enter);
  QCOMPARE(enter.isAccepted(), taken);
  if (!taken) {
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(window_.get(), &drop);
    // Gives a load that was wrongly queued the chance to run before the caption is checked.
    QCoreApplication::processEvents();
    QVERIFY(Find<QLabel>("NomGenerique")->text().isEmpty());
    return;
  }
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(window_.get(), &drop);
  QVERIFY(drop.isAccepted());
  // Waits for the caption, so the load may also take place after the drop event has returned.
  QTRY_COMPARE(Find<QLabel>("NomGenerique")->text(), names.front());
  const QString upper = names.front().toUpper();
  // The extension follows the file's kind: ECRAN07.PNG gives ECRANxx.PNG.
  QCOMPARE(Find<QLineEdit>("NomLect")->text(), QStringLiteral("ECRANxx.") + upper.right(3));
  QVERIFY(!Find<QLineEdit>("NomLect")->isHidden());
  QCOMPARE(QString::fromStdString(CurrentFilePath), SamplePath(names.front()));
  QCOMPARE(QString::fromStdString(WorkDirectory), dir_->path());
  QCOMPARE(Image1()->grab().toImage().pixelColor(10, 20), QColor(Qt::red));
  // The dialog offers the dropped file next, on its kind's entry.
  QStringList offered;
  QString entry;
  window_->SetOpenDialogRunner([&](QFileDialog& dialog) -> std::optional<QString> {
    offered = dialog.selectedFiles();
    entry = dialog.selectedNameFilter();
    // Cancels the dialog: only its settings were wanted, not another sample.
    return std::nullopt;
  });
  Choose(*window_, "NomduFichier1");
  QCOMPARE(offered.value(0), SamplePath(names.front()));
  QCOMPARE(entry,
           upper.endsWith(QLatin1String("PNG")) ? QStringLiteral("Png") : QStringLiteral("Bmp"));
}

// While a corner is learned, the arrow keys move the pointer by one picture
// pixel wherever the keyboard is, the fields follow, and Enter fixes the
// corner as a click does; outside learning they do what they always did.
void WindowTest::keyboardLearning() {
  LoadSample();
  Choose(*window_, "HautGauche1");
  QTest::mouseMove(Image1(), {8, 19});
  auto* x = Find<QLineEdit>("XHG");
  auto* y = Find<QLineEdit>("YHG");
  auto* p = Find<QLineEdit>("PHG");
  QCOMPARE(x->text(), QStringLiteral("8"));
  // The keyboard on a field of the band.
  Find<QLineEdit>("XHG")->setFocus();
  QWidget* focus = QApplication::focusWidget();
  QVERIFY(focus != nullptr);
  QTest::keyClick(focus, Qt::Key_Right);
  QCOMPARE(x->text(), QStringLiteral("9"));
  QTest::keyClick(focus, Qt::Key_Right);
  QTest::keyClick(focus, Qt::Key_Down);
  QCOMPARE(x->text(), QStringLiteral("10"));
  QCOMPARE(y->text(), QStringLiteral("20"));
  QCOMPARE(p->text(), QStringLiteral("255"));
  // The pointer is where the fields say.
  QCOMPARE(Image1()->mapFromGlobal(QCursor::pos()), QPoint(10, 20));
  // The picture's edge stops it.
  for (int i = 0; i < 15; ++i) QTest::keyClick(focus, Qt::Key_Left);
  QCOMPARE(x->text(), QStringLiteral("0"));
  for (int i = 0; i < 10; ++i) QTest::keyClick(focus, Qt::Key_Right);
  for (int i = 0; i < 40; ++i) QTest::keyClick(focus, Qt::Key_Down);
  // The picture has 30 rows, so 40 steps down from 20 end on row 29, and nine up return to 20.
  QCOMPARE(y->text(), QStringLiteral("29"));
  for (int i = 0; i < 9; ++i) QTest::keyClick(focus, Qt::Key_Up);
  QCOMPARE(y->text(), QStringLiteral("20"));
  QCOMPARE(p->text(), QStringLiteral("255"));
  QTest::keyClick(focus, Qt::Key_Return);
  QCOMPARE(int{LearnMode}, 0);
  QVERIFY(Find<QPushButton>("TestHG")->isEnabled());
  // Learning is over: the keys no longer move anything.
  QTest::keyClick(focus, Qt::Key_Right);
  QCOMPARE(x->text(), QStringLiteral("10"));

  // Space fixes a corner too, the keyboard on the picture's box; the first
  // press with the pointer elsewhere starts from the pixel last shown. (The
  // moves that the platform reports for the pointer put by the keys come
  // first.)
  QCoreApplication::processEvents();
  Choose(*window_, "BasDroit1");
  QTest::mouseMove(Image1(), {30, 5});
  QCOMPARE(Find<QLineEdit>("XBD")->text(), QStringLiteral("30"));
  QTest::mouseMove(window_.get(), {1, 1});
  // Both the simulated and the real pointer are moved away, then the test waits until the picture
  // no longer counts as being under the mouse. Otherwise the next key would start from the pointer
  // and not from the fields.
  QCursor::setPos(window_->mapToGlobal(QPoint(1, 1)));
  QTRY_VERIFY(!Image1()->underMouse());

  Find<QWidget>("ScrollBox1")->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
  // One less than the 30 last shown. Counting from the pointer, now in the window's corner, would
  // give another number.
  QCOMPARE(Find<QLineEdit>("XBD")->text(), QStringLiteral("29"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  QCOMPARE(Find<QLineEdit>("PBD")->text(), QStringLiteral("16711680"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  QVERIFY(Find<QPushButton>("TestBD")->isEnabled());
  QCOMPARE(int{LearnMode}, 0);
}

// A wheel turned over the picture while a corner is learned: the fields
// follow the pixel that the scroll brought under the pointer, and a click
// learns that one.
void WindowTest::wheelWhileLearning() {
  // Each pixel's colour tells its row.
  WriteBytes(SamplePath(),
             Bmp24(60, 2000, [](int, int y) { return static_cast<std::uint32_t>(y) << 8; }));
  // The picture is far taller than the box, so there is room to scroll. Shifted by 8 bits, even
  // the last row, 1999, gives 511744, which fits in 24 bits, so no two rows share a colour.
  ChooseSample(*window_, SamplePath());
  Choose(*window_, "HautGauche1");
  const QPoint at(20, 100);
  QTest::mouseMove(Image1(), at);
  QCOMPARE(Find<QLineEdit>("YHG")->text(), QStringLiteral("100"));
  // The real pointer is needed as well, because the pixel under it after the scroll is worked out
  // from its position on the screen.
  QCursor::setPos(Image1()->mapToGlobal(at));
  QTRY_VERIFY(Image1()->underMouse());
  auto* bar = Find<QScrollArea>("ScrollBox1")->verticalScrollBar();
  const QPoint global = Image1()->mapToGlobal(at);
  // An angle of -120 is one notch towards the user, which scrolls down.
  QWheelEvent wheel(QPointF(at), QPointF(global), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  // Where the window system delivers it after the picture, which takes no
  // wheel: the box's viewport.
  QApplication::sendEvent(Find<QScrollArea>("ScrollBox1")->viewport(), &wheel);
  QVERIFY(bar->value() > 0);
  // The pointer stays still on the screen while the picture moves up under it. If the bar went to
  // 60, the pointer would be over row 160, and the colour field would show 160 * 256 = 40960.
  const int row = 100 + bar->value();
  QCOMPARE(Image1()->mapFromGlobal(QCursor::pos()), QPoint(20, row));
  QCOMPARE(Find<QLineEdit>("YHG")->text(), QString::number(row));
  QCOMPARE(Find<QLineEdit>("PHG")->text(), QString::number(row << 8));
  QTest::mouseClick(Image1(), Qt::LeftButton, {}, {20, row});
  QCOMPARE(Find<QLineEdit>("YHG")->text(), QString::number(row));
  QVERIFY(Find<QPushButton>("TestHG")->isEnabled());
}

// The application object has to exist before any widget, and its set-up supplies the title, the
// language and the fonts that startState expects. The test's result becomes the exit code: 0 when
// nothing failed.
int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  SetUpApplication(application);
  WindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "WindowTest.moc"

/*
 * Exercises the about window from outside: its texts, layout, fonts, picture, mail link and
 * history scroller, under Qt Test. Most tests build a window directly on the stack; those about
 * the component go through Execute, which blocks, so a timer inspects the window from inside its
 * event loop. The link is tested with small shell scripts standing in for the desktop's launcher,
 * and the scroller by reading or hashing the pictures copied to its paint box. The launcher, the
 * scroll pauses, Apropos and HistoryLines are process-wide state that the tests share. A TPropos
 * must therefore exist before a test writes to HistoryLines.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

#include <chrono>
#include <functional>

#include "about/AboutPicture.h"
#include "about/AboutTexts.h"
#include "about/Apropos.h"
#include "about/AuthorSettings.h"
#include "about/BevelPanel.h"
#include "about/FontSubstitutes.h"
#include "about/MailLink.h"
#include "about/PaintBox.h"
#include "about/Propos.h"
#include "about/ScrollGeometry.h"

using namespace pivex::about;

namespace {

const QString kCaption = QString::fromUtf8(kAboutCaption);

// The fifteen lines that every "A propos .." appends, as the user reads them.
const QStringList kHistoryBlock = {
    QStringLiteral("Version 1 : 2006"),
    QStringLiteral("  La fonction apprentissage:"),
    QStringLiteral("    Permet de sélectionner par la couleur"),
    QStringLiteral("    la partie de l'image interressante"),
    QStringLiteral("  La fonction automatisation:"),
    QStringLiteral("    Permet à partir de ces paramètres"),
    QStringLiteral("    de faire une série d'images"),
    QStringLiteral("      puis un fichier au format RTF"),
    QString(),
    QStringLiteral("Version 1 : 2008"),
    QStringLiteral("  Les images collées dans le fichier pivex.rtf"),
    QStringLiteral("    sont à leurs grandeurs réelles à 150 ppi"),
    QString(),
    QString(),
    QString(),
};

// Runs Execute; once the window shows, hands it to `inspect`, then closes it.
// Returns whether the window was seen.
bool ExecuteInspecting(TPropos& propos, const std::function<void(TApropos&)>& inspect) {
  // Execute does not return until the window closes, so the inspection has to run from a timer
  // inside the window's own event loop. The timer must be started before Execute is called.
  bool seen = false;
  QTimer watcher;
  watcher.setInterval(0);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    // Apropos is set while the window is still being filled and before it is shown, hence the
    // visibility test. The timer goes on firing until Execute ends, and `seen` keeps the
    // inspection to one run.
    if (seen || Apropos == nullptr || !Apropos->isVisible()) return;
    // Set before `inspect` runs, so that a nested event loop in there could not start a second
    // inspection.
    seen = true;
    inspect(*Apropos);
    // A failed QCOMPARE inside `inspect` returns from that function alone, so control still
    // reaches this close and Execute can end.
    Apropos->close();
  });
  watcher.start();
  const bool result = propos.Execute();
  // Execute returns true in every case, so the answer really depends on `seen`.
  return seen && result;
}

// Row bounds of the pixels of one colour; top > bottom when there is none.
struct RowSpan {
  int top = 0;
  int bottom = -1;
};

RowSpan RowsOf(const QImage& picture, QRgb colour) {
  // The top starts one past the last row so that the first match lowers it. A picture 170 rows
  // high without the colour gives top 170 and bottom -1, which callers recognise by top > bottom.
  RowSpan span{picture.height(), -1};
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (picture.pixel(x, y) == colour) {
        span.top = std::min(span.top, y);
        // Rows are visited downwards, so the last row that matches is the bottom; one matching
        // pixel settles a row, hence the break.
        span.bottom = y;
        break;
      }
    }
  }
  return span;
}

// A fingerprint of every picture copied to a paint box, in order.
class FrameRecorder {
 public:
  // The connection captures `this`, so a recorder has to stay where it was built for as long as
  // the box copies pictures. The box is the context object, which ends the connection when the box
  // is destroyed. A recorder must be created before the scroll starts, or it misses the first
  // frames.
  explicit FrameRecorder(TPaintBox* box) {
    QObject::connect(box, &TPaintBox::Copied, box, [this, box] {
      // At four bytes a pixel the rows carry no padding, so the hash covers pixels and nothing
      // else. It also keeps 20 bytes a frame instead of the whole picture: 307 x 170 x 4 = 208760
      // bytes.
      const QImage frame = box->Picture().convertToFormat(QImage::Format_RGB32);
      frames_ << QCryptographicHash::hash(QByteArrayView(frame.constBits(), frame.sizeInBytes()),
                                          QCryptographicHash::Sha1);
    });
  }
  const QList<QByteArray>& frames() const { return frames_; }

 private:
  QList<QByteArray> frames_;
};

// The first `count` controls that Tab reaches from the memo, which has the
// keyboard when the window opens, going round.
QList<QWidget*> TabChain(TApropos* window, int count) {
  QList<QWidget*> chain;
  QWidget* widget = window->Memo1;
  // The focus chain is a ring, so the walk may pass the same control twice: asking for four stops
  // where three exist gives the first one again. The bound of 1000 steps ends the walk when too
  // few controls accept Tab.
  for (int step = 0; step < 1000 && chain.size() < count; ++step) {
    widget = widget->nextInFocusChain();
    if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isEnabled()) chain << widget;
  }
  return chain;
}

}  // namespace

// Qt Test runs each private slot as a test, apart from initTestCase, cleanup and the `_data`
// slots. A `_data` slot fills the table for the test of the same name, which then runs once per
// row and reads its columns with QFETCH; column types must match exactly.
class AboutTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QGuiApplication::setApplicationDisplayName(QString());
    // The application title, as the program sets it.
    QCoreApplication::setApplicationName(QStringLiteral("Vignolet d'Image"));
    InstallFontSubstitutes();
    // The pauses are static, so this one call holds for every window built here. At zero the
    // blocking scroller does not sleep at all, while the timed one still goes back to the event
    // loop between steps.
    TApropos::SetScrollPauses(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
  }

  // Runs after each test and each data row. The launcher outlives the window that used it, and
  // without this reset a later test would inherit the path of a script whose temporary directory
  // is gone.
  void cleanup() { SetLinkLauncher({}); }

  // Opens the window twice from one component. Lignes is not reset between openings, so the block
  // piles up: 3 + 15 = 18 lines the first time, 3 + 30 = 33 the second. The inner braces destroy
  // the component before the last check, which expects its list to be gone.
  void historyGrowsWithEachOpening() {
    {
      TPropos propos;
      QCOMPARE(propos.Lignes, QStringList(3, QString()));
      QCOMPARE(AboutHistoryBlock(), kHistoryBlock);
      QStringList expected = {kCaption, QString(), QString()};
      for (int opening = 1; opening <= 2; ++opening) {
        propos.PCaption = kAboutCaption;
        propos.PVersion = kAboutVersion;
        propos.Lignes += AboutHistoryBlock();
        expected += kHistoryBlock;
        QPointer<TApropos> shown;
        QVERIFY(ExecuteInspecting(propos, [&](TApropos& window) {
          shown = &window;
          QCOMPARE(window.windowTitle(), QStringLiteral("A propos du vignolet d'image"));
          QCOMPARE(window.Version->text(), QStringLiteral("Programme vers. 1.08"));
          QVERIFY(HistoryLines != nullptr);
          QCOMPARE(HistoryLines->size(), 3 + 15 * opening);
          QCOMPARE(*HistoryLines, expected);
        }));
        QVERIFY(shown.isNull());  // destroyed once closed
        QVERIFY(Apropos == nullptr);
        QCOMPARE(propos.PCaption, kCaption);  // kept after closing
      }
    }
    QVERIFY(HistoryLines == nullptr);  // gone with its component
  }

  void emptyCaptionTakesApplicationTitle() {
    TPropos propos;
    propos.Lignes[0] = QStringLiteral("ancienne première ligne");
    QVERIFY(ExecuteInspecting(propos, [](TApropos& window) {
      QCOMPARE(window.windowTitle(), QStringLiteral("Vignolet d'Image"));
      QCOMPARE(window.Version->text(), QStringLiteral("Programme vers. "));
      QCOMPARE(*HistoryLines, QStringList(3, QString()));
    }));
  }

  void scrollGeometry_data() {
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("boxHeight");
    QTest::addColumn<int>("travel");
    QTest::addColumn<int>("firstLineTopAtEnd");
    // Line height 15 throughout.
    QTest::newRow("empty history") << 0 << 170 << 170 << 0;
    // Three lines take 45 pixels, less than the box, so the travel is the box height and the first
    // line ends at 170 - 170 = 0.
    QTest::newRow("short history") << 3 << 170 << 170 << 0;
    // The boundary: 11 x 15 = 165, so both candidates for the travel are equal and the box is
    // exactly full at the end.
    QTest::newRow("exactly fills the box") << 11 << 165 << 165 << 0;
    // Here the lines decide: 33 x 15 = 495 steps, which leaves the first line at 170 - 495 = -325,
    // far above the box. Thirty-three is also the history's length after two openings.
    QTest::newRow("taller than the box") << 33 << 170 << 495 << 170 - 495;
  }

  void scrollGeometry() {
    QFETCH(int, lineCount);
    QFETCH(int, boxHeight);
    QFETCH(int, travel);
    QFETCH(int, firstLineTopAtEnd);
    const int lineHeight = 15;
    const ScrollGeometry geometry = ComputeScrollGeometry(lineCount, lineHeight, boxHeight);
    QCOMPARE(geometry.travel, travel);
    // The first line enters at the bottom of the box, one pixel up per step.
    QCOMPARE(LineY(geometry, 0, 1), boxHeight - 1);
    QCOMPARE(LineY(geometry, 0, travel), firstLineTopAtEnd);
    // Skipped for the empty and short histories; the empty one would otherwise ask for line -1.
    // With 33 lines the last top is 32 x 15 - 325 = 155, which is 170 - 15, so that line just
    // touches the bottom.
    if (lineCount * lineHeight >= boxHeight) {  // the last line ends at the bottom
      QCOMPARE(LineY(geometry, lineCount - 1, travel), boxHeight - lineHeight);
    }
  }

  void mailSubject_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("subject");
    // 28 characters, under the limit of 38, so the caption passes whole.
    QTest::newRow("program's caption") << kCaption << kCaption;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("38 characters")
        << QString(38, QLatin1Char('a')) << QString(38, QLatin1Char('a'));
    // The 38th character is the space after "version": the cut is made by count, and the trailing
    // space is kept rather than trimmed.
    QTest::newRow("longer, cut to 38")
        << QStringLiteral("A propos du vignolet d'image, version complète")
        << QStringLiteral("A propos du vignolet d'image, version ");
  }

  void mailSubject() {
    QFETCH(QString, caption);
    QFETCH(QString, subject);
    QCOMPARE(MailSubject(caption), subject);
  }

  void mailLinkKeepsTheSubjectWhole_data() {
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("program's caption")
        << kCaption
        << QByteArray("mailto:c.durand@exemple.fr?subject=A%20propos%20du%20vignolet%20d%27image");
    // Each of these would change the link if left bare: "&" starts another query item, "#" a
    // fragment, and "%" an escape. The accented letter becomes its two UTF-8 bytes, C3 A0.
    QTest::newRow("link characters")
        << QStringLiteral("R&D #2 à 100% ?x=1")
        << QByteArray(
               "mailto:c.durand@exemple.fr?subject=R%26D%20%232%20%C3%A0%20100%25%20%3Fx%3D1");
  }

  void mailLinkKeepsTheSubjectWhole() {
    QFETCH(QString, subject);
    QFETCH(QByteArray, encoded);
    const QUrl link = MailLink(QString::fromUtf8(kAuthorMailAddress), subject);
    QVERIFY(link.isValid());
    QCOMPARE(link.toEncoded(), encoded);
    QCOMPARE(link.scheme(), QStringLiteral("mailto"));
    QCOMPARE(link.path(), QString::fromUtf8(kAuthorMailAddress));
    QVERIFY(!link.hasFragment());
    const QUrlQuery query(link);
    // Counting the items catches an unescaped "&", which would split the subject in two even
    // though the link stayed valid.
    QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 1);
    QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), subject);
  }

  void mailLinkClick_data() {
    QTest::addColumn<QString>("launcher");  // a shell script's body, or empty for none at all
    QTest::addColumn<bool>("warned");
    QTest::newRow("the desktop opens the link") << "exit 0" << false;
    QTest::newRow("the desktop reports failure") << "exit 3" << true;
    // With an empty body no script is written, so the launcher's path names no file and the
    // process cannot start. This must end in the same warning as a non-zero exit status.
    QTest::newRow("no launcher") << QString() << true;
  }

  void mailLinkClick() {
    QFETCH(QString, launcher);
    QFETCH(bool, warned);
    // The launcher notes its arguments, one a line, and answers late: the
    // window must not wait for it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("ouvre"));
    const QString seenArguments = script + QStringLiteral(".arguments");
    if (!launcher.isEmpty()) {
      QFile file(script);
      QVERIFY(file.open(QIODevice::WriteOnly));
      // The script writes the number of its arguments and then each one on its own line, before it
      // sleeps and takes its exit status. The arguments can thus be checked after a reported
      // failure too.
      file.write(("#!/bin/sh\n"
                  "printf '%s\\n' \"$#\" \"$@\" > \"$0.arguments\"\n"
                  "sleep 0.3\n" +
                  launcher + "\n")
                     .toUtf8());
      // The file must be flushed and closed before it is launched: Linux refuses to execute a file
      // that is still open for writing.
      file.close();
      QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    SetLinkLauncher(script);

    TApropos window;
    // Characters that a shell would act on stay in the one argument.
    const QString caption = QStringLiteral("A propos; $(touch pris) & `id` 'légende' trop longue");
    window.setWindowTitle(caption);
    window.show();
    QElapsedTimer clock;
    clock.start();
    // The click lands in the middle of the label. The event filter takes the press, and the
    // release inside the label's rectangle is what follows the link.
    QTest::mouseClick(window.Label3, Qt::LeftButton);
    // The script sleeps 300 ms, so a click that waited for it could not return within 250 ms.
    QVERIFY(clock.elapsed() < 250);

    auto shownBox = [] {
      // The box has the about window as parent but is a window of its own, so it is found among
      // the top-level widgets.
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible()) return box;
      }
      // The cast gives both return statements the same type, which the lambda's deduced return
      // type requires.
      return static_cast<QMessageBox*>(nullptr);
    };
    if (warned) {
      QTRY_VERIFY_WITH_TIMEOUT(shownBox() != nullptr, 5000);
      QMessageBox* box = shownBox();
      QCOMPARE(box->windowTitle(), QStringLiteral("Avertissement"));
      QCOMPARE(box->icon(), QMessageBox::Warning);
      QCOMPARE(box->buttons().size(), 1);
      QCOMPARE(box->buttons().first()->text(), QStringLiteral("&Oui"));
      QCOMPARE(box->text(), QStringLiteral("Le courier électronique par défaut\r\r"
                                           "n'est pas installé correctement"));
      QCOMPARE(box->parentWidget(), &window);
      QCOMPARE(box->windowModality(), Qt::WindowModal);  // no loop of its own
      box->buttons().first()->click();
      QTRY_VERIFY(shownBox() == nullptr);
    } else {
      // The absence of a box can be shown only by waiting: one second leaves the script's 0.3 s
      // sleep and its exit ample time to produce a warning.
      QTest::qWait(1000);
      QVERIFY(shownBox() == nullptr);
    }
    QVERIFY(window.isVisible());  // the about window stays open

    if (launcher.isEmpty()) return;
    QTRY_VERIFY(QFile::exists(seenArguments));
    QFile noted(seenArguments);
    QVERIFY(noted.open(QIODevice::ReadOnly));
    // The file reads "1", the link, then an empty piece after the last newline. value() gives an
    // empty string for a missing line, so a short file fails the comparison instead of reading
    // past the list.
    const QStringList arguments = QString::fromUtf8(noted.readAll()).split('\n');
    QCOMPARE(arguments.value(0), QStringLiteral("1"));
    // Strict parsing accepts the link as it was written and corrects nothing, so a badly encoded
    // link would not pass.
    const QUrl link = QUrl::fromEncoded(arguments.value(1).toLatin1(), QUrl::StrictMode);
    QCOMPARE(link.scheme(), QStringLiteral("mailto"));
    QCOMPARE(link.path(), QString::fromUtf8(kAuthorMailAddress));
    // The subject comes from the window's title cut at 38 characters, which falls inside the
    // quoted word and leaves "'légend" at its end.
    QCOMPARE(QUrlQuery(link).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
             caption.left(38));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("pris"))));
  }

  void handPointerOverLink() {
    TApropos window;
    window.show();
    const QPointF inside(5, 5);
    // The events are made by hand and sent straight to the label, so the result does not depend on
    // where the real pointer is. sendEvent returns after the event filter has run, and the cursor
    // can be checked at once.
    QEnterEvent enter(inside, inside, window.Label3->mapToGlobal(inside));
    QApplication::sendEvent(window.Label3, &enter);
    QVERIFY(window.testAttribute(Qt::WA_SetCursor));
    QCOMPARE(window.cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(!window.Label3->testAttribute(Qt::WA_SetCursor));  // the link shows the window's
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(window.Label3, &leave);
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
  }

  void layout() {
    TApropos window;
    // A dialog with a fixed border: a close box, nothing to minimise or
    // maximise.
    const Qt::WindowFlags flags = window.windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::MSWindowsFixedSizeDialogHint);
    // Equal minimum and maximum sizes are what setFixedSize leaves behind, and what makes the
    // window impossible to resize.
    QCOMPARE(window.minimumSize(), QSize(321, 184));
    QCOMPARE(window.maximumSize(), QSize(321, 184));
    QCOMPARE(window.palette().color(QPalette::Window), QColor(255, 0, 0));

    // Positions are relative to each control's parent. PaintBox1 lies in Panel1, inside an inset
    // of 1 + 2 x 3 = 7 pixels on each side: 89 - 14 = 75 wide and 65 - 14 = 51 high.
    const struct {
      QWidget* control;
      QRect geometry;
    } places[] = {
        {window.nom, {96, 8, 193, 33}},     {window.Label1, {96, 48, 102, 33}},
        {window.Version, {8, 88, 303, 33}}, {window.Label3, {111, 128, 192, 20}},
        {window.Image2, {16, 8, 65, 65}},   {window.Label2, {16, 128, 59, 20}},
        {window.Memo1, {8, 152, 305, 33}},  {window.Button1, {224, 56, 75, 25}},
        {window.Panel1, {0, 0, 89, 65}},    {window.PaintBox1, {7, 7, 75, 51}},
    };
    for (const auto& place : places) {
      QCOMPARE(place.control->geometry(), place.geometry);
    }

    QCOMPARE(window.nom->text(), QString::fromUtf8(kAuthorFamilyName));
    QCOMPARE(window.Label1->text(), QString::fromUtf8(kAuthorFirstName));
    QCOMPARE(window.Label3->text(), QString::fromUtf8(kAuthorMailAddress));
    QCOMPARE(window.Label2->text(), QStringLiteral("E-mail "));
    QCOMPARE(window.Button1->text(), QStringLiteral("Historique"));
    QCOMPARE(window.Memo1->toPlainText(),
             QStringLiteral("Toutes critiques afin d'améliorer ce programme \n"
                            "seront les bienvenues ainsi que les encouragements."));
    QVERIFY(window.Memo1->isReadOnly());
    QCOMPARE(window.Memo1->frameShape(), QFrame::NoFrame);
    QCOMPARE(window.Memo1->palette().color(QPalette::Base), QColor(255, 0, 0));
    QCOMPARE(window.Memo1->palette().color(QPalette::Text), QColor(0, 255, 0));

    for (QLabel* label : {window.nom, window.Label1, window.Version}) {
      // family() gives the name that was asked for, not the font found for it;
      // fontsResolveToLookAlikes checks the latter.
      QCOMPARE(label->font().family(), QStringLiteral("Century Schoolbook"));
      QCOMPARE(label->font().pixelSize(), 27);
      QVERIFY(label->font().bold());
      QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 255, 0));
    }
    QVERIFY(window.Version->alignment() & Qt::AlignHCenter);
    QCOMPARE(window.Label3->font().pixelSize(), 16);
    QVERIFY(window.Label3->font().underline());
    QCOMPARE(window.Label3->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QVERIFY(window.Label3->alignment() & Qt::AlignRight);
    QCOMPARE(window.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(window.font().pixelSize(), 11);

    QVERIFY(window.Panel1->isHidden());
    QCOMPARE(window.Panel1->palette().color(QPalette::Window),
             QApplication::palette().color(QPalette::Button));
    QCOMPARE(window.Image2->pixmap().size(), QSize(60, 60));
    // Tab goes round the memo, the button and the link.
    QCOMPARE(TabChain(&window, 4),
             (QList<QWidget*>{window.Button1, window.Label3, window.Memo1, window.Button1}));
    // The link is named by the label before it, for a screen reader too.
    QCOMPARE(window.Label2->buddy(), window.Label3);
    QCOMPARE(window.Label3->accessibleName(),
             QStringLiteral("E-mail ") + QString::fromUtf8(kAuthorMailAddress));
  }

  void mailLinkFromKeyboard_data() {
    QTest::addColumn<int>("key");
    // Return is the main key and Enter the one on the numeric keypad; Qt gives them different
    // codes, so the filter must know both.
    QTest::newRow("Return") << int{Qt::Key_Return};
    QTest::newRow("Enter") << int{Qt::Key_Enter};
    QTest::newRow("Space") << int{Qt::Key_Space};
  }

  void mailLinkFromKeyboard() {
    QFETCH(int, key);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("ouvre"));
    {
      // The inner scope closes the file before it is made executable and launched.
      QFile file(script);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("#!/bin/sh\nprintf '%s\\n' \"$1\" > \"$0.arguments\"\n");
    }
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    SetLinkLauncher(script);

    TApropos window;
    window.setWindowTitle(QString::fromUtf8(kAboutCaption));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    // Focus belongs to the active window; until this one is active, focusWidget() may be null and
    // the key clicks below would have no target.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Tab from the memo, which has the keyboard at first, to the button and
    // on to the link, which shows it has the keyboard.
    QTRY_COMPARE(QApplication::focusWidget(), window.Memo1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window.Label3);
    QCOMPARE(window.Label3->frameShape(), QFrame::Box);
    QTest::keyClick(window.Label3, static_cast<Qt::Key>(key));
    QTRY_VERIFY(QFile::exists(script + QStringLiteral(".arguments")));
    QFile noted(script + QStringLiteral(".arguments"));
    QVERIFY(noted.open(QIODevice::ReadOnly));
    // trimmed() drops the newline that printf adds, which strict parsing would not accept as part
    // of a link.
    const QUrl link = QUrl::fromEncoded(noted.readAll().trimmed(), QUrl::StrictMode);
    QCOMPARE(link.path(), QString::fromUtf8(kAuthorMailAddress));
    QCOMPARE(QUrlQuery(link).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
             QString::fromUtf8(kAboutCaption));
    // Back with Shift+Tab: the frame goes.
    QTest::keyClick(window.Label3, Qt::Key_Backtab);
    QCOMPARE(window.Label3->frameShape(), QFrame::NoFrame);
  }

  // Qt's own decoration on Wayland draws the caption inside the window's
  // width: the window is made wide enough for the caption there, and keeps
  // its designed width everywhere else.
  void widthHoldsTheCaption_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("designed");
    const QString ours = QString::fromUtf8(kAboutCaption);
    const QString longer = ours + QStringLiteral(" et de ses environs immédiats");
    QTest::newRow("X, our caption") << "xcb" << ours << true;
    QTest::newRow("X, a longer one") << "xcb" << longer << true;
    QTest::newRow("offscreen") << "offscreen" << longer << true;
    // The code keeps 97 pixels free on each side, so a caption needs more than 321 - 194 = 127
    // pixels before the window grows. A single letter stays well below that.
    QTest::newRow("Wayland, a short caption") << "wayland" << QStringLiteral("A") << true;
    QTest::newRow("Wayland, our caption") << "wayland" << ours << false;
    // The platform is matched by its beginning, so names such as "wayland-egl" count as Wayland
    // too.
    QTest::newRow("Wayland with EGL, a longer one") << "wayland-egl" << longer << false;
  }

  void widthHoldsTheCaption() {
    QFETCH(QString, platform);
    QFETCH(QString, caption);
    QFETCH(bool, designed);
    const QFont title = TApropos::DecorationFont();
    QCOMPARE(title.pixelSize(), 14);
    const int width = TApropos::WidthFor(platform, caption, title);
    if (designed) {
      QCOMPARE(width, TApropos::kClientWidth);
    } else {
      // The caption centred between three buttons of 22 pixels on each side.
      QVERIFY2(width >= QFontMetrics(title).horizontalAdvance(caption) + 2 * 3 * 22,
               qPrintable(QString::number(width)));
    }
    // The window takes it as its fixed width when its caption is set.
    TApropos window;
    window.setWindowTitle(caption);
    // Setting the title makes changeEvent compute the width for the platform the test really runs
    // on, not for the row's. The designed width is therefore expected for each caption, which
    // supposes a run outside Wayland.
    QCOMPARE(window.minimumSize(), QSize(TApropos::kClientWidth, TApropos::kClientHeight));
    QCOMPARE(window.maximumSize(), window.minimumSize());
  }

  void fontsResolveToLookAlikes() {
    // The family as found, without the foundry that tells apart two copies.
    const auto family = [](const QFont& font) {
      // QFontInfo tells which family was really matched. A family reported as "C059 [foundry]" is
      // reduced to "C059".
      return QFontInfo(font).family().section(QStringLiteral(" ["), 0, 0);
    };
    TApropos window;
    const QSet<QString> serif = {QStringLiteral("C059"), QStringLiteral("Century Schoolbook L")};
    const QSet<QString> sans = {QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")};
    QVERIFY2(serif.contains(family(window.nom->font())), qPrintable(family(window.nom->font())));
    QVERIFY2(sans.contains(family(window.font())), qPrintable(family(window.font())));
    QVERIFY(sans.contains(family(QFont(QStringLiteral("Arial")))));
  }

  void picture() {
    const QImage image = AboutPicture();
    QCOMPARE(image.size(), QSize(60, 60));
    QCOMPARE(image.format(), QImage::Format_Indexed8);
    QCOMPARE(image.colorCount(), 16);
    QSet<int> used;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) used.insert(image.pixelIndex(x, y));
    }
    QVERIFY(*std::max_element(used.begin(), used.end()) < 16);
    // The picture draws with 15 of the 16 entries, all but purple, so the bound leaves room for
    // changes to the drawing.
    QVERIFY(used.size() > 8);  // a picture, not a plain square
  }

  void scrollRun_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("ends");
    // Thirty-nine lines are blank and the last alone has text, so blue pixels in the final picture
    // can come from nowhere but that line.
    QStringList longHistory(40, QString());
    longHistory.last() = QStringLiteral("Dernière ligne");
    QTest::newRow("empty history") << QStringList() << "blank";
    QTest::newRow("short history")
        << QStringList{QStringLiteral("Première ligne"), QString(), QString()}
        << "first line at the top";
    QTest::newRow("taller than the box") << longHistory << "last line at the bottom";
  }

  void scrollRun() {
    QFETCH(QStringList, lines);
    QFETCH(QString, ends);
    // The component's constructor creates the list that the next line fills. It is declared before
    // the window so that it outlives it.
    TPropos propos;
    *HistoryLines = lines;
    TApropos window;
    window.show();
    window.Button1Click();

    QVERIFY(window.Panel1->isHidden());
    QCOMPARE(window.Panel1->geometry(), window.rect());  // keeps filling the window
    // The panel now fills the window, so the box measures 321 - 14 = 307 by 184 - 14 = 170 pixels.
    QCOMPARE(window.PaintBox1->geometry(),
             window.rect().adjusted(TBevelPanel::kInset, TBevelPanel::kInset, -TBevelPanel::kInset,
                                    -TBevelPanel::kInset));
    const QImage last = window.PaintBox1->Picture().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(last.size(), window.PaintBox1->size());
    const QRgb blue = qRgb(0, 0, 255);
    const QRgb white = qRgb(255, 255, 255);
    // Two colours are enough because the scroller's font is not smoothed. Shades at the letters'
    // edges would survive the redrawing in white and show up here.
    for (int y = 0; y < last.height(); ++y) {
      for (int x = 0; x < last.width(); ++x) {
        const QRgb pixel = last.pixel(x, y);
        if (pixel != blue && pixel != white) QFAIL("the scroller drew a colour of its own");
      }
    }
    const RowSpan text = RowsOf(last, blue);
    const int lineHeight = 24;  // more than Arial 10 points needs
    if (ends == "blank") {
      QVERIFY(text.bottom < text.top);
    } else if (ends == "first line at the top") {
      QVERIFY(text.top <= text.bottom);  // the last step is not erased
      QVERIFY(text.top < lineHeight);
      QVERIFY(text.bottom < lineHeight);
    } else {
      QVERIFY(text.top <= text.bottom);
      // With a box 170 pixels high, the text must begin below row 146, that is within one generous
      // line height of the bottom.
      QVERIFY(text.top > last.height() - lineHeight);
      QVERIFY(text.bottom < last.height());
    }
  }

  void timedScrollDrawsTheSameFrames_data() { scrollRun_data(); }

  void timedScrollDrawsTheSameFrames() {
    QFETCH(QStringList, lines);
    TPropos propos;
    *HistoryLines = lines;

    TApropos blocking;
    blocking.show();
    const FrameRecorder blockingFrames(blocking.PaintBox1);
    blocking.Button1Click();
    QVERIFY(!blocking.Scrolling());

    TApropos timed;
    timed.ScrollOnTimers(true);
    timed.show();
    const FrameRecorder timedFrames(timed.PaintBox1);
    timed.Button1Click();
    // Back at once, the scroll under way: its first step only is drawn.
    QVERIFY(timed.Scrolling());
    QVERIFY(timed.Panel1->isVisible());
    // The first blue copy is made before Button1Click returns; the erasing copy waits for the
    // timer, so exactly one frame exists here.
    QCOMPARE(timedFrames.frames().size(), qsizetype{1});
    QTRY_VERIFY_WITH_TIMEOUT(!timed.Scrolling(), 60000);

    QVERIFY(timed.Panel1->isHidden());
    // One blue copy and one erasing copy per one-pixel step, at least the
    // box's height of them.
    QCOMPARE(blockingFrames.frames().size() % 2, qsizetype{0});
    // The travel is at least the box height, 170 steps, so at least 340 copies are due even for an
    // empty history.
    QVERIFY(blockingFrames.frames().size() >= 2 * blocking.PaintBox1->height());
    QCOMPARE(timedFrames.frames(), blockingFrames.frames());
  }

  void timedScrollHoldsCloseUntilItsEnd() {
    TPropos propos;
    *HistoryLines = QStringList{QStringLiteral("une ligne")};
    TApropos window;
    window.ScrollOnTimers(true);
    window.show();
    window.Button1Click();
    // close() arrives at the overridden reject(), which notes the request and leaves the dialog
    // visible while a scroll is under way.
    window.close();
    QVERIFY(window.isVisible());
    QVERIFY(window.Panel1->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!window.Scrolling(), 60000);
    // Needs no further waiting: the EndScroll call that brings the depth to zero also carries out
    // the pending close.
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Rejected));
  }

  void closeDuringScrollWaitsForItsEnd() {
    TPropos propos;
    *HistoryLines = QStringList{QStringLiteral("une ligne")};
    TApropos window;
    window.show();
    bool asked = false;
    bool stillShownAfterAsking = false;
    // No event loop runs between this line and Button1Click, so the timer fires from the
    // processEvents call inside the blocking scroll, after the first step is drawn.
    QTimer::singleShot(0, &window, [&] {
      asked = window.Panel1->isVisible();  // in the middle of the scroll
      window.close();
      // Recorded at once, because by the time Button1Click returns the scroll has ended and the
      // delayed close has hidden both the panel and the window.
      stillShownAfterAsking = window.isVisible() && window.Panel1->isVisible();
    });
    window.Button1Click();
    QVERIFY(asked);
    QVERIFY(stillShownAfterAsking);
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Rejected));
  }
};

// Provides main() with a QApplication, which the widgets need. The .moc file has to be included
// after the class, since a Q_OBJECT class defined in a .cpp file gets its meta-object code that
// way.
QTEST_MAIN(AboutTest)
#include "AboutTest.moc"

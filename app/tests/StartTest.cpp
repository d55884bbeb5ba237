// The window as the system starts it: where no display can be opened, with a
// sample named on its command line, the folder its dialog first opens in, and
// nothing kept under the user's configuration.
//
// `app_StartTest --initial-folder FOLDER` prints the folder the dialog would
// open in for a program kept in FOLDER, as the user running it sees it.

#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "app/Application.h"
#include "app/InitialFolder.h"
#include "app/PivexDec.h"
#include "app/PivexFun.h"
#include "app/tests/Fixtures.h"
#include "engine/base/Messages.h"

using namespace pivex::app;
using namespace pivex::app::test;

namespace {

// The user and group the child process runs as when the tests themselves run as root. The setpriv
// arguments in initialFolder() spell the same number as text, so the two must change together.
constexpr uid_t kNobody = 65534;

// 40 x 30, white, a red pixel at (10, 20).
std::vector<std::uint8_t> SampleBmp() {
  return Bmp24(40, 30, [](int x, int y) -> std::uint32_t {
    // The value is in the form 0x00BBGGRR, so red is the low byte: 0x0000FF is pure red, not blue.
    return x == 10 && y == 20 ? 0x0000FF : 0xFFFFFF;
  });
}

// A display number where no X server runs: neither its socket nor its lock.
QString FreeDisplay() {
  // Tries 99 to 399 and takes the first number with neither file, so a server's leftover lock
  // rules its number out too.
  for (int n = 99; n < 400; ++n) {
    if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
        !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) {
      return QStringLiteral(":%1").arg(n);
    }
  }
  // An empty name when each number is taken. The setting built from it is then "DISPLAY=", which
  // noDisplay() refuses by its last character.
  return {};
}

// What the window shows of its chosen sample, and the boxes it showed.
struct Taken {
  bool nameShown = false;
  QString name;
  bool patternsShown = false;
  QString readPattern;
  QString writePattern;
  QString currentFilePath;
  QString workDirectory;
  QSize picture;
  QStringList boxes;

  // Compares field by field, so a field added here enters the comparison in sampleNamedAtStart()
  // by itself, but tells nothing until WhatWasTaken() fills it.
  bool operator==(const Taken&) const = default;
};

// Two of the fields come from the program's globals, not from `window`, so this must be called
// before those are cleared or another window takes a sample.
Taken WhatWasTaken(const TPivexFun& window, const BoxCatcher& catcher) {
  Taken taken;
  const auto* name = Control<QLabel>(window, "NomGenerique");
  // isHidden() asks whether the control itself was hidden. isVisible() would also be false for a
  // control whose window is not on the screen.
  taken.nameShown = !name->isHidden();
  taken.name = name->text();
  taken.patternsShown = !Control<QLineEdit>(window, "NomLect")->isHidden() &&
                        !Control<QLineEdit>(window, "NomEcr")->isHidden();
  taken.readPattern = Control<QLineEdit>(window, "NomLect")->text();
  taken.writePattern = Control<QLineEdit>(window, "NomEcr")->text();
  taken.currentFilePath = QString::fromStdString(CurrentFilePath);
  taken.workDirectory = QString::fromStdString(WorkDirectory);
  taken.picture = Control<QWidget>(window, "Image1")->size();
  for (const SeenBox& box : catcher.boxes()) taken.boxes << box.title + QLatin1Char('|') + box.text;
  return taken;
}

// Every file and folder below `folder`, with the files' contents.
QStringList Listing(const QString& folder) {
  QStringList entries;
  // Hidden entries are asked for because configuration files often begin with a dot, and without
  // the flag a new one would go unnoticed.
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    QString entry = QDir(folder).relativeFilePath(path);
    // A file holding "Hi" under the name a/b is noted as "a/b=4869", so a changed content shows as
    // well as a new name. A folder, or a file that cannot be opened, is noted by its name alone.
    if (it.fileInfo().isFile() && file.open(QIODevice::ReadOnly)) {
      entry += QLatin1Char('=') + QString::fromLatin1(file.readAll().toHex());
    }
    entries << entry;
  }
  // The iterator promises no order, and two listings are compared entry by entry.
  entries.sort();
  return entries;
}

}  // namespace

// Qt Test calls init() and cleanup() around each data row, so each row has a new temporary folder
// and window, also where the test works through a child process and leaves the window alone.
class StartTest : public QObject, protected WindowFixture {
  Q_OBJECT

 private slots:
  void initTestCase() { QuietPlatformNotes(); }
  void init() { OpenWindow(); }
  void cleanup() {
    // sampleNamedAtStart() makes the temporary folder the current one. The process must leave it
    // before CloseWindow() removes it, or later relative names would start from a folder that is
    // gone.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    CloseWindow();
  }

  void noDisplay_data();
  void noDisplay();
  void sampleNamedAtStart_data();
  void sampleNamedAtStart();
  void initialFolder_data();
  void initialFolder();
  void nothingKeptInConfiguration();
};

void StartTest::noDisplay_data() {
  QTest::addColumn<QStringList>("settings");  // NAME=VALUE, over an environment without display
  const QString nobodyThere = FreeDisplay();
  QTest::newRow("no display named") << QStringList{};
  QTest::newRow("nothing on the display") << QStringList{"DISPLAY=" + nobodyThere};
  QTest::newRow("X asked for, nothing there")
      << QStringList{"DISPLAY=" + nobodyThere, QStringLiteral("QT_QPA_PLATFORM=xcb")};
  QTest::newRow("a Wayland name without its server")
      << QStringList{QStringLiteral("WAYLAND_DISPLAY=pivex-nowhere")};
}

// Runs the window program as a child process, since the outcome to check is how a whole process
// ends: its exit code and what it printed on both streams.
void StartTest::noDisplay() {
  QFETCH(QStringList, settings);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Taken out first so that the row alone decides. A QT_QPA_PLATFORM inherited from the test's own
  // run could let the program start without a display.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
    environment.remove(QString::fromLatin1(name));
  }
  for (const QString& setting : settings) {
    QVERIFY(!setting.endsWith(QLatin1Char('=')));  // a free display was found
    // "DISPLAY=:99" gives the name "DISPLAY" and the value ":99". The second section runs to the
    // end of the text, so a value may itself hold an equals sign.
    environment.insert(setting.section(QLatin1Char('='), 0, 0),
                       setting.section(QLatin1Char('='), 1));
  }
  QProcess program;
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(PIVEX_WINDOW_PROGRAM), {});
  QVERIFY(program.waitForStarted());
  QVERIFY(program.waitForFinished(60000));
  // Checked before the exit code, which means nothing after a crash. Qt aborts the process when it
  // can load no platform, and that would show here.
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), 1);
  // The French message alone: none of the toolkit's English notes.
  QCOMPARE(QString::fromUtf8(program.readAllStandardError()),
           QString::fromUtf8(pivex::messages::kNoDisplay) + QLatin1Char('\n'));
  QCOMPARE(program.readAllStandardOutput(), QByteArray());
}

void StartTest::sampleNamedAtStart_data() {
  QTest::addColumn<QString>("onDisk");  // the file written in the folder
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QString>("given");     // on the command line, from the folder
  QTest::addColumn<QString>("accepted");  // what the dialog would answer, in the folder
  QTest::addColumn<bool>("loads");
  // The two calls build two separate pictures with the same bytes. The one behind the pointer
  // lives until the end of this statement, by which time QByteArray has copied it.
  const QByteArray picture(reinterpret_cast<const char*>(SampleBmp().data()),
                           static_cast<qsizetype>(SampleBmp().size()));
  QTest::newRow("full path") << "ecran07.bmp" << picture << "%1/ecran07.bmp"
                             << "ecran07.bmp" << true;
  QTest::newRow("name in the current folder") << "ecran07.bmp" << picture << "ecran07.bmp"
                                              << "ecran07.bmp" << true;
  QTest::newRow("roundabout name") << "ecran07.bmp" << picture << "./sous/../ecran07.bmp"
                                   << "ecran07.bmp" << true;
  // The file on disk is in small letters while both the command line and the dialog's answer are
  // in capitals, so on a file system that tells them apart the program has to find the file
  // itself.
  QTest::newRow("other letter case") << "ecran07.bmp" << picture << "ECRAN07.BMP"
                                     << "ECRAN07.BMP" << true;
  QTest::newRow("accented") << "écran3.bmp" << picture << "écran3.bmp"
                            << "écran3.bmp" << true;
  QTest::newRow("missing") << "autre01.bmp" << picture << "ecran07.bmp"
                           << "ecran07.bmp" << false;
  QTest::newRow("not a picture") << "ecran07.bmp" << QByteArray("Bonjour.") << "ecran07.bmp"
                                 << "ecran07.bmp" << false;
}

// Takes the same sample twice, through the dialog and then as a start-up name in a new window, and
// requires the same result from both. The dialog's result serves as the reference.
void StartTest::sampleNamedAtStart() {
  QFETCH(QString, onDisk);
  QFETCH(QByteArray, content);
  QFETCH(QString, given);
  QFETCH(QString, accepted);
  QFETCH(bool, loads);
  WriteText(dir_->filePath(onDisk), content.toStdString());
  // The roundabout row passes through this folder: the system resolves "./sous/.." only if "sous"
  // exists.
  QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("sous")));

  // Picked in the dialog.
  Taken picked;
  {
    // Being the last made, this catcher gets the boxes in place of strayBoxes_, so the box
    // expected from a failing row does not fail the test at cleanup. The block ends its life
    // before the second run.
    BoxCatcher catcher;
    ChooseSample(*window_, dir_->filePath(accepted));
    picked = WhatWasTaken(*window_, catcher);
  }
  // The reference is checked against the row first. Otherwise two runs failing alike would compare
  // equal and pass.
  QCOMPARE(picked.patternsShown, loads);
  QCOMPARE(picked.boxes.size(), loads ? 0 : 1);

  // Named at start, in a fresh program.
  window_.reset();
  // These globals outlive the window. Left as they were, they could make the second run look right
  // with values from the first.
  CurrentFilePath.clear();
  WorkDirectory.clear();
  QVERIFY(QDir::setCurrent(dir_->path()));
  BoxCatcher catcher;
  TPivexFun started;
  // The name is passed as the bytes a command line would hold, which matters for the accented row.
  // "%1" becomes the temporary folder, and a name without it goes through unchanged.
  started.ChooseAtStart(QFile::encodeName(given.arg(dir_->path())).toStdString());
  started.show();
  QVERIFY(QTest::qWaitForWindowExposed(&started));
  if (loads) {
    // The sample may be taken only once events are handled, so the check is repeated while the
    // event loop runs, until it holds or times out.
    QTRY_VERIFY(!Control<QLineEdit>(started, "NomLect")->isHidden());
  } else {
    QTRY_COMPARE(catcher.boxes().size(), std::size_t{1});
  }
  // Covers the paths too: "./sous/../ecran07.bmp" must end as the same current file path as the
  // plain name picked in the dialog.
  QCOMPARE(WhatWasTaken(started, catcher), picked);

  // The dialog offers the name next, as after a choice in it.
  QString offered;
  // Stands in for running the dialog: it notes the file already selected and returns no value,
  // which counts as cancelling.
  started.SetOpenDialogRunner([&offered](QFileDialog& dialog) -> std::optional<QString> {
    offered = dialog.selectedFiles().value(0);
    return std::nullopt;
  });
  Choose(started, "NomduFichier1");
  QCOMPARE(offered, picked.currentFilePath);
}

void StartTest::initialFolder_data() {
  QTest::addColumn<bool>("programFolderWritable");
  QTest::addColumn<QString>("userDirs");  // ~/.config/user-dirs.dirs, if any
  QTest::addColumn<QString>("picturesMade");
  QTest::addColumn<QString>("expected");  // "program", "home" or a folder of the home
  QTest::newRow("built from source") << true << "XDG_PICTURES_DIR=\"$HOME/Mes images\"\n"
                                     << "Mes images"
                                     << "program";
  QTest::newRow("installed, pictures folder named")
      << false << "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_PICTURES_DIR=\"$HOME/Mes images\"\n"
      << "Mes images"
      << "Mes images";
  // The folder is named in the user's settings but not made, so the home is expected instead.
  QTest::newRow("installed, pictures folder gone")
      << false << "XDG_PICTURES_DIR=\"$HOME/Mes images\"\n"
      << ""
      << "home";
  QTest::newRow("installed, no user folders") << false << ""
                                              << ""
                                              << "home";
}

// Asks for the folder in a child process, this same program started with --initial-folder, because
// the home and the user's identity belong to a whole process and must differ from the test's own.
void StartTest::initialFolder() {
  QFETCH(bool, programFolderWritable);
  QFETCH(QString, userDirs);
  QFETCH(QString, picturesMade);
  QFETCH(QString, expected);
  // Root may write anywhere: the folders are seen as the user nobody sees them.
  const bool asNobody = ::geteuid() == 0;
  const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
  if (asNobody && setpriv.isEmpty()) QSKIP("running as root without setpriv to become nobody");
  const uid_t user = asNobody ? kNobody : ::geteuid();
  const gid_t group = asNobody ? kNobody : ::getegid();
  const auto own = [&](const QString& path) {
    return ::chown(QFile::encodeName(path).constData(), user, group) == 0;
  };

  // QTemporaryDir makes its folder for its owner alone. Another user must be able to pass through
  // it to reach the two folders inside.
  QVERIFY(QFile::setPermissions(
      dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                        QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
  const QString home = dir_->filePath(QStringLiteral("maison"));
  const QString program = dir_->filePath(QStringLiteral("programme"));
  QVERIFY(QDir().mkpath(home + QStringLiteral("/.config")));
  QVERIFY(QDir().mkpath(program));
  if (!userDirs.isEmpty()) {
    WriteText(home + QStringLiteral("/.config/user-dirs.dirs"), userDirs.toStdString());
  }
  if (!picturesMade.isEmpty()) QVERIFY(QDir(home).mkdir(picturesMade));
  // chown does not descend into a folder, so each one is named. When not root, this hands them to
  // the user who already owns them.
  for (const QString& path : {home, home + QStringLiteral("/.config")}) QVERIFY(own(path));
  if (programFolderWritable) {
    QVERIFY(own(program));
  } else if (!asNobody) {
    // Under root nothing is needed here, as the folder stays root's and nobody cannot write in it.
    // An ordinary user owns the folder, so the write permission itself has to go.
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
  }

  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), home);
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
  child.setProcessEnvironment(environment);
  QStringList arguments{QCoreApplication::applicationFilePath(), QStringLiteral("--initial-folder"),
                        program};
  if (asNobody) {
    // The supplementary groups are dropped as well, since one kept from root could still give
    // access to the folder.
    arguments = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                            QStringLiteral("--clear-groups")} +
                arguments;
    child.start(setpriv, arguments);
  } else {
    // start() takes the list by reference, so it reads it after takeFirst() has removed the
    // program's own path: two arguments remain, the option and the folder.
    child.start(arguments.takeFirst(), arguments);
  }
  QVERIFY(child.waitForFinished(30000));
  const QByteArray errors = child.readAllStandardError();
  QVERIFY2(child.exitCode() == 0, errors.constData());
  const QString folder = QFile::decodeName(child.readAllStandardOutput().trimmed());
  // Given back before the comparison, because a failing QCOMPARE leaves the function at once and
  // the folder would stay read-only.
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  const QString wanted = expected == QLatin1String("program") ? program
                         : expected == QLatin1String("home")  ? home
                                                              : QDir(home).filePath(expected);
  QCOMPARE(QDir::cleanPath(folder), QDir::cleanPath(wanted));
}

void StartTest::nothingKeptInConfiguration() {
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  const QString home = qEnvironmentVariable("HOME");
  // The test writes into the configuration folder, so it stops here unless both variables are set.
  QVERIFY2(!config.isEmpty() && !home.isEmpty(), "the test runs with a home of its own");
  QVERIFY(QDir().mkpath(config));
  // What an earlier version of Qt's dialog would find there.
  const QString planted = QDir(config).filePath(QStringLiteral("QtProject.conf"));
  const QString elsewhere = dir_->filePath(QStringLiteral("ailleurs"));
  QVERIFY(QDir().mkpath(elsewhere));
  WriteText(planted, "[FileDialog]\nhistory=file://" + elsewhere.toStdString() +
                         "\nlastVisited=file://" + elsewhere.toStdString() + "\n");
  // Listed after the planting, so the planted file belongs to the expected state and a rewriting
  // of it would show as changed content.
  const QStringList configBefore = Listing(config);
  const QStringList homeBefore = Listing(home);

  WriteBytes(dir_->filePath(QStringLiteral("ecran07.bmp")), SampleBmp());
  const QString sample = dir_->filePath(QStringLiteral("ecran07.bmp"));
  QString openedIn;
  QStringList history;
  // The dialog as the program runs it, the user picking the sample in it.
  window_->SetOpenDialogRunner([&](QFileDialog& dialog) -> std::optional<QString> {
    // Kept from the first opening alone; the second comes after a sample has been chosen.
    if (openedIn.isEmpty()) openedIn = dialog.directory().absolutePath();
    history += dialog.history();
    // The timer fires once exec() below runs its event loop, when the dialog is up. With the
    // dialog as context, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, &dialog, [&dialog, sample] {
      dialog.selectFile(sample);
      // accept() is protected in QFileDialog but public in QDialog. As it is virtual, the file
      // dialog's own version still runs.
      static_cast<QDialog&>(dialog).accept();  // as the Open button does
    });
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.selectedFiles().value(0);
  });
  Choose(*window_, "NomduFichier1");
  // The second use would show a history kept from the first.
  Choose(*window_, "NomduFichier1");

  // Shows that the sample was really taken, "ecran07.bmp" giving "ECRANxx.BMP"; without a
  // completed choice the checks below would prove little.
  QCOMPARE(Find<QLineEdit>("NomLect")->text(), QStringLiteral("ECRANxx.BMP"));
  // Nothing read: the dialog first opened beside the programs, and neither
  // use showed the planted history.
  QCOMPARE(QDir(openedIn).canonicalPath(),
           QDir(QCoreApplication::applicationDirPath()).canonicalPath());
  QVERIFY2(!history.join(QLatin1Char(' ')).contains(elsewhere), qPrintable(history.join(' ')));
  // Nothing written, under the configuration or anywhere in the home.
  QCOMPARE(Listing(config), configBefore);
  QCOMPARE(Listing(home), homeBefore);
}

int main(int argc, char* argv[]) {
  // Handled before QApplication is made, so the child started by initialFolder() needs no display
  // and runs no tests.
  if (argc == 3 && std::string_view(argv[1]) == "--initial-folder") {
    const QByteArray folder = QFile::encodeName(InitialFolder(QFile::decodeName(argv[2])));
    std::printf("%s\n", folder.constData());
    return 0;
  }
  QApplication application(argc, argv);
  SetUpApplication(application);
  StartTest test;
  // Returns the number of failed tests, so the process ends with 0 when none failed.
  return QTest::qExec(&test, argc, argv);
}

#include "StartTest.moc"

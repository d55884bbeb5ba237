#include "app/Application.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QString>
#include <QTranslator>

#include <csignal>

#include "engine/base/Messages.h"

#include "about/FontSubstitutes.h"

// The icon is in a resource of the static library, which the linker keeps only
// when something names it.
static void InitResources() {
  Q_INIT_RESOURCE(pivex);
}

namespace pivex::app {

namespace {

// Qt's file dialog reads and writes its own settings (last folder, history,
// view) under the user's configuration, ~/.config/QtProject.conf, with no
// switch to turn that off. The program keeps nothing between runs: those
// settings go to a folder that cannot be made (a path below a device
// file), so they are neither read at start nor written at the end.
void KeepNoSettings() {
  const QString nowhere = QStringLiteral("/dev/null/pivex");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
}

}  // namespace

void SetUpApplication(QApplication& application) {
  // The title names the program and captions its message boxes. It is not set
  // as the display name as well: on X11 Qt would then append it to every
  // window title, and the main window's caption must stay as it is.
  QApplication::setApplicationName(QString::fromUtf8(messages::kApplicationTitle));
  QApplication::setApplicationVersion(QStringLiteral(PIVEX_VERSION));

  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  auto* translator = new QTranslator(&application);
  if (translator->load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(translator);
  }

  KeepNoSettings();
  about::InstallFontSubstitutes();
  InitResources();
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/pivex/pivex.svg")));

  // A file that reaches the file-size limit fails its write, which the run
  // reports, instead of the signal ending the program without a word.
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace pivex::app

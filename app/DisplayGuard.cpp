#include "app/DisplayGuard.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QRegularExpressionMatch>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/base/Messages.h"

namespace pivex::app {

namespace {

QtMessageHandler previousHandler = nullptr;
QList<QByteArray>* heldNotes = nullptr;
QStringList* missingPlatforms = nullptr;

void PrintLine(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
}

void HoldOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    // The only fatal end while the application object is made is the window
    // system's: no platform could be opened. A platform that is not
    // installed is named; otherwise no display answered.
    if (missingPlatforms->isEmpty()) {
      PrintLine(messages::kNoDisplay);
    } else {
      for (const QString& name : *missingPlatforms) {
        PrintLine(messages::PlatformNotInstalled(name.toStdString()));
      }
    }
    std::fflush(stderr);
    std::_Exit(1);
  }
  // Qt says so of each platform it tried and has no plug-in for.
  static const QRegularExpression notFound(
      QStringLiteral("^Could not find the Qt platform plugin \"([^\"]*)\""));
  const QRegularExpressionMatch match = notFound.match(text);
  if (match.hasMatch() && !missingPlatforms->contains(match.captured(1))) {
    missingPlatforms->append(match.captured(1));
  }
  heldNotes->append(qFormatLogMessage(type, context, text).toLocal8Bit());
}

}  // namespace

DisplayGuard::DisplayGuard() {
  heldNotes = new QList<QByteArray>;
  missingPlatforms = new QStringList;
  previousHandler = qInstallMessageHandler(HoldOrEnd);
}

DisplayGuard::~DisplayGuard() {
  qInstallMessageHandler(previousHandler);
  for (const QByteArray& note : *heldNotes) {
    std::fputs(note.constData(), stderr);
    std::fputc('\n', stderr);
  }
  delete heldNotes;
  heldNotes = nullptr;
  delete missingPlatforms;
  missingPlatforms = nullptr;
}

}  // namespace pivex::app

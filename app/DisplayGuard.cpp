#include "app/DisplayGuard.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

#include "engine/base/Messages.h"

namespace pivex::app {

namespace {

QtMessageHandler previousHandler = nullptr;
QList<QByteArray>* heldNotes = nullptr;

void HoldOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    // The only fatal end while the application object is made is the window
    // system's: no platform could be opened.
    std::fputs(messages::kNoDisplay, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (heldNotes != nullptr) heldNotes->append(qFormatLogMessage(type, context, text).toLocal8Bit());
}

}  // namespace

DisplayGuard::DisplayGuard() {
  heldNotes = new QList<QByteArray>;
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
}

}  // namespace pivex::app

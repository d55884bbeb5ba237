/*
 * Turns a caption and an address into a mailto link and passes it to an external launcher process.
 * MailSubject shortens the caption, MailLink encodes it into the URL, and OpenLink starts the
 * program named by LinkLauncher and reports the outcome later through a callback, from the event
 * loop or during the start itself.
 */
#include "about/MailLink.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <algorithm>

namespace pivex::about {

namespace {

QString& Launcher() {
  static QString program;
  return program;
}

}  // namespace

QString MailSubject(const QString& caption) {
  int length = std::min<int>(static_cast<int>(caption.size()), kMaxSubjectLength);
  // A cut between the two halves of a surrogate pair drops the whole pair: with a high surrogate
  // at index 37, the subject keeps 37 units instead of 38.
  if (length > 0 && length < caption.size() && caption.at(length - 1).isHighSurrogate()) {
    --length;
  }
  return caption.left(length);
}

QUrl MailLink(const QString& address, const QString& subject) {
  const QByteArray text =
      "mailto:" + address.toUtf8() + "?subject=" + QUrl::toPercentEncoding(subject);
  return QUrl::fromEncoded(text, QUrl::StrictMode);
}

void SetLinkLauncher(const QString& program) {
  Launcher() = program;
}

QString LinkLauncher() {
  return Launcher().isEmpty() ? QStringLiteral("xdg-open") : Launcher();
}

void OpenLink(const QUrl& link, const QObject* context, std::function<void(bool opened)> done) {
  // Owned by the application, not by a window: closing the window neither
  // kills the launcher nor leaves it unreaped.
  auto* launcher = new QProcess(QCoreApplication::instance());
  launcher->setProgram(LinkLauncher());
  launcher->setArguments({QString::fromLatin1(link.toEncoded())});
  launcher->setProcessChannelMode(QProcess::ForwardedChannels);
  launcher->setStandardInputFile(QProcess::nullDevice());
  // Disconnecting first means done runs at most once. It also removes the clean-up connections
  // made below, so the process is scheduled for deletion here.
  auto report = [launcher, done = std::move(done)](bool opened) {
    launcher->disconnect();
    launcher->deleteLater();
    if (done) done(opened);
  };
  QObject::connect(launcher, &QProcess::finished, context,
                   [report](int exitCode, QProcess::ExitStatus status) {
                     report(status == QProcess::NormalExit && exitCode == 0);
                   });
  QObject::connect(launcher, &QProcess::errorOccurred, context,
                   [report](QProcess::ProcessError error) {
                     // Only a failed start is reported here, because finished never follows it;
                     // after a crash finished does arrive and reports false.
                     if (error == QProcess::FailedToStart) report(false);
                   });
  // Whatever becomes of the context, the process object goes once it is over.
  QObject::connect(launcher, &QProcess::finished, launcher, &QObject::deleteLater);
  // Needed when the context is gone and report can no longer run.
  QObject::connect(launcher, &QProcess::errorOccurred, launcher,
                   [launcher](QProcess::ProcessError error) {
                     if (error == QProcess::FailedToStart) launcher->deleteLater();
                   });
  launcher->start();
}

}  // namespace pivex::about

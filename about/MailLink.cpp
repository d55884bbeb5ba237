#include "about/MailLink.h"

#include <QByteArray>
#include <QDesktopServices>

#include <algorithm>
#include <utility>

namespace pivex::about {

namespace {

LinkOpener& CurrentOpener() {
  static LinkOpener opener;
  return opener;
}

}  // namespace

QString MailSubject(const QString& caption) {
  int length = std::min<int>(static_cast<int>(caption.size()), kMaxSubjectLength);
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

void SetLinkOpener(LinkOpener opener) {
  CurrentOpener() = std::move(opener);
}

bool OpenLink(const QUrl& link) {
  const LinkOpener& opener = CurrentOpener();
  return opener ? opener(link) : QDesktopServices::openUrl(link);
}

}  // namespace pivex::about

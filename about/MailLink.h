#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The about window's mail link: a new message to the author, with the
// window's caption as subject.
namespace pivex::about {

// The subject keeps at most this many characters of the caption.
inline constexpr int kMaxSubjectLength = 38;

// The first 38 characters of the caption (all of it when shorter); a
// character outside the basic plane is never cut in half.
QString MailSubject(const QString& caption);

// "mailto:" + address + "?subject=" + subject. The subject is percent-encoded
// in the link, so that characters such as "&", "#" or "%" in a caption stay
// part of the subject instead of changing the link's meaning; a mail program
// decodes it back to the caption's text, spaces, apostrophes and accented
// letters unchanged.
QUrl MailLink(const QString& address, const QString& subject);

// Hands a link to the desktop; true when the desktop took it.
using LinkOpener = std::function<bool(const QUrl&)>;

// Replaces the way links are opened (QDesktopServices::openUrl by default);
// an empty function puts the default back.
void SetLinkOpener(LinkOpener opener);

bool OpenLink(const QUrl& link);

}  // namespace pivex::about

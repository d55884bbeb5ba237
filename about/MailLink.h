#pragma once

#include <QObject>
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

// The program that opens a link on this desktop: xdg-open. Tests put their
// own here; an empty name puts the default back.
void SetLinkLauncher(const QString& program);
QString LinkLauncher();

// Hands `link` to the desktop's launcher and returns at once. The launcher
// runs without a shell, with the link as its one argument. Once it has ended,
// `done` learns whether the desktop opened the link: false when the launcher
// could not start, ended on a signal or exited with a status other than 0.
// `done` is not called once `context` is gone.
void OpenLink(const QUrl& link, const QObject* context, std::function<void(bool opened)> done);

}  // namespace pivex::about

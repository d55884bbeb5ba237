/*
 * Registers fallback families in Qt's application-wide substitution table, so code that asks for
 * the four names needs no change.
 */
#include "about/FontSubstitutes.h"

#include <QFont>
#include <QStringList>

namespace pivex::about {

void InstallFontSubstitutes() {
  // Order matters: when the named family is missing, Liberation Sans is tried before Nimbus Sans.
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             {QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")});
  QFont::insertSubstitutions(QStringLiteral("Century Schoolbook"),
                             {QStringLiteral("C059"), QStringLiteral("Century Schoolbook L")});
  QFont::insertSubstitutions(QStringLiteral("Arial"),
                             {QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")});
  QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                             {QStringLiteral("Liberation Serif"), QStringLiteral("Nimbus Roman")});
}

}  // namespace pivex::about

/*
 * Builds the version history as a new list on each call, one string per line of text.
 */
#include "about/AboutTexts.h"

namespace pivex::about {

QStringList AboutHistoryBlock() {
  // Indentation is leading spaces inside the strings; empty strings are blank lines, one between
  // the two versions and three after the last.
  return {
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
}

}  // namespace pivex::about

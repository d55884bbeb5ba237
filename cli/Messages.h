/*
 * Holds the wording that pivex-batch puts around its values: fixed texts as constants, and small
 * functions that join option names, numbers and paths into one sentence. The usage errors are bare
 * messages without program name or line end, which UsageErrorText wraps with both, the synopsis
 * and the help hint. Result lines are built in two stages, RectangleLine first and StepLine around
 * its text. String arguments are inserted as given, so text that needs escaping must be escaped
 * before the call.
 */
#pragma once

#include <string>

// Every French text of pivex-batch: its usage, its usage errors and the lines
// it prints. The messages of failures come from the engine (engine/base/Messages.h).
// The manual page cli/pivex-batch.1 says what the help says; a test compares
// them.
namespace pivex::cli::messages {

inline constexpr const char* kSynopsis =
    "Usage : pivex-batch [-q] [-n] [-j N] [--rtf | --rtf-embedded]\n"
    "                    [--hg X,Y | --hg-colour C] [--hd X,Y | --hd-colour C]\n"
    "                    [--bg X,Y | --bg-colour C] [--bd X,Y | --bd-colour C]\n"
    "                    EXEMPLE.bmp | EXEMPLE.png\n";

// The range of -j and the colour bounds are spelled out in this text, whereas the thread messages
// below take theirs as arguments, so a changed limit has to be edited here by hand. A doubled
// backslash in the source prints as one: \\n reaches the reader as \n.
inline constexpr const char* kHelp =
    "Détoure la série de copies d'écran NOM01.bmp à NOM99.bmp du dossier de\n"
    "EXEMPLE.bmp, NOM étant le début du nom de l'exemple jusqu'à son premier\n"
    "chiffre, mis en capitales. Les noms sont cherchés sans égard à la casse ; pour\n"
    "son propre numéro, c'est le fichier de l'exemple qui est pris. Chaque image\n"
    "est découpée entre les coins trouvés et écrite en RgNOMnn.bmp et RgNOMnn.jpg\n"
    "dans le même dossier ; une ligne par image détourée sur la sortie standard.\n"
    "Avec un exemple PNG, la série est NOM01.png à NOM99.png et chaque image\n"
    "détourée est écrite en RgNOMnn.png et RgNOMnn.jpg.\n"
    "\n"
    "Coins (au moins un à gauche, un à droite, un en haut et un en bas) :\n"
    "  --hg X,Y            le coin haut gauche a la couleur du pixel X,Y de\n"
    "                      l'exemple\n"
    "  --hg-colour C       le coin haut gauche a la couleur C, donnée en texte de\n"
    "                      couleur : la valeur 0x00BBGGRR en décimal, de 0 à\n"
    "                      16777215 (255 pour le rouge pur), ou -1 (hors de\n"
    "                      l'image)\n"
    "  --hd, --hd-colour   de même pour le coin haut droit\n"
    "  --bg, --bg-colour   de même pour le coin bas gauche\n"
    "  --bd, --bd-colour   de même pour le coin bas droit\n"
    "\n"
    "Options :\n"
    "  -n, --dry-run       charge et cherche chaque image et affiche sa ligne, sans\n"
    "                      écrire de fichier\n"
    "  -j N, --threads N   1 : une image à la fois ; de 2 à 256 : l'image suivante\n"
    "                      est préparée pendant l'écriture de la précédente ; par\n"
    "                      défaut selon le nombre de cœurs\n"
    "  --rtf               écrit ensuite le document Pivex.rtf des images détourées\n"
    "                      (Word y importe les fichiers RgNOMnn.jpg posés à côté)\n"
    "  --rtf-embedded      de même, avec les images dans le document, pour les\n"
    "                      traitements de texte qui ignorent les champs d'import\n"
    "                      (LibreOffice, AbiWord…) ; exclut --rtf\n"
    "  -q, --quiet         n'affiche que les échecs, sans ligne par image ni\n"
    "                      progression\n"
    "  -h, --help          affiche cette aide\n"
    "  -V, --version       affiche la version\n"
    "\n"
    "Une option longue peut être abrégée tant qu'aucune autre ne commence de même\n"
    "(--dry pour --dry-run). Un coin non donné ne se trouve dans aucune image. Les\n"
    "caractères de contrôle et la barre oblique inverse des noms affichés sont\n"
    "échappés comme par ls -b : \\n \\t \\r \\a \\b \\f \\v pour ces caractères, \\ooo\n"
    "(en octal) pour les autres caractères de contrôle et les octets qui ne sont\n"
    "pas de l'UTF-8, \\\\ pour la barre oblique inverse.\n"
    "\n"
    "Codes de sortie :\n"
    "  0                   réussite\n"
    "  1                   échec, nommé sur la sortie d'erreur ; les fichiers\n"
    "                      écrits avant restent\n"
    "  2                   usage incorrect\n"
    "  3                   aucune image de la série\n"
    "  128+N               interrompu par le signal N\n";

inline constexpr const char* kMoreHelp = "Aide : pivex-batch --help\n";

// A usage error: what is wrong, then the synopsis.
inline std::string UsageErrorText(const std::string& message) {
  // The message must come without a final newline, since one is added here; the synopsis and the
  // hint bring their own. The text of UnknownOption("--x") thus becomes the line "pivex-batch :
  // option inconnue : --x", followed by the usage.
  return "pivex-batch : " + message + "\n" + kSynopsis + kMoreHelp;
}

inline std::string UnknownOption(const std::string& option) {
  return "option inconnue : " + option;
}
inline std::string AmbiguousOption(const std::string& option, const std::string& candidates) {
  return "option ambiguë : " + option + " (" + candidates + ")";
}
inline std::string TakesNoValue(const std::string& option) {
  return "l'option " + option + " n'accepte pas d'argument";
}
inline std::string MissingValue(const std::string& option) {
  return "l'option " + option + " attend une valeur";
}
inline std::string BadColour(const std::string& option, const std::string& value) {
  // The bounds are literal here: 16777215 is 0xFFFFFF, the largest value 0x00BBGGRR can hold, and
  // -1 stands apart as the colour outside the image. The quotes keep an empty or blank value
  // visible.
  return "couleur incorrecte pour " + option + " : '" + value +
         "' (attendu un entier de 0 à 16777215, ou -1)";
}
inline std::string BadPosition(const std::string& option, const std::string& value) {
  return "position incorrecte pour " + option + " : '" + value + "' (attendu X,Y)";
}
// Shared by the two thread messages so that both state the range alike. Both ends count as
// allowed: 1 and 256 give "attendu un entier de 1 à 256".
inline std::string IntegerRange(int fewest, int most) {
  return "attendu un entier de " + std::to_string(fewest) + " à " + std::to_string(most);
}
inline std::string BadThreads(const std::string& option, const std::string& value, int fewest,
                              int most) {
  return "nombre incorrect pour " + option + " : '" + value + "' (" + IntegerRange(fewest, most) +
         ")";
}
// Differs from BadThreads in its opening words, so that the user can tell a number beyond the
// range from a value that is no proper number.
inline std::string ThreadsOutOfRange(const std::string& option, const std::string& value,
                                     int fewest, int most) {
  return "nombre hors limites pour " + option + " : '" + value + "' (" +
         IntegerRange(fewest, most) + ")";
}
inline constexpr const char* kRtfBothForms =
    "les options --rtf et --rtf-embedded s'excluent l'une l'autre";
inline std::string CornerGivenTwice(const std::string& cornerName) {
  return "le coin " + cornerName + " est donné deux fois";
}
inline constexpr const char* kNoSample = "fichier exemple manquant";
inline constexpr const char* kSeveralSamples = "un seul fichier exemple est attendu";

// The edges that no corner given lies on, joined by MissingCorners.
inline constexpr const char* kNoLeftCorner = "un coin à gauche (--hg ou --bg)";
// A corner lies on two edges, so one option can settle two of these four phrases: --hg serves left
// and top, and adding --bd serves right and bottom, after which none is left to report.
inline constexpr const char* kNoRightCorner = "un coin à droite (--hd ou --bd)";
inline constexpr const char* kNoTopCorner = "un coin en haut (--hg ou --hd)";
inline constexpr const char* kNoBottomCorner = "un coin en bas (--bg ou --bd)";
// Only the opening words are added: the phrases must arrive already joined, separators included,
// and the sentence needs at least one.
inline std::string MissingCorners(const std::string& edges) {
  return "il manque " + edges;
}

// A corner's position that lies outside the sample.
inline std::string PointOutsideSample(const std::string& option, long long x, long long y,
                                      long long width, long long height) {
  // The position 800,10 given to --hg with a sample of 640 x 480 reads "le point 800,10 de --hg
  // est hors de l'exemple (640 x 480)".
  return "le point " + std::to_string(x) + "," + std::to_string(y) + " de " + option +
         " est hors de l'exemple (" + std::to_string(width) + " x " + std::to_string(height) + ")";
}

// No picture of the series exists.
inline std::string NoPicture(const std::string& readPattern, const std::string& folder) {
  return "Aucune image " + readPattern + " dans " + folder;
}

// What a failure to write pivex-batch's output is about.
inline constexpr const char* kStandardOutput = "sortie standard";

// A failure, after the name of the file it concerns.
inline std::string NamedFailure(const std::string& name, const std::string& message) {
  return name + " : " + message;
}

// One processed picture: the file read, its crop rectangle (left and top
// included, right and bottom excluded), and the two files written; in a dry
// run, the rectangle alone. An empty crop (a width or height of 0 or less)
// says so, and that its files are empty.
inline std::string RectangleLine(const std::string& picture, long long left, long long top,
                                 long long right, long long bottom, bool empty) {
  // With right and bottom excluded, plain differences give the size: (10, 20) - (110, 70) prints
  // 100 x 50. Nothing is clamped, so left 50 and right 40 print a width of -10. The "(vide)" mark
  // follows the flag alone, which the caller must set to agree with the numbers.
  return picture + " : rectangle (" + std::to_string(left) + ", " + std::to_string(top) + ") - (" +
         std::to_string(right) + ", " + std::to_string(bottom) + "), " +
         std::to_string(right - left) + " x " + std::to_string(bottom - top) +
         (empty ? " (vide)" : "");
}
inline std::string StepLine(const std::string& rectangleLine, const std::string& bmpPath,
                            const std::string& jpgPath, bool empty) {
  // The first argument is the finished text of RectangleLine, so the same flag belongs in both
  // calls: an empty crop then shows "(vide)" after its size and "(vides)" after the two paths.
  return rectangleLine + " -> " + bmpPath + " " + jpgPath + (empty ? " (vides)" : "");
}

}  // namespace pivex::cli::messages

#pragma once

#include <string>

// Every French text that the program shows in a box, on standard error or in
// a message: one place, quoted exactly, leading and trailing blanks included.
namespace pivex::messages {

inline constexpr const char* kApplicationTitle = "Vignolet d'Image";

// Loading a picture.
inline constexpr const char* kInvalidBitmap = "Image bitmap incorrecte";
inline constexpr const char* kStreamReadError = "Erreur de lecture du flux";
inline std::string CannotOpenFile(const std::string& path) {
  return "Impossible d'ouvrir le fichier " + path;
}

// Writing files.
inline std::string CannotCreateFile(const std::string& path) {
  return "Impossible de créer le fichier " + path;
}
inline constexpr const char* kStreamWriteError = "Erreur d'écriture dans le flux";
inline std::string JpegError(int messageCode) {
  return "Erreur JPEG #" + std::to_string(messageCode);
}
inline constexpr const char* kSystemResources = "Ressources système insuffisantes";

// Work stopped by a signal (SIGINT, SIGTERM, SIGHUP), and the BMP file of a
// picture left without its JPEG file when it came.
inline std::string Interrupted(const std::string& signalName) {
  return "Interrompu par " + signalName;
}
inline std::string InterruptedAfterBmp(const std::string& signalName, const std::string& bmpPath,
                                       const std::string& jpgPath) {
  return Interrupted(signalName) + " : le fichier " + bmpPath + " est écrit, mais pas " + jpgPath;
}

// Memory ran out during a command of the window.
inline constexpr const char* kOutOfMemory = "Mémoire insuffisante";

// Reading a corner field as a number.
inline std::string NotAnInteger(const std::string& text) {
  return "'" + text + "' n'est pas une valeur entière correcte";
}

// The picture document.
inline constexpr const char* kNoFileCreated = " Pas de fichier Créer ";
inline constexpr const char* kNoCroppedFileFound = " Pas de fichier fichiers Détourés trouvés ";
inline std::string DocumentCreated(const std::string& documentPath) {
  return "le fichier créé : " + documentPath;
}

// The about window's mail link.
inline constexpr const char* kWarningCaption = "Avertissement";
inline constexpr const char* kWarningButton = "&Oui";
inline constexpr const char* kNoMailProgram =
    "Le courier électronique par défaut\r\rn'est pas installé correctement";

// pivex-batch, the series run from a shell.
inline constexpr const char* kBatchSynopsis =
    "Usage : pivex-batch [--quiet] [--rtf] [--hg X,Y | --hg-colour C] [--hd X,Y | --hd-colour C]\n"
    "                    [--bg X,Y | --bg-colour C] [--bd X,Y | --bd-colour C] EXEMPLE.bmp\n";
inline constexpr const char* kBatchHelp =
    "Détoure la série de copies d'écran NOM01.bmp à NOM99.bmp du dossier de EXEMPLE.bmp,\n"
    "NOM étant le début du nom de l'exemple jusqu'à son premier chiffre, mis en capitales.\n"
    "Chaque image est découpée entre les quatre coins trouvés et écrite en RgNOMnn.bmp et\n"
    "RgNOMnn.jpg dans le même dossier ; une ligne par image détourée sur la sortie standard.\n"
    "\n"
    "  --hg X,Y        le coin haut gauche a la couleur du pixel X,Y de l'exemple\n"
    "  --hg-colour C   le coin haut gauche a la couleur C, donnée en texte de couleur\n"
    "                  (la valeur 0x00BBGGRR en décimal, 255 pour le rouge pur)\n"
    "  --hd, --hd-colour   de même pour le coin haut droit\n"
    "  --bg, --bg-colour   de même pour le coin bas gauche\n"
    "  --bd, --bd-colour   de même pour le coin bas droit\n"
    "  --rtf           écrit ensuite le document Pivex.rtf des images détourées\n"
    "  --quiet         sans barre de progression\n"
    "  --help          affiche cette aide\n"
    "  --version       affiche la version\n"
    "\n"
    "Un coin non donné ne se trouve dans aucune image.\n"
    "Codes de sortie : 0 réussite, 1 échec (message sur la sortie d'erreur), 2 usage incorrect.\n";
inline constexpr const char* kBatchMoreHelp = "Aide : pivex-batch --help\n";
inline std::string UnknownOption(const std::string& option) {
  return "option inconnue : " + option;
}
inline std::string MissingValue(const std::string& option) {
  return "l'option " + option + " attend une valeur";
}
inline std::string BadPosition(const std::string& option, const std::string& value) {
  return "position incorrecte pour " + option + " : '" + value + "' (attendu X,Y)";
}
inline std::string CornerGivenTwice(const std::string& cornerName) {
  return "le coin " + cornerName + " est donné deux fois";
}
inline constexpr const char* kNoSample = "fichier exemple manquant";
inline constexpr const char* kSeveralSamples = "un seul fichier exemple est attendu";

// One processed picture: the file read, its crop rectangle (left and top
// included, right and bottom excluded), the two files written.
inline std::string BatchStepLine(const std::string& picture, long long left, long long top,
                                 long long right, long long bottom, const std::string& bmpPath,
                                 const std::string& jpgPath) {
  return picture + " : rectangle (" + std::to_string(left) + ", " + std::to_string(top) + ") - (" +
         std::to_string(right) + ", " + std::to_string(bottom) + "), " +
         std::to_string(right - left) + " x " + std::to_string(bottom - top) + " -> " + bmpPath +
         " " + jpgPath;
}

}  // namespace pivex::messages

#pragma once

#include <string>

// Every French text that the program shows in a box, on standard error or in
// a message: one place, quoted exactly, leading and trailing blanks included.
namespace pivex::messages {

inline constexpr const char* kApplicationTitle = "Vignolet d'Image";

// The window started where no display can be opened.
inline constexpr const char* kNoDisplay =
    "pivex : impossible d'ouvrir un affichage graphique (ni DISPLAY ni WAYLAND_DISPLAY ne mène "
    "à un écran). Sans affichage, la commande pivex-batch détoure une série : voir man "
    "pivex-batch.";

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

// A crop that the corners found give a negative width, or a negative height
// with a positive width: the picture's file name, the corners not found in it
// (their names, each followed by its colour or all by the one they share) or,
// when every corner with a colour was found, the corners without one, then
// the size.
inline std::string CornersNotFound(int count, const std::string& corners) {
  return (count == 1 ? "Coin non trouvé : " : "Coins non trouvés : ") + corners;
}
inline std::string CornersWithoutColour(int count, const std::string& corners) {
  return (count == 1 ? "Coin sans couleur : " : "Coins sans couleur : ") + corners;
}
inline std::string WithColour(const std::string& corners, const std::string& colourText) {
  return corners + " (couleur " + colourText + ")";
}
inline std::string NegativeWidth(long long width) {
  return "Largeur négative : " + std::to_string(width);
}
inline std::string NegativeHeight(long long height) {
  return "Hauteur négative : " + std::to_string(height);
}
inline std::string CropWithoutFiles(const std::string& pictureName, const std::string& corners,
                                    const std::string& size) {
  return pictureName + " : " + (corners.empty() ? size : corners + ". " + size);
}

// Work stopped by a signal (SIGINT, SIGTERM, SIGHUP), and the BMP file of a
// picture left without its JPEG file when it came.
inline std::string Interrupted(const std::string& signalName) {
  return "Interrompu par " + signalName;
}
inline std::string InterruptedAfterBmp(const std::string& signalName, const std::string& bmpPath,
                                       const std::string& jpgPath) {
  return Interrupted(signalName) + " : le fichier " + bmpPath + " est écrit, mais pas " + jpgPath;
}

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

}  // namespace pivex::messages

#pragma once

#include <string>

#include "engine/files/FileWrite.h"

namespace pivex::report {

// How the document holds the cropped JPEG pictures.
enum class DocumentPictures {
  // Import fields only: a word processor that runs them brings each picture
  // in from beside the document.
  kImported,
  // Each picture's bytes in its paragraph, in place of the field, fitted to
  // the page, for the word processors that do not run import fields. A file
  // that holds no picture (an empty crop) keeps its field.
  kEmbedded,
};

// The highest series number, 1 to 99, whose cropped JPEG (numbered name of
// the write pattern with ".jpg") exists in the work directory; 0 when none
// does. Every number is tested; currentFilePath holds each name built.
int FindLastCroppedNumber(const std::string& workDirectory, const std::string& writePattern,
                          std::string& currentFilePath);

// Hands the document's bytes (Windows-1252, CR LF after every line) for the
// last found number `last` (1 to 99) to `sink` as they are made, testing
// afresh whether each JPEG exists. Embedded pictures are read from their
// files as they are written: a JPEG that exists but cannot be opened fails
// with "Impossible d'ouvrir le fichier %s" (its path), one that cannot be
// read with "Erreur de lecture du flux".
void WriteDocument(const engine::ByteSink& sink, const std::string& workDirectory,
                   const std::string& writePattern, int last, std::string& currentFilePath,
                   DocumentPictures pictures);

// The same document whole, for a small one.
std::string BuildDocument(const std::string& workDirectory, const std::string& writePattern,
                          int last, std::string& currentFilePath,
                          DocumentPictures pictures = DocumentPictures::kImported);

// The "Création fichier RTF" command without its box ("Création fichier RTF
// avec images" with kEmbedded): returns the message to
// show (" Pas de fichier Créer " when no sample is selected, " Pas de fichier
// fichiers Détourés trouvés " when no cropped JPEG exists, else
// "le fichier créé : " and the document path). Writes "Pivex.rtf" in the work
// directory through a temporary file, streamed; fails with "Impossible de
// créer le fichier %s" when it cannot be written, or with the failure of an
// embedded picture's file (see WriteDocument). The old document stays whole.
std::string CreateRtfDocument(bool sampleSelected, const std::string& workDirectory,
                              const std::string& writePattern, std::string& currentFilePath,
                              DocumentPictures pictures = DocumentPictures::kImported);

}  // namespace pivex::report

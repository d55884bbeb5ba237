#pragma once

#include <string>

namespace pivex::report {

// The highest series number, 1 to 99, whose cropped JPEG (numbered name of
// the write pattern with ".jpg") exists in the work directory; 0 when none
// does. Every number is tested; currentFilePath holds each name built.
int FindLastCroppedNumber(const std::string& workDirectory, const std::string& writePattern,
                          std::string& currentFilePath);

// The document's bytes (Windows-1252, CR LF after every line) for the last
// found number `last` (1 to 99), testing afresh whether each JPEG exists.
std::string BuildDocument(const std::string& workDirectory, const std::string& writePattern,
                          int last, std::string& currentFilePath);

// The "Création fichier RTF" command without its box: returns the message to
// show (" Pas de fichier Créer " when no sample is selected, " Pas de fichier
// fichiers Détourés trouvés " when no cropped JPEG exists, else
// "le fichier créé : " and the document path). Writes "Pivex.rtf" in the work
// directory through a temporary file; fails with "Impossible de créer le
// fichier %s" when it cannot be written.
std::string CreateRtfDocument(bool sampleSelected, const std::string& workDirectory,
                              const std::string& writePattern, std::string& currentFilePath);

}  // namespace pivex::report

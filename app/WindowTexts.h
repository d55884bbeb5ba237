#pragma once

// The texts of the main window that a screen reader speaks for controls whose
// own text does not say what they are: read-only fields that show a number
// or a pattern, and the picture.
namespace pivex::app::texts {

// "X haut gauche", "Couleur bas droit": what a corner field holds, then the
// corner, in the words of the corner commands.
inline constexpr const char* kCornerX = "X";
inline constexpr const char* kCornerY = "Y";
inline constexpr const char* kCornerColour = "Couleur";
inline constexpr const char* kCornerNames[4] = {"haut gauche", "haut droit", "bas gauche",
                                                "bas droit"};

// The read and write patterns, after their labels "En lecture" and
// "En lEcriture".
inline constexpr const char* kReadPattern = "Lecture";
inline constexpr const char* kWritePattern = "Écriture";

// The picture being worked on.
inline constexpr const char* kPicture = "Copie d'écran";

// The file dialog's entry for both kinds of sample.
inline constexpr const char* kImagesFilter = "Images";

}  // namespace pivex::app::texts

#pragma once

#include <QStringList>

// The about window's French texts, and what the main window's command
// "A propos .." hands to the about component.
namespace pivex::about {

// The warning box of the mail link.
inline constexpr const char* kWarningCaption = "Avertissement";
inline constexpr const char* kWarningButton = "&Oui";
inline constexpr const char* kNoMailProgram =
    "Le courier électronique par défaut\r\rn'est pas installé correctement";

// The window's fixed texts.
inline constexpr const char* kVersionLead = "Programme vers. ";

inline constexpr const char* kAboutCaption = "A propos du vignolet d'image";
inline constexpr const char* kAboutVersion = "1.08";

// The fifteen history lines that every "A propos .." appends to the
// component's lines, leading spaces included.
QStringList AboutHistoryBlock();

}  // namespace pivex::about

#pragma once

#include <QStringList>

// What the main window's command "A propos .." hands to the about component.
namespace pivex::about {

inline constexpr const char* kAboutCaption = "A propos du vignolet d'image";
inline constexpr const char* kAboutVersion = "1.08";

// The fifteen history lines that every "A propos .." appends to the
// component's lines, leading spaces included.
QStringList AboutHistoryBlock();

}  // namespace pivex::about

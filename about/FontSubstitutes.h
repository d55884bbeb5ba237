#pragma once

// The windows ask for their fonts by the names they were drawn with ("MS Sans
// Serif", "Century Schoolbook", "Arial", "Times New Roman"). Debian has none
// of them; this maps each name to its metric look-alikes from the Liberation
// and URW fonts. Call once at start, before any window is built.
namespace pivex::about {

void InstallFontSubstitutes();

}  // namespace pivex::about

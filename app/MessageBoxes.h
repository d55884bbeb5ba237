#pragma once

#include <string>

class QString;
class QWidget;

namespace pivex::app {

// The failure box: the application title as caption, the stop icon, one "OK"
// button, and the message with the full stop the box adds.
void ShowFailureBox(QWidget* parent, const std::string& message);

// The plain message box: the application title as caption, no icon, one
// "OK" button, the message as it stands; centred on the screen.
void ShowPlainBox(QWidget* parent, const std::string& message);

// The least width of a box whose frame shows `title` whole: the title in a
// bold form of the box's font, and the frame's icon and buttons.
int MinimumWidthForTitle(const QWidget& box, const QString& title);

}  // namespace pivex::app

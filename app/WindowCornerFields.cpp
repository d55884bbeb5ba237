/*
 * Gives the engine the corner texts straight from the window's line edits, converting between
 * QString and UTF-8 on each call, so no second copy can go stale.
 */
#include "app/WindowCornerFields.h"

#include <QLineEdit>
#include <QString>

namespace pivex::app {

namespace {

std::string TextOf(const QLineEdit* field) {
  return field->text().toStdString();
}

// A field given its own text again is left alone: nothing to repaint.
void SetTextOf(QLineEdit* field, const std::string& text) {
  const QString newText = QString::fromStdString(text);
  // Setting equal text would also move the cursor and clear the undo history.
  if (field->text() != newText) field->setText(newText);
}

}  // namespace

// The corner's value indexes the groups unchecked, so it must be 0 to 3, with its field pointers
// set.
std::string WindowCornerFields::X(engine::Corner corner) const {
  return TextOf(group(corner).x);
}
std::string WindowCornerFields::Y(engine::Corner corner) const {
  return TextOf(group(corner).y);
}
std::string WindowCornerFields::P(engine::Corner corner) const {
  return TextOf(group(corner).p);
}

void WindowCornerFields::SetX(engine::Corner corner, const std::string& text) {
  SetTextOf(group(corner).x, text);
}

void WindowCornerFields::SetY(engine::Corner corner, const std::string& text) {
  SetTextOf(group(corner).y, text);
}

}  // namespace pivex::app

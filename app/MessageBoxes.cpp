#include "app/MessageBoxes.h"

#include <QMessageBox>
#include <QString>

#include "engine/Failure.h"
#include "engine/Messages.h"

namespace pivex::app {

namespace {

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const std::string& text) {
  QMessageBox box(icon, QString::fromUtf8(messages::kApplicationTitle),
                  QString::fromStdString(text), QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

void ShowFailureBox(QWidget* parent, const std::string& message) {
  ShowBox(parent, QMessageBox::Critical, engine::WithFullStop(message));
}

void ShowPlainBox(QWidget* parent, const std::string& message) {
  ShowBox(parent, QMessageBox::NoIcon, message);
}

}  // namespace pivex::app

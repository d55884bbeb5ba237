#include "app/MessageBoxes.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QRect>
#include <QScreen>
#include <QShowEvent>
#include <QString>
#include <QWidget>

#include "engine/Failure.h"
#include "engine/Messages.h"

namespace pivex::app {

namespace {

// A message box with the application title as caption and one "OK" button;
// `centredOnScreen` puts it in the middle of the screen instead of over its
// parent.
class TitledBox : public QMessageBox {
 public:
  TitledBox(QMessageBox::Icon icon, const std::string& text, QWidget* parent, bool centredOnScreen)
      : QMessageBox(icon, QString::fromUtf8(messages::kApplicationTitle),
                    QString::fromStdString(text), QMessageBox::Ok, parent),
        centredOnScreen_(centredOnScreen) {
    setTextFormat(Qt::PlainText);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);  // sizes the box and places it over its parent
    if (!centredOnScreen_ || event->spontaneous()) return;
    const QScreen* shown = parentWidget() != nullptr ? parentWidget()->screen() : screen();
    if (shown == nullptr) shown = QGuiApplication::primaryScreen();
    if (shown == nullptr) return;
    QRect placed(QPoint(0, 0), frameGeometry().size());
    placed.moveCenter(shown->availableGeometry().center());
    move(placed.topLeft());
  }

 private:
  bool centredOnScreen_;
};

}  // namespace

void ShowFailureBox(QWidget* parent, const std::string& message) {
  TitledBox box(QMessageBox::Critical, engine::WithFullStop(message), parent, false);
  box.exec();
}

void ShowPlainBox(QWidget* parent, const std::string& message) {
  TitledBox box(QMessageBox::NoIcon, message, parent, true);
  box.exec();
}

}  // namespace pivex::app

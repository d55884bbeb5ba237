#include "app/MessageBoxes.h"

#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRect>
#include <QScreen>
#include <QShowEvent>
#include <QSpacerItem>
#include <QString>
#include <QStyle>
#include <QWidget>
#include <algorithm>

#include "engine/base/Failure.h"
#include "engine/base/Messages.h"

namespace pivex::app {

namespace {

// The frame's parts beside a title: the window's icon and three buttons, each
// about a title bar's height, and its margins.
constexpr int kTitleBarParts = 4;
constexpr int kSmallestTitleBar = 20;
constexpr int kTitleMargins = 16;

}  // namespace

int MinimumWidthForTitle(const QWidget& box, const QString& title) {
  QFont titleFont = box.font();
  titleFont.setBold(true);
  const int titleBar =
      std::max(box.style()->pixelMetric(QStyle::PM_TitleBarHeight), kSmallestTitleBar);
  return QFontMetrics(titleFont).horizontalAdvance(title) + kTitleBarParts * titleBar +
         kTitleMargins;
}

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
    KeepRoomForTheTitle();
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
  // A window manager cuts a title that its frame cannot hold: the box is at
  // least as wide as the title in a bold title font, with room for the
  // frame's icon and three buttons. QMessageBox sizes itself from its
  // layout's minimum, so the room is a spacer across the layout.
  void KeepRoomForTheTitle() {
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (grid == nullptr) return;
    grid->addItem(new QSpacerItem(MinimumWidthForTitle(*this, windowTitle()), 0,
                                  QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }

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

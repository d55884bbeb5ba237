#pragma once

#include <QDialog>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

#include <chrono>
#include <vector>

#include "about/ScrollGeometry.h"

class QEvent;
class QLabel;
class QObject;
class QTextEdit;
class QTimer;
class QPushButton;

namespace pivex::about {

class TBevelPanel;
class TPaintBox;

// The about window: the author's names, the version, a mail link to the
// author and a word asking for feedback; "Historique" scrolls the history
// lines (HistoryLines) over the whole window. Built by TPropos::Execute or
// TPropos::Show, shown modally and destroyed when closed.
class TApropos : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 321;
  static constexpr int kClientHeight = 184;

  explicit TApropos(QWidget* parent = nullptr);
  ~TApropos() override;

  // The controls, in creation order.
  QLabel* nom = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Version = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Image2 = nullptr;
  QLabel* Label2 = nullptr;
  QTextEdit* Memo1 = nullptr;
  QPushButton* Button1 = nullptr;
  TBevelPanel* Panel1 = nullptr;
  TPaintBox* PaintBox1 = nullptr;

  // "Historique": the history scroller. By default it runs to its end
  // before it returns, letting pending events run once per step. Once
  // ScrollOnTimers is set, the same frames follow one another from timers
  // and the call returns at once, so that work the caller has under way
  // (a series run) goes on during the scroll.
  void Button1Click();

  // Chooses the timer-driven scroller, for a window shown without waiting
  // for it to close.
  void ScrollOnTimers(bool onTimers);

  // Whether a history scroll is under way.
  bool Scrolling() const { return scrollDepth_ > 0; }

  // The mail link: asks the desktop to open a new message to the author,
  // with the start of the window's caption as subject; a warning box tells
  // when no mail program took it.
  void Label3Click();

  // The window shows the hand pointer while the pointer is over the link.
  void Label3MouseEnter();
  void Label3MouseLeave();

  // The scroller's pauses: 55 ms after each step and 2000 ms at the end.
  // Tests shorten them; the program never changes them.
  static void SetScrollPauses(std::chrono::milliseconds step, std::chrono::milliseconds final);
  static std::chrono::milliseconds StepPause();
  static std::chrono::milliseconds FinalPause();

  // A close request while the history scrolls waits for the scroll to end.
  void reject() override;

  // The window's fixed width on `platform` for `caption` drawn in
  // `titleFont`: the designed width, wider on Wayland where Qt's own
  // decoration would cut the caption.
  static int WidthFor(const QString& platform, const QString& caption, const QFont& titleFont);
  // The font Qt's decoration on Wayland writes the caption in.
  static QFont DecorationFont();

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // One history scroll: what it draws and how far it has gone.
  struct Scroll {
    QStringList lines;
    QImage bitmap;
    QFont font;
    ScrollGeometry geometry;
    int offset = 0;
    bool finishing = false;  // every step drawn, the final pause under way
  };

  void ShowNoMailProgramWarning();

  // The panel shown over the window and a scroll ready to draw its first step.
  Scroll BeginScroll();
  // One step: the lines drawn in blue at the next offset, then copied.
  void DrawStep(Scroll& scroll);
  // The same lines erased in white (except on the last step), then copied.
  void EraseStep(Scroll& scroll);
  // The panel hidden; a close asked for during the scroll takes effect once
  // no scroll is under way.
  void EndScroll();

  // The timer-driven scroller: the innermost scroll is the last one, and it
  // runs to its end before the one it interrupted goes on, as the blocking
  // form does when the button is pressed again during a scroll.
  void StartTimedScroll();
  void NextTimedStep(Scroll& scroll);
  void AdvanceTimedScroll();

  bool onTimers_ = false;
  std::vector<Scroll> timedScrolls_;
  QTimer* scrollTimer_ = nullptr;
  int scrollDepth_ = 0;
  bool closePending_ = false;
};

// The about window while TPropos::Execute shows it, null otherwise.
extern TApropos* Apropos;

}  // namespace pivex::about

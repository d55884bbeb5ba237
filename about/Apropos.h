#pragma once

#include <QDialog>

#include <chrono>

class QEvent;
class QLabel;
class QObject;
class QTextEdit;
class QPushButton;

namespace pivex::about {

class TBevelPanel;
class TPaintBox;

// The about window: the author's names, the version, a mail link to the
// author and a word asking for feedback; "Historique" scrolls the history
// lines (HistoryLines) over the whole window. Built by TPropos::Execute,
// shown modally and destroyed when closed.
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

  // "Historique": the history scroller. Runs to its end before it returns,
  // letting pending events run once per step.
  void Button1Click();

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

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowNoMailProgramWarning();

  int scrollDepth_ = 0;
  bool closePending_ = false;
};

// The about window while TPropos::Execute shows it, null otherwise.
extern TApropos* Apropos;

}  // namespace pivex::about

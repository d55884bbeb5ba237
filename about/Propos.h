#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace pivex::about {

class TApropos;

// The history lines that the about window's scroller shows: created by the
// about component's constructor, destroyed by its destructor, refilled by
// each Execute. Null while no component exists.
extern QStringList* HistoryLines;

// The about component: holds what the about window shows and shows that
// window modally on demand. Owned by the main window.
class TPropos : public QObject {
  Q_OBJECT

 public:
  explicit TPropos(QObject* owner = nullptr);
  ~TPropos() override;

  QString PVersion;    // shown after "Programme vers. "
  QString PCaption;    // the window's caption and line 0 of the history
  QStringList Lignes;  // the history; starts with three empty lines

  // Shows the about window modally until the user closes it, then destroys
  // it. Always true.
  bool Execute();

  // Shows the same window, modal to the application, and returns at once;
  // the window destroys itself when the user closes it. For a caller that
  // has work of its own going on, such as a series run that lets events run
  // between its pictures: that work goes on while the window is open, and
  // while its history scrolls.
  void Show();

 private:
  // The window made and filled, known as Apropos until it is destroyed.
  TApropos* MakeWindow();

  std::unique_ptr<QStringList> historyLines_;
};

}  // namespace pivex::about

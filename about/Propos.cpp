#include "about/Propos.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QWidget>

#include "about/AboutTexts.h"
#include "about/Apropos.h"

namespace pivex::about {

QStringList* HistoryLines = nullptr;

TPropos::TPropos(QObject* owner) : QObject(owner), historyLines_(std::make_unique<QStringList>()) {
  HistoryLines = historyLines_.get();
  Lignes = QStringList{QString(), QString(), QString()};
}

TPropos::~TPropos() {
  Lignes.clear();
  if (HistoryLines == historyLines_.get()) HistoryLines = nullptr;
  historyLines_.reset();
}

TApropos* TPropos::MakeWindow() {
  auto* window = new TApropos(QApplication::activeWindow());
  Apropos = window;
  QObject::connect(window, &QObject::destroyed, [window] {
    if (Apropos == window) Apropos = nullptr;
  });

  // The application title is the application's name, which the program sets.
  window->setWindowTitle(PCaption.isEmpty() ? QCoreApplication::applicationName() : PCaption);
  window->Version->setText(QString::fromUtf8(kVersionLead) + PVersion);
  // Lignes always has a first line to replace; should it ever be empty, the
  // caption becomes that first line rather than writing past the end.
  if (Lignes.isEmpty()) {
    Lignes.append(PCaption);
  } else {
    Lignes[0] = PCaption;
  }
  *historyLines_ = Lignes;
  HistoryLines = historyLines_.get();
  return window;
}

bool TPropos::Execute() {
  // The window is destroyed and forgotten however this ends; should its
  // parent go first, the guarded pointer knows it.
  QPointer<TApropos> window = MakeWindow();
  const auto destroyWindow = qScopeGuard([&window] {
    delete window.data();
    Apropos = nullptr;
  });
  window->exec();
  return true;
}

void TPropos::Show() {
  TApropos* window = MakeWindow();
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowModality(Qt::ApplicationModal);
  // The caller's work goes on during a history scroll too.
  window->ScrollOnTimers(true);
  window->show();
}

}  // namespace pivex::about

#include "about/Propos.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QWidget>

#include "about/Apropos.h"
#include "engine/Messages.h"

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

bool TPropos::Execute() {
  // The window is destroyed and forgotten however this ends; should its
  // parent go first, the guarded pointer knows it.
  QPointer<TApropos> window = new TApropos(QApplication::activeWindow());
  Apropos = window.data();
  const auto destroyWindow = qScopeGuard([&window] {
    delete window.data();
    Apropos = nullptr;
  });

  window->setWindowTitle(PCaption.isEmpty() ? QString::fromUtf8(messages::kApplicationTitle)
                                            : PCaption);
  window->Version->setText(QStringLiteral("Programme vers. ") + PVersion);
  // Lignes always has a first line to replace; should it ever be empty, the
  // caption becomes that first line rather than writing past the end.
  if (Lignes.isEmpty()) {
    Lignes.append(PCaption);
  } else {
    Lignes[0] = PCaption;
  }
  *historyLines_ = Lignes;
  HistoryLines = historyLines_.get();

  window->exec();
  return true;
}

}  // namespace pivex::about

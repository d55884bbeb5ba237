#include "about/Apropos.h"

#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "about/AboutPicture.h"
#include "about/AboutTexts.h"
#include "about/AuthorSettings.h"
#include "about/BevelPanel.h"
#include "about/MailLink.h"
#include "about/PaintBox.h"
#include "about/Propos.h"
#include "about/ScrollGeometry.h"

namespace pivex::about {

TApropos* Apropos = nullptr;

namespace {

using std::chrono::milliseconds;

milliseconds gStepPause{55};
milliseconds gFinalPause{2000};

const QColor kRed(255, 0, 0);
const QColor kLime(0, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kWhite(255, 255, 255);

// The memo's line height in pixels: the cell of its 12-pixel characters.
constexpr int kMemoLineHeight = 15;

// Character heights in pixels, without internal leading.
QFont PixelFont(const char* family, int characterHeight, bool bold = false) {
  QFont font(QString::fromLatin1(family));
  font.setPixelSize(characterHeight);
  font.setBold(bold);
  return font;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, const QRect& geometry, const QFont& font,
                  const QColor& colour, Qt::Alignment alignment) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(geometry);
  label->setFont(font);
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, colour);
  label->setPalette(colours);
  label->setTextFormat(Qt::PlainText);
  // Text hangs from the label's top. The look-alike fonts keep more room
  // above their capitals than the fonts the window was drawn with, so their
  // cell can outgrow the label: such text sits on the label's bottom instead,
  // which keeps the descenders and the link's underline in view.
  const bool tooTall = QFontMetrics(font).height() > geometry.height();
  label->setAlignment(alignment | (tooTall ? Qt::AlignBottom : Qt::AlignTop));
  return label;
}

void Pause(milliseconds duration) {
  if (duration.count() > 0) QThread::msleep(static_cast<unsigned long>(duration.count()));
}

// Draws every line at its place for this step, each on an opaque white cell.
void DrawLines(QImage& bitmap, const QFont& font, const QStringList& lines,
               const ScrollGeometry& geometry, int offset, const QColor& colour) {
  QPainter painter(&bitmap);
  painter.setFont(font);
  painter.setPen(colour);
  painter.setBackgroundMode(Qt::OpaqueMode);
  painter.setBackground(QBrush(kWhite));
  const int ascent = QFontMetrics(font, &bitmap).ascent();
  for (int i = 0; i < lines.size(); ++i) {
    const int y = LineY(geometry, i, offset);
    if (y >= bitmap.height() || y + geometry.lineHeight <= 0) continue;  // wholly outside
    painter.drawText(QPoint(1, y + ascent), lines.at(i));
  }
}

}  // namespace

TApropos::TApropos(QWidget* parent) : QDialog(parent) {
  // A dialog with a fixed border: a caption and a close box, nothing to
  // minimise, maximise or resize.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(kClientWidth, kClientHeight);
  setFont(PixelFont("MS Sans Serif", 11));
  QPalette colours = palette();
  colours.setColor(QPalette::Window, kRed);
  setPalette(colours);
  setAutoFillBackground(true);

  const QFont large = PixelFont("Century Schoolbook", 27, true);
  const QFont medium = PixelFont("Century Schoolbook", 16, true);
  nom = MakeLabel(this, QString::fromUtf8(kAuthorFamilyName), QRect(96, 8, 193, 33), large, kLime,
                  Qt::AlignLeft);
  Label1 = MakeLabel(this, QString::fromUtf8(kAuthorFirstName), QRect(96, 48, 102, 33), large,
                     kLime, Qt::AlignLeft);
  Version = MakeLabel(this, QString(), QRect(8, 88, 303, 33), large, kLime, Qt::AlignHCenter);
  QFont link = medium;
  link.setUnderline(true);
  Label3 = MakeLabel(this, QString::fromUtf8(kAuthorMailAddress), QRect(111, 128, 192, 20), link,
                     kBlue, Qt::AlignRight);
  Label3->installEventFilter(this);
  // The link is reached with Tab, after the button, and followed with Enter
  // or Space; its frame shows that it has the keyboard. A screen reader
  // names it by the label before it.
  Label3->setFocusPolicy(Qt::TabFocus);
  Label3->setFrameShadow(QFrame::Plain);
  Label3->setAccessibleName(QStringLiteral("E-mail %1").arg(QString::fromUtf8(kAuthorMailAddress)));

  Image2 = new QLabel(this);
  Image2->setGeometry(16, 8, 65, 65);
  Image2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Image2->setPixmap(QPixmap::fromImage(AboutPicture()));

  Label2 = MakeLabel(this, QStringLiteral("E-mail "), QRect(16, 128, 59, 20), medium, kLime,
                     Qt::AlignLeft);
  Label2->setBuddy(Label3);

  Memo1 = new QTextEdit(this);
  Memo1->setGeometry(8, 152, 305, 33);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setReadOnly(true);
  Memo1->setFocusPolicy(Qt::StrongFocus);
  Memo1->setAcceptRichText(false);
  Memo1->setWordWrapMode(QTextOption::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setFont(PixelFont("Century Schoolbook", 12));
  QPalette memoColours = Memo1->palette();
  memoColours.setColor(QPalette::Base, kRed);
  memoColours.setColor(QPalette::Text, kLime);
  Memo1->setPalette(memoColours);
  Memo1->document()->setDocumentMargin(0);
  Memo1->setPlainText(
      QStringLiteral("Toutes critiques afin d'améliorer ce programme \n"
                     "seront les bienvenues ainsi que les encouragements."));
  // Both lines centred, one memo line apart, so that both fit in the box.
  QTextCursor all(Memo1->document());
  all.select(QTextCursor::Document);
  QTextBlockFormat lines;
  lines.setAlignment(Qt::AlignHCenter);
  lines.setLineHeight(kMemoLineHeight, QTextBlockFormat::FixedHeight);
  all.mergeBlockFormat(lines);

  Button1 = new QPushButton(QStringLiteral("Historique"), this);
  Button1->setGeometry(224, 56, 75, 25);
  Button1->setAutoDefault(false);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

  Panel1 = new TBevelPanel(this);
  Panel1->setGeometry(0, 0, 89, 65);
  Panel1->hide();
  PaintBox1 = new TPaintBox(Panel1);
  PaintBox1->setGeometry(Panel1->contentsRect());

  setTabOrder(Memo1, Button1);
  setTabOrder(Button1, Label3);
  Memo1->setFocus();

  // Centred on the screen (the parent's, when there is one).
  const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    QRect placed(QPoint(0, 0), size());
    placed.moveCenter(screen->availableGeometry().center());
    move(placed.topLeft());
  }
}

TApropos::~TApropos() = default;

void TApropos::SetScrollPauses(milliseconds step, milliseconds final) {
  gStepPause = step;
  gFinalPause = final;
}

milliseconds TApropos::StepPause() {
  return gStepPause;
}
milliseconds TApropos::FinalPause() {
  return gFinalPause;
}

TApropos::Scroll TApropos::BeginScroll() {
  Panel1->setGeometry(rect());
  PaintBox1->setGeometry(Panel1->contentsRect());
  Panel1->raise();
  Panel1->show();

  Scroll scroll;
  // The lines are read once: nothing that runs between two steps can change
  // or free what is being drawn.
  scroll.lines = HistoryLines != nullptr ? *HistoryLines : QStringList();
  scroll.bitmap = QImage(PaintBox1->size(), QImage::Format_RGB32);
  scroll.bitmap.fill(kWhite);
  scroll.font = QFont(QStringLiteral("Arial"));
  scroll.font.setPointSize(10);
  // Without smoothing, redrawing a line in white leaves no trace of it.
  scroll.font.setStyleStrategy(QFont::NoAntialias);
  // The line height is the height of the cell that an opaque "Q" fills:
  // ascent plus descent, without the font's external leading.
  const int lineHeight = QFontMetrics(scroll.font, &scroll.bitmap).height();
  scroll.geometry =
      ComputeScrollGeometry(static_cast<int>(scroll.lines.size()), lineHeight, PaintBox1->height());
  return scroll;
}

void TApropos::DrawStep(Scroll& scroll) {
  ++scroll.offset;
  DrawLines(scroll.bitmap, scroll.font, scroll.lines, scroll.geometry, scroll.offset, kBlue);
  PaintBox1->CopyFrom(scroll.bitmap);
}

void TApropos::EraseStep(Scroll& scroll) {
  if (scroll.offset != scroll.geometry.travel) {
    DrawLines(scroll.bitmap, scroll.font, scroll.lines, scroll.geometry, scroll.offset, kWhite);
  }
  PaintBox1->CopyFrom(scroll.bitmap);
}

void TApropos::EndScroll() {
  Panel1->hide();
  if (--scrollDepth_ == 0 && closePending_) {
    closePending_ = false;
    reject();
  }
}

void TApropos::ScrollOnTimers(bool onTimers) {
  onTimers_ = onTimers;
}

void TApropos::Button1Click() {
  if (onTimers_) {
    StartTimedScroll();
    return;
  }
  ++scrollDepth_;
  Scroll scroll = BeginScroll();
  while (scroll.offset < scroll.geometry.travel) {
    DrawStep(scroll);
    Pause(gStepPause);
    QCoreApplication::processEvents();
    EraseStep(scroll);
  }
  Pause(gFinalPause);
  EndScroll();
}

void TApropos::StartTimedScroll() {
  if (scrollTimer_ == nullptr) {
    scrollTimer_ = new QTimer(this);
    scrollTimer_->setSingleShot(true);
    connect(scrollTimer_, &QTimer::timeout, this, [this] { AdvanceTimedScroll(); });
  }
  ++scrollDepth_;
  timedScrolls_.push_back(BeginScroll());
  NextTimedStep(timedScrolls_.back());
}

// The next step of a timed scroll drawn and its pause begun, or, after the
// last step, the final pause.
void TApropos::NextTimedStep(Scroll& scroll) {
  if (scroll.offset < scroll.geometry.travel) {
    DrawStep(scroll);
    scrollTimer_->start(gStepPause);
  } else {
    scroll.finishing = true;
    scrollTimer_->start(gFinalPause);
  }
}

// Called when the innermost scroll's pause has elapsed.
void TApropos::AdvanceTimedScroll() {
  while (!timedScrolls_.empty()) {
    Scroll& scroll = timedScrolls_.back();
    if (!scroll.finishing) {
      EraseStep(scroll);
      NextTimedStep(scroll);
      return;
    }
    timedScrolls_.pop_back();
    // The scroll this one interrupted had already waited its pause: it goes
    // on at once. A close asked for meanwhile takes effect with the last one.
    EndScroll();
  }
}

void TApropos::reject() {
  if (scrollDepth_ > 0) {
    closePending_ = true;
    return;
  }
  QDialog::reject();
}

void TApropos::Label3Click() {
  const QUrl link = MailLink(QString::fromUtf8(kAuthorMailAddress), MailSubject(windowTitle()));
  OpenLink(link, this, [this](bool opened) {
    if (!opened) ShowNoMailProgramWarning();
  });
}

void TApropos::ShowNoMailProgramWarning() {
  // Shown over the about window without waiting for an answer: the window
  // goes on as before, and the box goes with it.
  auto* box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(kWarningCaption),
                              QString::fromUtf8(kNoMailProgram), QMessageBox::NoButton, this);
  box->addButton(QString::fromUtf8(kWarningButton), QMessageBox::YesRole);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void TApropos::Label3MouseEnter() {
  setCursor(Qt::PointingHandCursor);
}

void TApropos::Label3MouseLeave() {
  unsetCursor();
}

int TApropos::WidthFor(const QString& platform, const QString& caption, const QFont& titleFont) {
  // Qt's own decoration on Wayland centres the caption on the whole title
  // bar and cuts it where the buttons begin (close, maximise, minimise on the
  // right, the icon on the left): a caption is whole when the window is as
  // wide as the caption and twice the buttons' room. Elsewhere the window
  // manager's title bar is as wide as it needs.
  if (!platform.startsWith(QLatin1String("wayland"))) return kClientWidth;
  constexpr int kButtonsRoom = 3 * 22 + 3 * 5 + 8 + 8;  // buttons, gaps, margin, slack
  const int needed = QFontMetrics(titleFont).horizontalAdvance(caption) + 2 * kButtonsRoom;
  return std::max(kClientWidth, needed);
}

QFont TApropos::DecorationFont() {
  // The decoration writes the caption in the application's font at a
  // character height of 14 pixels.
  QFont font = QGuiApplication::font();
  font.setPixelSize(14);
  return font;
}

void TApropos::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowTitleChange) {
    // Fixed as designed, or wider where the caption would not fit above it
    // otherwise; the controls keep their places.
    setFixedSize(WidthFor(QGuiApplication::platformName(), windowTitle(), DecorationFont()),
                 kClientHeight);
  }
  QDialog::changeEvent(event);
}

bool TApropos::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Label3) {
    switch (event->type()) {
      case QEvent::FocusIn:
      case QEvent::FocusOut:
        Label3->setFrameShape(Label3->hasFocus() ? QFrame::Box : QFrame::NoFrame);
        break;
      case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
          Label3Click();
          return true;
        }
        break;
      }
      case QEvent::Enter:
        Label3MouseEnter();
        break;
      case QEvent::Leave:
        Label3MouseLeave();
        break;
      case QEvent::MouseButtonPress:
        // Taken here so that the release comes back to the link.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) return true;
        break;
      case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            Label3->rect().contains(mouse->position().toPoint())) {
          Label3Click();
          return true;
        }
        break;
      }
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace pivex::about

#include "app/PivexFun.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCloseEvent>
#include <QCompleter>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMargins>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/BusyCursors.h"
#include "app/BusyPointer.h"
#include "app/CommandGuard.h"
#include "app/DisabledWhileAlive.h"
#include "app/InitialFolder.h"
#include "app/MessageBoxes.h"
#include "app/PictureView.h"
#include "app/PivexDec.h"
#include "app/RunMark.h"
#include "app/WindowSeriesFront.h"
#include "engine/crop/Crop.h"
#include "engine/formats/PictureFile.h"
#include "engine/picture/PixelRead.h"
#include "engine/search/CornerSearch.h"
#include "engine/series/SeriesFolder.h"
#include "engine/series/SeriesNaming.h"
#include "engine/series/SeriesRun.h"

#include "about/AboutTexts.h"
#include "about/Propos.h"
#include "report/RtfDocument.h"

namespace pivex::app {

namespace {

constexpr int kClientWidth = 831;
constexpr int kClientHeight = 535;
constexpr int kPanelHeight = 113;
constexpr int kImageStartSide = 105;
// The window manager's frame as most draw it, until the real one is known: a
// title bar and thin borders.
constexpr QMargins kFrameGuess(4, 28, 4, 4);

QFont WindowFont(int pixelSize) {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(pixelSize);
  return font;
}

// The colour value 0x00BBGGRR as a screen colour.
QColor ScreenColour(std::int32_t colour) {
  const auto value = static_cast<std::uint32_t>(colour);
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

// A P field's background: the colour learned, under black or white text,
// whichever reads better; for a position outside the picture (no colour),
// the field's default colours.
void SetFieldColour(QLineEdit* field, std::int32_t colour) {
  if (colour == engine::kNoColour) {
    field->setPalette(QPalette());
    return;
  }
  const QColor background = ScreenColour(colour);
  const int lightness =
      (background.red() * 299 + background.green() * 587 + background.blue() * 114) / 1000;
  QPalette palette = field->palette();
  palette.setColor(QPalette::Base, background);
  palette.setColor(QPalette::Text, lightness < 128 ? Qt::white : Qt::black);
  field->setPalette(palette);
}

// The file for a path the dialog accepted: the name as given when it is a
// file, else the file of that name in another letter case (a typed name gets
// the default extension in capitals, while files are mostly named in small
// letters), else, for a name ending in the default extension (".BMP", as a
// name typed without extension does), the file of that name with another
// format's extension (".PNG") in any letter case, else the name as given,
// which the load then reports.
std::string SampleOnDisk(const std::string& accepted) {
  if (QFileInfo(QFile::decodeName(accepted.c_str())).isFile()) return accepted;
  const engine::SeriesFolder folder(engine::WorkDirectoryOf(accepted));
  if (std::optional<std::string> found = folder.Find(accepted)) return *found;
  const std::string typed = engine::UpperCase(engine::kPictureFileFormats.front().extension);
  if (accepted.size() > typed.size() && accepted.ends_with(typed)) {
    const std::string stem = accepted.substr(0, accepted.size() - typed.size());
    for (const engine::PictureFileFormat& format : engine::kPictureFileFormats.subspan(1)) {
      if (std::optional<std::string> found =
              folder.Find(stem + engine::UpperCase(format.extension)))
        return *found;
    }
  }
  return accepted;
}

// A format's entry in the dialog: its name, then its extension in any letter
// case ("Bmp (*.[Bb][Mm][Pp])").
QString DialogFilter(const engine::PictureFileFormat& format) {
  QString pattern = QStringLiteral("*.");
  for (const char* c = format.extension + 1; *c != '\0'; ++c) {
    const QChar small = QLatin1Char(*c);
    pattern += small.isLetter() ? QStringLiteral("[%1%2]").arg(small.toUpper(), small) : small;
  }
  return QStringLiteral("%1 (%2)").arg(QLatin1String(format.dialogName), pattern);
}

// A name-completion list left open by a dialog would take the next click
// anywhere to close itself.
void CloseCompletionLists(const QFileDialog& dialog) {
  for (const QCompleter* completer : dialog.findChildren<QCompleter*>()) {
    if (completer->popup() != nullptr) completer->popup()->hide();
  }
}

std::optional<QString> RunDialogModally(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.front();
}

}  // namespace

TPivexFun::TPivexFun(QWidget* parent) : QMainWindow(parent), runOpenDialog_(RunDialogModally) {
  setObjectName(QStringLiteral("PivexFun"));
  setWindowTitle(QStringLiteral("Détourage automatique d'une série de  copies d'écran"));
  setFont(WindowFont(11));
  BuildControls();
  BuildMenu();

  Propos1 = new about::TPropos(this);
  Propos1->setObjectName(QStringLiteral("Propos1"));

  fields_ = std::make_unique<WindowCornerFields>(std::array<WindowCornerFields::Group, 4>{
      WindowCornerFields::Group{XHG, YHG, PHG}, WindowCornerFields::Group{XHD, YHD, PHD},
      WindowCornerFields::Group{XBG, YBG, PBG}, WindowCornerFields::Group{XBD, YBD, PBD}});
  testButtons_ = {TestHG, TestHD, TestBG, TestBD};

  // An empty area of 105 x 105 until a picture is chosen.
  shown_.width = kImageStartSide;
  shown_.height = kImageStartSide;
  ShowImage1();

  // The client area below the menu bar is 831 x 535, the window centred.
  PlaceOnScreen(kFrameGuess);
}

void TPivexFun::PlaceOnScreen(const QMargins& frame) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize designed(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  if (screen == nullptr) {
    resize(designed);
    return;
  }
  // On a small screen, or one whose pixels are scaled up, the window is made
  // smaller to fit its frame inside the area free of panels; the picture then
  // scrolls as it does in a window made smaller by the user.
  const QRect area = screen->availableGeometry();
  resize(designed.boundedTo(area.size().shrunkBy(frame)).expandedTo(QSize(1, 1)));
  QRect outer = QRect(QPoint(0, 0), size()).marginsAdded(frame);
  outer.moveCenter(area.center());
  outer.moveTopLeft(QPoint(std::max(outer.left(), area.left()), std::max(outer.top(), area.top())));
  move(outer.topLeft());
}

TPivexFun::~TPivexFun() = default;

QLineEdit* TPivexFun::MakeField(QWidget* parent, const char* name, int left, int top) {
  auto* field = new QLineEdit(QString::fromUtf8(name), parent);
  field->setObjectName(QString::fromUtf8(name));
  field->setReadOnly(true);
  field->setGeometry(left, top, 121, 21);
  return field;
}

QPushButton* TPivexFun::MakeTestButton(QWidget* parent, const char* name, int left, int top) {
  auto* button = new QPushButton(QString::fromUtf8(name), parent);
  button->setObjectName(QString::fromUtf8(name));
  button->setGeometry(left, top, 75, 25);
  button->setAutoDefault(false);
  return button;
}

void TPivexFun::BuildControls() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  setCentralWidget(client);
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  ScrollBox1 = new QScrollArea(client);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  ScrollBox1->setWidgetResizable(false);
  ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Image1 = new PictureView;
  Image1->setObjectName(QStringLiteral("Image1"));
  ScrollBox1->setWidget(Image1);

  Panel1 = new QFrame(client);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setFixedHeight(kPanelHeight);

  layout->addWidget(Panel1);
  layout->addWidget(ScrollBox1, 1);

  NomGenerique = new QLabel(Panel1);
  NomGenerique->setObjectName(QStringLiteral("NomGenerique"));
  NomGenerique->setFont(WindowFont(19));
  NomGenerique->move(8, 8);
  NomGenerique->adjustSize();

  auto makeLabel = [this](const char* name, const char* caption, int left, int top) {
    auto* label = new QLabel(QString::fromUtf8(caption), Panel1);
    label->setObjectName(QString::fromUtf8(name));
    label->move(left, top);
    label->adjustSize();
    return label;
  };
  Label1 = makeLabel("Label1", "Nom des fichier", 704, 0);
  Label2 = makeLabel("Label2", "En lecture", 688, 16);
  Label3 = makeLabel("Label3", "En lEcriture", 688, 56);

  XHG = MakeField(Panel1, "XHG", 168, 8);
  YHG = MakeField(Panel1, "YHG", 168, 32);
  PHG = MakeField(Panel1, "PHG", 168, 56);
  TestHG = MakeTestButton(Panel1, "TestHG", 192, 80);
  XHD = MakeField(Panel1, "XHD", 296, 8);
  YHD = MakeField(Panel1, "YHD", 296, 32);
  PHD = MakeField(Panel1, "PHD", 296, 56);
  TestHD = MakeTestButton(Panel1, "TestHD", 320, 80);
  XBG = MakeField(Panel1, "XBG", 424, 8);
  YBG = MakeField(Panel1, "YBG", 424, 32);
  PBG = MakeField(Panel1, "PBG", 424, 56);
  TestBG = MakeTestButton(Panel1, "TestBG", 448, 80);
  NomLect = MakeField(Panel1, "NomLect", 680, 32);
  NomEcr = MakeField(Panel1, "NomEcr", 680, 72);

  // The bottom-right group belongs to the client area itself and lies over
  // the panel, in line with the other three groups.
  XBD = MakeField(client, "XBD", 552, 8);
  YBD = MakeField(client, "YBD", 552, 32);
  PBD = MakeField(client, "PBD", 552, 56);
  TestBD = MakeTestButton(client, "TestBD", 576, 80);
  for (QWidget* control : {static_cast<QWidget*>(XBD), static_cast<QWidget*>(YBD),
                           static_cast<QWidget*>(PBD), static_cast<QWidget*>(TestBD)}) {
    control->raise();
  }

  // One chain through the window: the picture, the panel's fields, then the
  // bottom-right group.
  const QWidget* const chain[] = {ScrollBox1, XHG,    YHG, PHG, TestHG, XHD,    YHD,
                                  PHD,        TestHD, XBG, YBG, PBG,    TestBG, NomLect,
                                  NomEcr,     XBD,    YBD, PBD, TestBD};
  for (std::size_t i = 1; i < std::size(chain); ++i) {
    setTabOrder(const_cast<QWidget*>(chain[i - 1]), const_cast<QWidget*>(chain[i]));
  }

  connect(Image1, &PictureView::MouseMoved, this, [this](int x, int y) {
    Dispatch(WhileRunning::Refused, [this, x, y] { Image1MouseMove(x, y); });
  });
  connect(Image1, &PictureView::Clicked, this,
          [this] { Dispatch(WhileRunning::Refused, [this] { Image1Click(); }); });
  const std::array<void (TPivexFun::*)(), 4> tests = {
      &TPivexFun::TestHGClick, &TPivexFun::TestHDClick, &TPivexFun::TestBGClick,
      &TPivexFun::TestBDClick};
  const std::array<QPushButton*, 4> buttons = {TestHG, TestHD, TestBG, TestBD};
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const auto handler = tests[i];
    connect(buttons[i], &QPushButton::clicked, this, [this, handler] {
      Dispatch(WhileRunning::Refused, [this, handler] { (this->*handler)(); });
    });
  }
}

QAction* TPivexFun::MakeItem(QMenu* menu, const char* name, const char* caption) {
  QAction* item = menu->addAction(QString::fromUtf8(caption));
  item->setObjectName(QString::fromUtf8(name));
  return item;
}

void TPivexFun::BuildMenu() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));

  // A drop-down menu is a window of its own, which takes no font from the
  // window unless told to: the menus use the window's font.
  auto addMenu = [bar](const QString& caption) {
    QMenu* menu = bar->addMenu(caption);
    menu->setAttribute(Qt::WA_WindowPropagation);
    menu->setFont(bar->font());
    return menu;
  };
  Education1 = addMenu(QStringLiteral("Apprentissage"));
  Education1->setObjectName(QStringLiteral("Education1"));
  NomduFichier1 = MakeItem(Education1, "NomduFichier1", "Nom du Fichier");
  N1 = Education1->addSeparator();
  N1->setObjectName(QStringLiteral("N1"));
  HautGauche1 = MakeItem(Education1, "HautGauche1", "HautGauche");
  HautDroit1 = MakeItem(Education1, "HautDroit1", "HautDroit");
  BasGauche1 = MakeItem(Education1, "BasGauche1", "BasGauche");
  BasDroit1 = MakeItem(Education1, "BasDroit1", "BasDroit");
  N2 = Education1->addSeparator();
  N2->setObjectName(QStringLiteral("N2"));
  Resultat1 = MakeItem(Education1, "Resultat1", "Resultat");

  Automatisation1 = addMenu(QStringLiteral("Automatisation"));
  Automatisation1->setObjectName(QStringLiteral("Automatisation1"));
  Action1 = MakeItem(Automatisation1, "Action1", "Action de détourage");
  CreationfichierRTF1 = MakeItem(Automatisation1, "CreationfichierRTF1", "Création fichier RTF");
  CreationfichierRTFavecimages1 = MakeItem(Automatisation1, "CreationfichierRTFavecimages1",
                                           "Création fichier RTF avec images");

  N3 = addMenu(QStringLiteral("?"));
  N3->setObjectName(QStringLiteral("N3"));
  Apropo1 = MakeItem(N3, "Apropo1", "A propos ..");

  OnTriggered(NomduFichier1, &TPivexFun::NomduFichier1Click, WhileRunning::Refused);
  OnTriggered(HautGauche1, &TPivexFun::HautGauche1Click, WhileRunning::Refused);
  OnTriggered(HautDroit1, &TPivexFun::HautDroit1Click, WhileRunning::Refused);
  OnTriggered(BasGauche1, &TPivexFun::BasGauche1Click, WhileRunning::Refused);
  OnTriggered(BasDroit1, &TPivexFun::BasDroit1Click, WhileRunning::Refused);
  OnTriggered(Resultat1, &TPivexFun::Resultat1Click, WhileRunning::Refused);
  OnTriggered(Action1, &TPivexFun::Action1Click, WhileRunning::Refused);
  OnTriggered(CreationfichierRTF1, &TPivexFun::CreationfichierRTF1Click, WhileRunning::Refused);
  OnTriggered(CreationfichierRTFavecimages1, &TPivexFun::CreationfichierRTFavecimages1Click,
              WhileRunning::Refused);
  OnTriggered(Apropo1, &TPivexFun::Apropo1Click, WhileRunning::Allowed);
}

QList<QAction*> TPivexFun::RefusedItems() const {
  return {NomduFichier1, HautGauche1,         HautDroit1,
          BasGauche1,    BasDroit1,           Resultat1,
          Action1,       CreationfichierRTF1, CreationfichierRTFavecimages1};
}

void TPivexFun::OnTriggered(QAction* item, void (TPivexFun::*handler)(), WhileRunning policy) {
  connect(item, &QAction::triggered, this,
          [this, handler, policy] { Dispatch(policy, [this, handler] { (this->*handler)(); }); });
}

void TPivexFun::Dispatch(WhileRunning policy, const std::function<void()>& handler) {
  if (policy == WhileRunning::Refused && seriesRunning_) return;
  RunGuarded(this, handler);
}

// The activation step runs on the first show event, which every platform
// sends (the offscreen one too) before the window appears; a window-activate
// event would not come on platforms without a window manager.
void TPivexFun::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (activated_) return;
  activated_ = true;
  Dispatch(WhileRunning::Allowed, [this] { FormActivate(); });
  // Once the window manager has framed the window, its frame is known: a
  // window that does not fit with it is placed again.
  QTimer::singleShot(0, this, [this] {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect frameRect = frameGeometry();
    if (screen == nullptr || screen->availableGeometry().contains(frameRect)) return;
    const QRect client = geometry();
    PlaceOnScreen(QMargins(client.left() - frameRect.left(), client.top() - frameRect.top(),
                           frameRect.right() - client.right(),
                           frameRect.bottom() - client.bottom()));
  });
  // A sample named at start is taken once the window is on the screen, so
  // that a failure box has the window under it.
  if (chosenAtStart_) {
    QTimer::singleShot(0, this, [this] {
      const std::optional<std::string> path = std::exchange(chosenAtStart_, std::nullopt);
      Dispatch(WhileRunning::Refused, [this, &path] { TakeChosenSample(path); });
    });
  }
}

void TPivexFun::closeEvent(QCloseEvent* event) {
  if (seriesRunning_) closedDuringRun_ = true;
  QMainWindow::closeEvent(event);
}

void TPivexFun::FormActivate() {
  HideCornerFields();
  for (QPushButton* button : testButtons_) button->setEnabled(false);
  LearnMode = 0;
  NomEcr->hide();
  NomLect->hide();
}

void TPivexFun::SetUpOpenDialog() {
  OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
  OpenDialog1->setOption(QFileDialog::HideNameFilterDetails);
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setFileMode(QFileDialog::AnyFile);  // a typed name need not exist
  OpenDialog1->setDirectory(InitialFolder(QCoreApplication::applicationDirPath()));
  OpenDialog1->setDefaultSuffix(
      QString::fromStdString(engine::UpperCase(engine::kPictureFileFormats.front().extension + 1)));
  QStringList filters;
  for (const engine::PictureFileFormat& format : engine::kPictureFileFormats)
    filters.append(DialogFilter(format));
  OpenDialog1->setNameFilters(filters);
  // The dialog opens on the entry of the last sample accepted, BMP before any.
  const engine::PictureFileFormat& last =
      engine::FormatOfName(QFile::encodeName(openDialogFileName_).toStdString());
  if (&last != &engine::kPictureFileFormats.front())
    OpenDialog1->selectNameFilter(DialogFilter(last));
  if (!openDialogFileName_.isEmpty()) OpenDialog1->selectFile(openDialogFileName_);
}

std::optional<QString> TPivexFun::RunOpenDialog() {
  // Each use gets a fresh dialog, which offers the name last accepted, so
  // that no completion list of an earlier use stays on screen after a Return.
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("OpenDialog1"));
  OpenDialog1 = &dialog;
  SetUpOpenDialog();
  std::optional<QString> chosen = runOpenDialog_(dialog);
  CloseCompletionLists(dialog);
  OpenDialog1 = nullptr;
  return chosen;
}

void TPivexFun::NomduFichier1Click() {
  const std::optional<QString> chosen = RunOpenDialog();
  TakeChosenSample(chosen ? std::optional<std::string>(QFile::encodeName(*chosen).toStdString())
                          : std::nullopt);
}

void TPivexFun::ChooseAtStart(std::string path) {
  // The dialog always answers with a full path; should the current folder be
  // gone, the name goes as given and its load says what is wrong.
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  chosenAtStart_ = error ? std::move(path) : full.lexically_normal().string();
}

void TPivexFun::TakeChosenSample(const std::optional<std::string>& accepted) {
  engine::Picture bitmap;
  if (accepted) {
    CurrentFilePath = SampleOnDisk(*accepted);
    openDialogFileName_ = QFile::decodeName(CurrentFilePath.c_str());
    {
      const BusyPointer busy;
      engine::LoadPicture(CurrentFilePath, bitmap);
    }
    const std::string name = engine::FileNamePart(CurrentFilePath);
    NomGenerique->show();
    NomGenerique->setText(QString::fromStdString(name));
    NomGenerique->adjustSize();
    const engine::SeriesNames names = engine::SeriesNamesOf(CurrentFilePath);
    WorkDirectory = names.workDirectory;
    NomLect->show();
    NomEcr->show();
    NomLect->setText(QString::fromStdString(names.readPattern));
    NomEcr->setText(QString::fromStdString(names.writePattern));
  } else {
    NomGenerique->hide();
    NomLect->hide();
    NomEcr->hide();
  }
  shown_.Show(std::move(bitmap));
  ShowImage1();
  LearnMode = 0;
  HideCornerFields();
}

void TPivexFun::HideCornerFields() {
  for (engine::Corner corner : engine::kCorners) {
    const WindowCornerFields::Group& group = fields_->group(corner);
    group.x->hide();
    group.y->hide();
    group.p->hide();
  }
}

void TPivexFun::ShowImage1() {
  Image1->SetPicture(&shown_);
}

void TPivexFun::StartLearning(std::uint8_t mode) {
  if (NomGenerique->text().isEmpty()) {
    LearnMode = 0;
    return;
  }
  LearnMode = mode;
  const WindowCornerFields::Group& group = fields_->group(engine::kCorners[mode - 1u]);
  group.x->show();
  group.y->show();
  group.p->show();
}

void TPivexFun::HautGauche1Click() {
  StartLearning(1);
}
void TPivexFun::HautDroit1Click() {
  StartLearning(2);
}
void TPivexFun::BasGauche1Click() {
  StartLearning(3);
}
void TPivexFun::BasDroit1Click() {
  StartLearning(4);
}

void TPivexFun::Image1MouseMove(int X, int Y) {
  if (LearnMode < 1 || LearnMode > 4) return;
  const WindowCornerFields::Group& group = fields_->group(engine::kCorners[LearnMode - 1u]);
  group.x->setText(QString::number(X));
  group.y->setText(QString::number(Y));
  const std::int32_t colour = engine::ReadPixel(shown_.bitmap, X, Y);
  group.p->setText(QString::fromStdString(engine::ColourText(colour)));
  SetFieldColour(group.p, colour);
}

void TPivexFun::Image1Click() {
  if (LearnMode >= 1 && LearnMode <= 4) testButtons_[LearnMode - 1u]->setEnabled(true);
  LearnMode = 0;
}

void TPivexFun::TestCorner(engine::Corner corner) {
  engine::TestCorner(shown_, *fields_, corner);
}

void TPivexFun::TestHGClick() {
  TestCorner(engine::Corner::HG);
}
void TPivexFun::TestHDClick() {
  TestCorner(engine::Corner::HD);
}
void TPivexFun::TestBGClick() {
  TestCorner(engine::Corner::BG);
}
void TPivexFun::TestBDClick() {
  TestCorner(engine::Corner::BD);
}

void TPivexFun::Resultat1Click() {
  engine::Resultat(shown_, *fields_);
  ShowImage1();
}

void TPivexFun::Action1Click() {
  if (NomLect->isHidden()) return;
  BusyCursors busy(Panel1, ScrollBox1);
  // The commands refused during the run show it; they come back as they were.
  const DisabledWhileAlive refused(RefusedItems(), testButtons_);
  closedDuringRun_ = false;
  // The picture shows the last crop however the run ends. A window closed
  // during the run stops it before the next picture; the event loop, which
  // ends with the last window, ends the program once the run returns.
  RunMark running(seriesRunning_, [this] { ShowImage1(); });
  WindowSeriesFront front(
      [this](const std::string& fileName) {
        NomGenerique->setText(QString::fromStdString(fileName));
        NomGenerique->adjustSize();
      },
      [this] {
        ShowImage1();
        emit seriesPictureShown();
        QCoreApplication::processEvents();
      },
      [this](int number) { emit seriesPictureWritten(number); }, closedDuringRun_);
  const engine::SeriesNames names{WorkDirectory, NomLect->text().toStdString(),
                                  NomEcr->text().toStdString()};
  engine::RunSeries(names, shown_, *fields_, front, CurrentFilePath);
}

void TPivexFun::CreationfichierRTF1Click() {
  const std::string message = report::CreateRtfDocument(
      !NomEcr->isHidden(), WorkDirectory, NomEcr->text().toStdString(), CurrentFilePath);
  ShowPlainBox(this, message);
}

void TPivexFun::CreationfichierRTFavecimages1Click() {
  const std::string message =
      report::CreateRtfDocument(!NomEcr->isHidden(), WorkDirectory, NomEcr->text().toStdString(),
                                CurrentFilePath, report::DocumentPictures::kEmbedded);
  ShowPlainBox(this, message);
}

void TPivexFun::Apropo1Click() {
  Propos1->PCaption = QString::fromUtf8(about::kAboutCaption);
  Propos1->PVersion = QString::fromUtf8(about::kAboutVersion);
  Propos1->Lignes += about::AboutHistoryBlock();
  // During a series run this handler runs between two pictures, inside the
  // run: a window that waited for its close here would hold the run up.
  if (seriesRunning_) {
    Propos1->Show();
  } else {
    Propos1->Execute();
  }
}

}  // namespace pivex::app

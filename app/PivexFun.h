#pragma once

#include <QList>
#include <QMainWindow>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/WindowCornerFields.h"
#include "engine/picture/ShownPicture.h"
#include "engine/search/CornerFields.h"

class QAction;
class QCloseEvent;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMargins;
class QMenu;
class QPushButton;
class QScrollArea;
class QShowEvent;

namespace pivex::about {
class TPropos;
}

namespace pivex::app {

class PictureView;

// The main window: the band of fields at the top (the sample's name, the read
// and write patterns, the four corner groups), the picture below, and the
// menu of commands. Each command is one handler that reads the controls,
// calls the engine and writes the controls back.
class TPivexFun : public QMainWindow {
  Q_OBJECT

 public:
  explicit TPivexFun(QWidget* parent = nullptr);
  ~TPivexFun() override;

  // Shows the file-open dialog, already set up, and returns the accepted
  // path, or nothing when the user cancels. By default the dialog runs
  // modally; tests put their own choice here. The dialog lives for that one
  // use.
  using OpenDialogRunner = std::function<std::optional<QString>(QFileDialog& dialog)>;
  void SetOpenDialogRunner(OpenDialogRunner runner) { runOpenDialog_ = std::move(runner); }

  // Chooses `path` (the bytes of a file name, as the command line gives it)
  // once the window first shows, exactly as if the user had picked it in the
  // dialog: its patterns, its picture, or its failure in the failure box.
  void ChooseAtStart(std::string path);

  // The picture in Image1 and the size of the area that shows it (which the
  // searches, the crop and the crop files use), exactly as set.
  const engine::ShownPicture& Image1Picture() const { return shown_; }

  // Whether "Action de détourage" is under way.
  bool SeriesRunning() const { return seriesRunning_; }

  // The commands refused while a series run is under way.
  QList<QAction*> RefusedItems() const;

  // The handlers, named after the control and the event.
  void FormActivate();
  void NomduFichier1Click();
  void HautGauche1Click();
  void HautDroit1Click();
  void BasGauche1Click();
  void BasDroit1Click();
  void Image1MouseMove(int X, int Y);
  void Image1Click();
  void TestHGClick();
  void TestHDClick();
  void TestBGClick();
  void TestBDClick();
  void Resultat1Click();
  void Action1Click();
  void CreationfichierRTF1Click();
  void CreationfichierRTFavecimages1Click();
  void Apropo1Click();

 signals:
  // During "Action de détourage": a picture is shown, before pending events
  // run; both crop files of the picture of `number` are written.
  void seriesPictureShown();
  void seriesPictureWritten(int number);

 protected:
  void showEvent(QShowEvent* event) override;
  // Closing the window during a series run ends the run after the picture in
  // progress; the process ends with it.
  void closeEvent(QCloseEvent* event) override;

 private:
  enum class WhileRunning { Allowed, Refused };

  void BuildControls();
  void BuildMenu();
  QLineEdit* MakeField(QWidget* parent, const char* name, int left, int top);
  QPushButton* MakeTestButton(QWidget* parent, const char* name, int left, int top);
  QAction* MakeItem(QMenu* menu, const char* name, const char* caption);

  // Every handler that an event starts runs through here: refused while a
  // series run is under way when it would change what the run works on, and
  // guarded against failures.
  void Dispatch(WhileRunning policy, const std::function<void()>& handler);
  void OnTriggered(QAction* item, void (TPivexFun::*handler)(), WhileRunning policy);

  void StartLearning(std::uint8_t mode);
  void TestCorner(engine::Corner corner);
  std::optional<QString> RunOpenDialog();
  // What "Nom du Fichier" does with the dialog's answer: the file name's
  // bytes when one was accepted, nothing when the user cancelled.
  void TakeChosenSample(const std::optional<std::string>& accepted);
  void SetUpOpenDialog();
  void HideCornerFields();
  // Sizes the window as designed, or smaller where the screen's free area
  // cannot hold it with a frame of `frame`, and centres it there.
  void PlaceOnScreen(const QMargins& frame);
  // Puts the shown picture on the screen at the area's size.
  void ShowImage1();

  // Components, in the order of the window's description.
  QScrollArea* ScrollBox1 = nullptr;
  PictureView* Image1 = nullptr;
  QMenu* Education1 = nullptr;
  QAction* NomduFichier1 = nullptr;
  QFileDialog* OpenDialog1 = nullptr;  // made for each use, null between uses
  QFrame* Panel1 = nullptr;
  QLabel* NomGenerique = nullptr;
  QAction* N1 = nullptr;
  QAction* HautGauche1 = nullptr;
  QLineEdit* XHG = nullptr;
  QLineEdit* YHG = nullptr;
  QLineEdit* PHG = nullptr;
  QPushButton* TestHG = nullptr;
  QLineEdit* XHD = nullptr;
  QLineEdit* YHD = nullptr;
  QLineEdit* PHD = nullptr;
  QPushButton* TestHD = nullptr;
  QLineEdit* XBG = nullptr;
  QLineEdit* YBG = nullptr;
  QLineEdit* PBG = nullptr;
  QPushButton* TestBG = nullptr;
  QLineEdit* XBD = nullptr;
  QLineEdit* YBD = nullptr;
  QLineEdit* PBD = nullptr;
  QPushButton* TestBD = nullptr;
  QAction* HautDroit1 = nullptr;
  QAction* BasGauche1 = nullptr;
  QAction* BasDroit1 = nullptr;
  QAction* N2 = nullptr;
  QAction* Resultat1 = nullptr;
  QMenu* Automatisation1 = nullptr;
  QAction* Action1 = nullptr;
  QMenu* N3 = nullptr;
  QLineEdit* NomLect = nullptr;
  QLineEdit* NomEcr = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QAction* CreationfichierRTF1 = nullptr;
  // The document with the pictures inside, which readers without import
  // fields show too.
  QAction* CreationfichierRTFavecimages1 = nullptr;
  QAction* Apropo1 = nullptr;
  about::TPropos* Propos1 = nullptr;

  // The picture of Image1 with the size of its area, kept signed.
  engine::ShownPicture shown_;
  std::unique_ptr<WindowCornerFields> fields_;
  std::array<QPushButton*, 4> testButtons_{};
  OpenDialogRunner runOpenDialog_;
  QString openDialogFileName_;  // the name last accepted, offered again
  std::optional<std::string> chosenAtStart_;
  bool activated_ = false;
  bool seriesRunning_ = false;
  bool closedDuringRun_ = false;
};

}  // namespace pivex::app

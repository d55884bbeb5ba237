#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/PivexFun.h"

namespace pivex::app::test {

// Drops the offscreen platform's notes that it cannot do some window
// manager things, which say nothing about the program.
void QuietPlatformNotes();

// The bytes of a 24-bit BMP file whose pixel (x, y) has the colour value
// colourAt(x, y), in the form 0x00BBGGRR.
std::vector<std::uint8_t> Bmp24(int width, int height,
                                const std::function<std::uint32_t(int x, int y)>& colourAt);

// The same colours in a PNG file: RGB of 8 bits (colour type 2), or RGBA of
// 16 bits (colour type 6) whose low bytes and alphas carry no colour.
std::vector<std::uint8_t> Png(int width, int height,
                              const std::function<std::uint32_t(int x, int y)>& colourAt,
                              std::uint8_t colourType = 2);

void WriteBytes(const QString& path, const std::vector<std::uint8_t>& bytes);
void WriteText(const QString& path, const std::string& text);

// A message box as the user saw it.
struct SeenBox {
  QString title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString text;
  QStringList buttons;  // their texts, access-key marks removed
  QRect geometry;       // where it stood, frame excluded
};

// Watches, while it lives, for message boxes shown modally, notes each one,
// lets `onBox` look at the program while it is up, and closes it with its
// first button. Of several catchers alive at once, the last made does so.
class BoxCatcher : public QObject {
 public:
  explicit BoxCatcher(std::function<void(const SeenBox&)> onBox = {});
  ~BoxCatcher() override;
  const std::vector<SeenBox>& boxes() const { return boxes_; }

 private:
  void Look();

  QTimer timer_;
  BoxCatcher* outer_ = nullptr;
  std::function<void(const SeenBox&)> onBox_;
  std::vector<SeenBox> boxes_;
};

// A menu command, chosen as the user chooses it.
void Choose(TPivexFun& window, const char* itemName);

// "Nom du Fichier", with the dialog accepting `path`, or cancelled when
// `path` is empty.
void ChooseSample(TPivexFun& window, const QString& path);

// Learns a corner as the user does: its command, the pointer moved over the
// picture to `at`, a click there.
void Learn(TPivexFun& window, const char* command, QPoint at);

// A control of the window by its name; throws when there is none.
template <typename T>
T* Control(const QWidget& window, const char* name) {
  T* control = window.findChild<T*>(QString::fromUtf8(name));
  if (control == nullptr) throw std::runtime_error(std::string("no control ") + name);
  return control;
}

// What each test of the window starts from and ends with. A test class
// derives from it, calls OpenWindow() from its init() and CloseWindow() from
// its cleanup().
class WindowFixture {
 protected:
  // The program's state as at start-up but for LearnMode, a catcher of the
  // message boxes that no check expects, a temporary folder, and the window
  // shown with the pointer away from the picture, so that the first move
  // onto it is a move. Fails the test when the folder or the window is not
  // there.
  void OpenWindow();

  // Closes the window, removes the folder, and fails the test when a message
  // box came that no check expected.
  void CloseWindow();

  template <typename T>
  T* Find(const char* name) const {
    return Control<T>(*window_, name);
  }
  QWidget* Image1() const { return Find<QWidget>("Image1"); }

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TPivexFun> window_;
  std::unique_ptr<BoxCatcher> strayBoxes_;  // boxes no check expects
};

}  // namespace pivex::app::test

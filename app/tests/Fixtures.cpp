/*
 * Builds picture files for the window tests, drives the window through its menu and mouse, and
 * answers the message boxes it raises. Pixel callbacks become BMP or PNG bytes in memory, which
 * the write helpers put on disk or throw. Living catchers form a stack through `innermost` and
 * `outer_`, and just the top one answers a box. A test's own catcher, made after OpenWindow(),
 * therefore hides its expected boxes from the stray catcher that CloseWindow() checks.
 */
#include "app/tests/Fixtures.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTest>
#include <stdexcept>

#include "app/PivexDec.h"
#include "app/PivexFun.h"
#include "tests/support/MarkedPicture.h"
#include "tests/support/PngBytes.h"

namespace pivex::app::test {

namespace {

void WriteRaw(const QString& path, const char* data, qint64 size) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(data, size) != size) {
    throw std::runtime_error("cannot write the fixture " + path.toStdString());
  }
}

BoxCatcher* innermost = nullptr;

QtMessageHandler platformHandler = nullptr;

void DropPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains(QLatin1String("does not support propagateSizeHints"))) return;
  platformHandler(type, context, text);
}

}  // namespace

void QuietPlatformNotes() {
  // Call once: a second call would store DropPlatformNotes as its own successor, and the first
  // note passed on would recurse without end.
  platformHandler = qInstallMessageHandler(DropPlatformNotes);
}

std::vector<std::uint8_t> Bmp24(int width, int height,
                                const std::function<std::uint32_t(int x, int y)>& colourAt) {
  return testsupport::MarkedBmp(width, height, colourAt, {});
}

std::vector<std::uint8_t> Png(int width, int height,
                              const std::function<std::uint32_t(int x, int y)>& colourAt,
                              std::uint8_t colourType) {
  testsupport::PngLayout layout;
  layout.width = static_cast<std::uint32_t>(width);
  layout.height = static_cast<std::uint32_t>(height);
  layout.colourType = colourType;
  layout.bitDepth = colourType == 6 ? 16 : 8;
  const bool sixteen = layout.bitDepth == 16;
  std::vector<std::uint8_t> samples;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t colour = colourAt(x, y);
      for (int channel = 0; channel < 3; ++channel) {
        // The lowest byte is red, so 0x00332211 gives 0x11, 0x22, 0x33.
        samples.push_back(static_cast<std::uint8_t>(colour >> (8 * channel)));
        // PNG stores the high byte first, so the colour precedes this filler; at (3, 2) green's
        // low byte is 6.
        if (sixteen) samples.push_back(static_cast<std::uint8_t>(x + y + channel));
      }
      if (colourType == 6) {
        samples.push_back(static_cast<std::uint8_t>(x * 5));
        samples.push_back(static_cast<std::uint8_t>(y));
      }
    }
  }
  return testsupport::MakePng(layout, samples);
}

void WriteBytes(const QString& path, const std::vector<std::uint8_t>& bytes) {
  WriteRaw(path, reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

void WriteText(const QString& path, const std::string& text) {
  WriteRaw(path, text.data(), static_cast<qint64>(text.size()));
}

BoxCatcher::BoxCatcher(std::function<void(const SeenBox&)> onBox)
    : outer_(innermost), onBox_(std::move(onBox)) {
  innermost = this;
  // A zero interval fires on each pass of the event loop, including the nested one of a modal box,
  // while the code that opened it is still blocked.
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
  timer_.start();
}

BoxCatcher::~BoxCatcher() {
  timer_.stop();
  // Correct only if catchers die in the reverse order of their making.
  innermost = outer_;
}

void BoxCatcher::Look() {
  if (innermost != this) return;
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  // A box not yet visible is left for the next tick.
  if (box == nullptr || !box->isVisible()) return;
  SeenBox seen;
  seen.title = box->windowTitle();
  seen.icon = box->icon();
  seen.text = box->text();
  seen.geometry = box->geometry();
  for (QAbstractButton* button : box->buttons()) seen.buttons << button->text().remove('&');
  // Noted before the callback, which thus finds it in boxes() already.
  boxes_.push_back(seen);
  if (onBox_) onBox_(seen);
  if (!box->buttons().isEmpty()) {
    box->buttons().front()->click();
  } else {
    box->reject();
  }
}

void Choose(TPivexFun& window, const char* itemName) {
  Control<QAction>(window, itemName)->trigger();
}

void ChooseSample(TPivexFun& window, const QString& path) {
  window.SetOpenDialogRunner([path](QFileDialog&) -> std::optional<QString> {
    if (path.isEmpty()) return std::nullopt;
    return path;
  });
  Choose(window, "NomduFichier1");
}

void Learn(TPivexFun& window, const char* command, QPoint at) {
  Choose(window, command);
  QWidget* image = Control<QWidget>(window, "Image1");
  QTest::mouseMove(image, at);
  QTest::mouseClick(image, Qt::LeftButton, {}, at);
}

void WindowFixture::OpenWindow() {
  CurrentFilePath.clear();
  WorkDirectory.clear();
  // Made before the window, so that a box raised during construction is caught too.
  strayBoxes_ = std::make_unique<BoxCatcher>();
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  window_ = std::make_unique<TPivexFun>();
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  QTest::mouseMove(window_.get(), {1, 1});
}

void WindowFixture::CloseWindow() {
  window_.reset();
  dir_.reset();
  // A copy, since boxes() refers into the catcher destroyed next.
  const std::vector<SeenBox> stray = strayBoxes_->boxes();
  strayBoxes_.reset();
  for (const SeenBox& box : stray) qWarning("unexpected box: %s", qPrintable(box.text));
  // Last, because a failing QVERIFY returns at once and would skip the clean-up.
  QVERIFY(stray.empty());
}

}  // namespace pivex::app::test

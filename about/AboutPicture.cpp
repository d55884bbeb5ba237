#include "about/AboutPicture.h"

#include <QList>
#include <QRgb>

namespace pivex::about {

namespace {

// Indexes into the 16-colour table below.
enum PaletteIndex : uint {
  kBlack = 0,
  kMaroon,
  kGreen,
  kOlive,
  kNavy,
  kPurple,
  kTeal,
  kSilver,
  kGrey,
  kRed,
  kLime,
  kYellow,
  kBlue,
  kFuchsia,
  kAqua,
  kWhite,
};

QList<QRgb> SixteenColours() {
  return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
          qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
          qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
          qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// Fills the rectangle from (left, top) to (right, bottom), both included.
void Fill(QImage& image, int left, int top, int right, int bottom, uint index) {
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      image.setPixel(x, y, index);
    }
  }
}

void Outline(QImage& image, int left, int top, int right, int bottom, uint index) {
  Fill(image, left, top, right, top, index);
  Fill(image, left, bottom, right, bottom, index);
  Fill(image, left, top, left, bottom, index);
  Fill(image, right, top, right, bottom, index);
}

// An L-shaped bracket two pixels thick with arms of `arm` pixels, its corner
// at (x, y), its arms running towards dx and dy (each +1 or -1).
void Bracket(QImage& image, int x, int y, int dx, int dy, int arm, uint index) {
  for (int i = 0; i < arm; ++i) {
    for (int t = 0; t < 2; ++t) {
      image.setPixel(x + dx * i, y + dy * t, index);
      image.setPixel(x + dx * t, y + dy * i, index);
    }
  }
}

}  // namespace

QImage AboutPicture() {
  QImage image(kAboutPictureSize, kAboutPictureSize, QImage::Format_Indexed8);
  image.setColorTable(SixteenColours());
  image.fill(kWhite);

  // The screenshot: a window with its title bar and caption buttons.
  Fill(image, 2, 4, 57, 55, kSilver);
  Outline(image, 2, 4, 57, 55, kBlack);
  Fill(image, 3, 5, 56, 10, kNavy);
  Fill(image, 5, 7, 24, 8, kWhite);
  for (int button = 0; button < 3; ++button) {
    const int left = 38 + button * 6;
    Fill(image, left, 6, left + 4, 9, kSilver);
  }
  Fill(image, 3, 52, 56, 54, kGrey);

  // The interesting part: a small landscape, sky, sun, hills and a house.
  Fill(image, 14, 20, 45, 43, kAqua);
  Fill(image, 37, 23, 41, 27, kYellow);
  for (int x = 14; x <= 45; ++x) {
    const int dx = x < 27 ? 27 - x : x - 27;
    const int top = 31 + dx / 3;
    Fill(image, x, top, x, 43, x < 30 ? kGreen : kOlive);
  }
  Fill(image, 19, 30, 25, 37, kMaroon);
  Fill(image, 21, 33, 22, 37, kBlack);
  Outline(image, 14, 20, 45, 43, kTeal);

  // The four learned corners, one colour each.
  Bracket(image, 10, 16, +1, +1, 8, kRed);
  Bracket(image, 49, 16, -1, +1, 8, kLime);
  Bracket(image, 10, 47, +1, -1, 8, kBlue);
  Bracket(image, 49, 47, -1, -1, 8, kFuchsia);
  return image;
}

}  // namespace pivex::about

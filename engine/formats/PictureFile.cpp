#include "engine/formats/PictureFile.h"

#include <cstddef>

#include "engine/formats/bmp/BmpReader.h"
#include "engine/formats/png/PngReader.h"

namespace pivex::engine {

bool IsPngName(std::string_view path) {
  constexpr std::string_view kPng = ".png";
  if (path.size() < kPng.size()) return false;
  const std::string_view end = path.substr(path.size() - kPng.size());
  for (std::size_t i = 0; i < kPng.size(); ++i) {
    char c = end[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kPng[i]) return false;
  }
  return true;
}

void LoadPicture(const std::string& path, Picture& picture) {
  LoadPicture(path, picture, nullptr);
}

bool LoadPicture(const std::string& path, Picture& picture, const PictureGate& fits) {
  return IsPngName(path) ? LoadPng(path, picture, fits) : LoadBmp(path, picture, fits);
}

const char* CropExtension(const Picture& picture) {
  return picture.format().png.present ? ".png" : ".bmp";
}

}  // namespace pivex::engine

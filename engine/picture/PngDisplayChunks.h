#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pivex::engine {
inline namespace picture {

// The chunks of a PNG file that say how its pixels are to be shown: each
// describes every pixel alike, so a crop keeps them as the file has them.
// Each is present only when the file has it before its picture data.
struct PngDisplayChunks {
  // gAMA: the gamma times 100000.
  std::optional<std::uint32_t> gamma;
  // cHRM: the white point, red, green and blue, each x then y, times 100000.
  std::optional<std::array<std::uint32_t, 8>> chromaticities;
  // sRGB: the rendering intent.
  std::optional<std::uint8_t> srgbIntent;
  // iCCP: the profile's name and the profile, inflated.
  struct Profile {
    std::string name;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Profile&) const = default;
  };
  std::optional<Profile> profile;
  // sBIT: the significant bits of grey, red, green, blue and alpha, those of
  // the colour type's samples set, the others 0.
  std::optional<std::array<std::uint8_t, 5>> significantBits;
  // bKGD: grey, red, green, blue and a palette index, those of the colour
  // type set, the others 0.
  std::optional<std::array<std::uint16_t, 5>> background;
  // pHYs: pixels per unit across and down, and the unit (1 the metre).
  struct Density {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint8_t unit = 0;
    bool operator==(const Density&) const = default;
  };
  std::optional<Density> density;

  bool operator==(const PngDisplayChunks&) const = default;
};

}  // namespace picture
}  // namespace pivex::engine

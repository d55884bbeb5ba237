/*
 * Names the corners and starts each one's three texts as a letter plus that name, such as "XHG".
 */
#include "engine/CornerFields.h"

namespace pivex::engine {

std::string_view CornerName(Corner corner) {
  // Indexed by the enum's value, so the order must follow Corner's.
  static constexpr std::array<std::string_view, 4> kNames = {"HG", "HD", "BG", "BD"};
  return kNames[static_cast<std::size_t>(corner)];
}

CornerTexts::CornerTexts() {
  for (Corner c : kCorners) {
    const std::string name(CornerName(c));
    x_[Index(c)] = "X" + name;
    y_[Index(c)] = "Y" + name;
    p_[Index(c)] = "P" + name;
  }
}

}  // namespace pivex::engine

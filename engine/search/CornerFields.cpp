/*
 * Builds the default corner texts and takes snapshots of any CornerFields through its virtual
 * getters, with each corner's enum value as array index.
 */
#include "engine/search/CornerFields.h"

namespace pivex::engine {
inline namespace search {

std::string_view CornerName(Corner corner) {
  static constexpr std::array<std::string_view, 4> kNames = {"HG", "HD", "BG", "BD"};
  // The names must stay in the order of Corner's values; the index is not range-checked.
  return kNames[static_cast<std::size_t>(corner)];
}

CornerTexts::CornerTexts() {
  for (Corner c : kCorners) {
    // Made a std::string because + cannot join a literal to a string_view.
    const std::string name(CornerName(c));
    x_[Index(c)] = "X" + name;
    y_[Index(c)] = "Y" + name;
    p_[Index(c)] = "P" + name;
  }
}

CornerTextArray PTexts(const CornerFields& fields) {
  CornerTextArray texts;
  for (const Corner corner : kCorners) texts[static_cast<std::size_t>(corner)] = fields.P(corner);
  return texts;
}

CornerTexts CopyOfTexts(const CornerFields& fields) {
  CornerTexts texts;
  for (const Corner corner : kCorners) {
    texts.SetX(corner, fields.X(corner));
    texts.SetY(corner, fields.Y(corner));
    // SetP exists only on CornerTexts, not on the CornerFields interface.
    texts.SetP(corner, fields.P(corner));
  }
  return texts;
}

}  // namespace search
}  // namespace pivex::engine

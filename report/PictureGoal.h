#pragma once

#include <cstdint>

#include "report/JpegFrame.h"

namespace pivex::report {

// The text area of the document's page, in twips: A4 (11906 x 16838) less
// the margins (1600 left and right, 567 at the top, 993 at the bottom).
inline constexpr std::int32_t kTextAreaWidth = 11906 - 1600 - 1600;
inline constexpr std::int32_t kTextAreaHeight = 16838 - 567 - 993;

// The tallest goal height given to a picture, below the text area's height:
// AbiWord stops laying out the document after a picture of about 15220
// twips or more that has something after it; 15200 is laid out.
inline constexpr std::int32_t kTallestGoal = 15200;

// The thinnest goal side given to a picture: AbiWord lays out nothing after
// a picture with a side of 15 or 16 twips; 20 and more are laid out.
inline constexpr std::int32_t kThinnestGoal = 20;

// The size a picture is shown at, in twips.
struct GoalSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const GoalSize&) const = default;
};

// The goal size of a picture of `pixels` (both sides 1 or more): 15 twips a
// pixel (96 dots an inch) when that fits the text area, else scaled down,
// aspect kept, to the text area's width or kTallestGoal, whichever is
// reached first; a side that would be thinner than kThinnestGoal is scaled
// up, aspect kept, to that. A picture thinner than kThinnestGoal to
// kTallestGoal (1 to 760) cannot keep its aspect and stay on the page: each
// side is then held between kThinnestGoal and its side of the page, so that
// it is seen whole, a little wider than it is.
GoalSize FittedGoal(PixelSize pixels);

}  // namespace pivex::report

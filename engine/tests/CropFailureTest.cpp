/*
 * Checks when a crop rectangle is refused and what the message then says. MessageOf goes through
 * the whole path: it draws a picture with some markers missing, searches the four corners, writes
 * the outcomes into the text fields, derives the rectangle from those fields and hands all of it
 * to the check. The second test gives rectangles to the check directly, and the last one fixes
 * which texts count as a colour.
 */
#include "engine/crop/CropFailure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/crop/Crop.h"
#include "engine/picture/PixelRead.h"
#include "engine/picture/ShownPicture.h"
#include "engine/search/CornerSearch.h"
#include "tests/support/MarkedPicture.h"

namespace pivex::engine {
namespace {

using testsupport::Mark;

// Colour numbers with red in the low byte, as a pixel read gives them. In the messages they appear
// in decimal: 255, 65280, 16711680 and 65535.
constexpr testsupport::Colour kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000,
                              kYellow = 0x00FFFF, kGrey = 0x808080;

// The frame's markers of a 40 x 30 picture: HG, HD, BG, BD.
constexpr Mark kFrame[] = {{5, 4, kRed}, {33, 4, kGreen}, {5, 24, kBlue}, {33, 24, kYellow}};

// The message of the crop of a picture that has the frame's markers but
// `left` out, searched with `texts`; none when the crop has files.
std::optional<std::string> MessageOf(const std::vector<int>& left, CornerTexts texts) {
  std::vector<Mark> marks;
  // `left` holds positions in kFrame, so 0 leaves out HG's marker and 3 leaves out BD's.
  for (int i = 0; i < 4; ++i) {
    if (std::find(left.begin(), left.end(), i) == left.end()) marks.push_back(kFrame[i]);
  }
  ShownPicture shown;
  shown.Show(testsupport::MarkedPicture(
      24, 40, 30, [](std::int32_t, std::int32_t) { return kGrey; }, marks));
  const std::array<SearchOutcome, 4> outcomes = SearchCorners(shown, PTexts(texts));
  // The outcomes must be in the fields before the rectangle is taken from them. A corner not found
  // writes the area's far side, and that is how a missing marker ends up as a negative size.
  for (const Corner corner : kCorners) {
    WriteOutcome(texts, corner, outcomes[static_cast<std::size_t>(corner)]);
  }
  const CropRect rect = CropRectFromFields(texts);
  try {
    CheckCropHasFiles(shown.bitmap, texts, rect, "ECRAN02.bmp");
    return std::nullopt;
  } catch (const Failure& failure) {
    // The message starts with the picture's name, and the failure must report that it does.
    EXPECT_TRUE(failure.NamesItsPicture());
    return failure.what();
  }
}

TEST(CropFailure, SaysWhichCornersWereNotFoundInWhichPictureAndTheSize) {
  const CornerTexts frame = testsupport::LearnedCorners(kRed, kGreen, kBlue, kYellow);
  // HG and BG look for the same red here, so the message names the two corners together before a
  // single colour.
  CornerTexts sameColour = testsupport::LearnedCorners(kRed, kGreen, kRed, kYellow);
  CornerTexts notLearned = testsupport::LearnedCorners(kRed, kGreen, kBlue, kYellow);
  notLearned.SetP(Corner::BG, "PBG");
  notLearned.SetP(Corner::BD, "PBD");
  struct Case {
    std::vector<int> left;  // markers left out of the picture
    CornerTexts texts;
    std::optional<std::string> message;
  };
  // Without HG and BG both left corners end at x = 40 while the right ones are at 33, so the width
  // is 33 - 40 = -7. Without HD and BD the right corners end at 0 and the left edge is at 5,
  // giving -5. When BG and BD have no learned colour, the bottom edge is 0 and the top 4, giving a
  // height of -4.
  const Case cases[] = {
      {{}, frame, std::nullopt},
      {{0}, frame, std::nullopt},  // the left edge still comes from BG
      {{0, 2},
       frame,
       "ECRAN02.bmp : Coins non trouvés : HG (couleur 255), BG (couleur 16711680). "
       "Largeur négative : -7"},
      {{1, 3},
       frame,
       "ECRAN02.bmp : Coins non trouvés : HD (couleur 65280), BD (couleur 65535). "
       "Largeur négative : -5"},
      {{0, 2},
       sameColour,
       "ECRAN02.bmp : Coins non trouvés : HG, BG (couleur 255). "
       "Largeur négative : -7"},
      {{0, 1, 3},
       frame,
       "ECRAN02.bmp : Coins non trouvés : HG (couleur 255), HD (couleur 65280), BD (couleur "
       "65535). Largeur négative : -5"},
      {{2, 3}, notLearned, "ECRAN02.bmp : Coins sans couleur : BG, BD. Hauteur négative : -4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageOf(c.left, c.texts), c.message)
        << (c.message ? *c.message : std::string("none"));
  }
}

// A crop of zero width or height has its (empty) files; a negative height
// with a zero width too.
TEST(CropFailure, OnlyANegativeWidthOrANegativeHeightBesideAPositiveWidthFails) {
  const Picture picture(PictureFormat{}, 4, 4);
  // The P texts keep their initial values, so each failure lists all four corners as having no
  // colour.
  CornerTexts texts;
  for (const Corner corner : kCorners) {
    texts.SetX(corner, "0");
    texts.SetY(corner, "0");
  }
  struct Case {
    CropRect rect;
    std::optional<std::string> message;
  };
  // Rectangles are left, top, right, bottom. {1, 3, 1, 1} has width 0 and height -2 and passes.
  // {3, 3, 1, 1} is negative both ways, and just the width is reported.
  const Case cases[] = {
      {{1, 1, 1, 3}, std::nullopt},
      {{1, 1, 3, 1}, std::nullopt},
      {{1, 3, 1, 1}, std::nullopt},
      {{3, 1, 1, 3}, "P : Coins sans couleur : HG, HD, BG, BD. Largeur négative : -2"},
      {{3, 3, 1, 1}, "P : Coins sans couleur : HG, HD, BG, BD. Largeur négative : -2"},
      {{1, 3, 3, 1}, "P : Coins sans couleur : HG, HD, BG, BD. Hauteur négative : -2"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> message;
    try {
      CheckCropHasFiles(picture, texts, c.rect, "P");
    } catch (const Failure& failure) {
      message = failure.what();
    }
    EXPECT_EQ(message, c.message) << c.rect.left << " " << c.rect.right;
  }
}

// A colour text is the plain decimal form of 0 to 16777215, or "-1" for a position outside the
// bitmap. Signs, spaces and leading zeros are refused even where the number itself would be in
// range.
TEST(CropFailure, AColourTextIsWhatAPixelReadCanGive) {
  for (const char* text : {"0", "1", "255", "16777215", "-1"}) EXPECT_TRUE(IsColourText(text));
  for (const char* text : {"", "red", "0255", "00", "16777216", "+5", " 5", "5 ", "-2", "-0", "PHG",
                           "2147483647", "-2147483648"}) {
    EXPECT_FALSE(IsColourText(text)) << text;
  }
}

}  // namespace
}  // namespace pivex::engine

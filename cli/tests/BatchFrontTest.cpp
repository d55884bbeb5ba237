#include "cli/BatchFront.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace pivex::cli {
namespace {

const engine::SeriesStep kStep{
    7, "/d/ecran07.BMP", {10, 5, 50, 30}, "/d/RgECRAN07.bmp", "/d/RgECRAN07.jpg"};
const char* const kLine =
    "/d/ecran07.BMP : rectangle (10, 5) - (50, 30), 40 x 25 -> /d/RgECRAN07.bmp /d/RgECRAN07.jpg\n";

TEST(BatchFront, WritesOneLinePerPictureAndNoBarUnlessAsked) {
  std::ostringstream out, err;
  {
    BatchFront front(out, err, false);
    front.ShowName("ECRAN07.bmp");
    front.ShowPicture();
    front.StepDone(kStep);
  }
  EXPECT_EQ(out.str(), kLine);
  EXPECT_EQ(err.str(), "");
}

TEST(BatchFront, TheBarFollowsTheNumberAndIsClearedBeforeEachLineAndAtTheEnd) {
  std::ostringstream out, err;
  {
    BatchFront front(out, err, true);
    front.ShowName("ECRAN07.bmp");
    EXPECT_EQ(err.str(), "\r[##............................]  7/99 ECRAN07.bmp\033[K");
    err.str("");
    front.StepDone(kStep);
    EXPECT_EQ(err.str(), "\r\033[K\r[##............................]  7/99 ECRAN07.bmp\033[K");
    err.str("");
    front.ShowName("ECRAN99.bmp");
    EXPECT_EQ(err.str(), "\r[##############################] 99/99 ECRAN99.bmp\033[K");
    err.str("");
  }
  EXPECT_EQ(err.str(), "\r\033[K");
  EXPECT_EQ(out.str(), kLine);
}

}  // namespace
}  // namespace pivex::cli

#include "engine/JpegShare.h"

#include <gtest/gtest.h>

#include <string>

namespace pivex::engine {
namespace {

// The helper's share of the next `orders` JPEG files, as a pattern: 'h' for
// a picture it encodes, 'c' for one the calling thread encodes.
std::string Pattern(JpegShare& share, int orders) {
  std::string pattern;
  for (int i = 0; i < orders; ++i) pattern += share.NextAhead() ? 'h' : 'c';
  return pattern;
}

// Measures each kind of time once, in milliseconds.
JpegShare Measured(double callerAhead, double callerEncoding, double helperPlain,
                   double helperEncoding) {
  JpegShare share;
  share.CallerTime(callerAhead / 1000, true);
  share.CallerTime(callerEncoding / 1000, false);
  share.HelperTime(helperPlain / 1000, false);
  share.HelperTime(helperEncoding / 1000, true);
  return share;
}

TEST(JpegShare, OneInTwoUntilEveryKindOfTimeIsMeasured) {
  JpegShare share;
  share.CallerTime(0.001, true);
  share.HelperTime(0.006, true);
  EXPECT_EQ(Pattern(share, 8), "hchchchc");
}

TEST(JpegShare, TheShareGivesBothThreadsTheSameWorkSpreadEvenly) {
  struct Case {
    const char* name;
    double callerAhead, callerEncoding, helperPlain, helperEncoding;
    const char* pattern;  // of the first 10 orders
  };
  const Case cases[] = {
      // Equal costs on both sides: one in two.
      {"even", 1, 5, 1, 5, "hchchchchc"},
      // A calling thread that also paints each picture: the helper takes 7 in
      // 10 ((6 - 0.5) / (4 + 4) = 0.69).
      {"a busy calling thread", 2, 6, 0.5, 4.5, "hhhchhchhc"},
      // A helper slower to load than the calling thread is to encode: none.
      {"a slow helper", 1, 3, 4, 6, "cccccccccc"},
      // Encoding costs nothing more on the calling thread: all on the helper.
      {"encoding free on the helper", 1, 5, 0.5, 0.5, "hhhhhhhhhh"},
  };
  for (const Case& c : cases) {
    JpegShare share = Measured(c.callerAhead, c.callerEncoding, c.helperPlain, c.helperEncoding);
    EXPECT_EQ(Pattern(share, 10), c.pattern) << c.name;
  }
}

}  // namespace
}  // namespace pivex::engine

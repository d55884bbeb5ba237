#pragma once

namespace pivex::engine {

// Which pictures the helper encodes the JPEG file of, ahead. The calling
// thread's work on a picture is longer when it encodes the JPEG file itself,
// the helper's when it does; the share of the pictures the helper encodes is
// the one that gives both threads the same work, from the times measured so
// far (one in two until each kind was measured), those pictures spread
// evenly over the series. Which thread encodes changes no byte.
class JpegShare {
 public:
  // The calling thread's time on a picture, its JPEG file made ahead or not.
  void CallerTime(double seconds, bool madeAhead) {
    (madeAhead ? callerAhead_ : callerEncoding_).Add(seconds);
  }
  // The helper's time on a picture it prepared, encoding its JPEG file or not.
  void HelperTime(double seconds, bool encoded) {
    (encoded ? helperEncoding_ : helperPlain_).Add(seconds);
  }
  // Whether the helper encodes the JPEG file of the next picture it prepares.
  bool NextAhead();

 private:
  struct Mean {
    double sum = 0;
    int count = 0;
    void Add(double seconds) {
      sum += seconds;
      ++count;
    }
    double value() const { return sum / count; }
  };

  // With a share f of the pictures encoded ahead, the calling thread spends
  // callerAhead + (1 - f) x its encoding time a picture, and the helper
  // helperPlain + f x its own: the f that makes them equal.
  double Share() const;

  Mean callerAhead_, callerEncoding_, helperPlain_, helperEncoding_;
  int orders_ = 0;
  int ahead_ = 0;
};

}  // namespace pivex::engine

#pragma once

#include <array>
#include <string>
#include <string_view>

namespace pivex::engine {
inline namespace search {

enum class Corner : int { HG = 0, HD = 1, BG = 2, BD = 3 };
inline constexpr std::array<Corner, 4> kCorners = {Corner::HG, Corner::HD, Corner::BG, Corner::BD};

// "HG", "HD", "BG", "BD".
std::string_view CornerName(Corner corner);

// The X, Y and P texts of the four corner groups, wherever they are kept: the
// window's fields or, in pivex-batch, plain texts.
class CornerFields {
 public:
  virtual ~CornerFields() = default;
  virtual std::string X(Corner corner) const = 0;
  virtual std::string Y(Corner corner) const = 0;
  virtual std::string P(Corner corner) const = 0;
  virtual void SetX(Corner corner, const std::string& text) = 0;
  virtual void SetY(Corner corner, const std::string& text) = 0;
};

// Corner texts kept in memory. Until first written each text is its field's
// own name ("XHG", "YHG", "PHG" and so on).
class CornerTexts final : public CornerFields {
 public:
  CornerTexts();
  std::string X(Corner corner) const override { return x_[Index(corner)]; }
  std::string Y(Corner corner) const override { return y_[Index(corner)]; }
  std::string P(Corner corner) const override { return p_[Index(corner)]; }
  void SetX(Corner corner, const std::string& text) override { x_[Index(corner)] = text; }
  void SetY(Corner corner, const std::string& text) override { y_[Index(corner)] = text; }
  void SetP(Corner corner, const std::string& text) { p_[Index(corner)] = text; }

 private:
  static std::size_t Index(Corner corner) { return static_cast<std::size_t>(corner); }
  std::array<std::string, 4> x_, y_, p_;
};

// The four P texts, in the order HG, HD, BG, BD.
using CornerTextArray = std::array<std::string, 4>;
CornerTextArray PTexts(const CornerFields& fields);

// The corner texts as they stand, kept apart from the fields.
CornerTexts CopyOfTexts(const CornerFields& fields);

}  // namespace search
}  // namespace pivex::engine

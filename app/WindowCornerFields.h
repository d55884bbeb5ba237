#pragma once

#include <array>
#include <string>

#include "engine/search/CornerFields.h"

class QLineEdit;

namespace pivex::app {

// The corner groups' X, Y and P texts kept in the window's twelve fields, as
// UTF-8 bytes.
class WindowCornerFields final : public engine::CornerFields {
 public:
  struct Group {
    QLineEdit* x = nullptr;
    QLineEdit* y = nullptr;
    QLineEdit* p = nullptr;
  };

  // The groups in the order HG, HD, BG, BD.
  explicit WindowCornerFields(const std::array<Group, 4>& groups) : groups_(groups) {}

  std::string X(engine::Corner corner) const override;
  std::string Y(engine::Corner corner) const override;
  std::string P(engine::Corner corner) const override;
  void SetX(engine::Corner corner, const std::string& text) override;
  void SetY(engine::Corner corner, const std::string& text) override;

  const Group& group(engine::Corner corner) const {
    return groups_[static_cast<std::size_t>(corner)];
  }

 private:
  std::array<Group, 4> groups_;
};

}  // namespace pivex::app

#include "engine/base/FreshMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace pivex::engine {
namespace {

TEST(FreshMemory, ReserveFreshGrowsOnlyWhenTheCapacityIsShort) {
  for (const std::size_t size : {std::size_t{100}, std::size_t{5} << 20}) {
    std::vector<std::uint8_t> bytes(10, 7);
    ReserveFresh(bytes, size);
    EXPECT_GE(bytes.capacity(), size) << size;
    EXPECT_TRUE(bytes.empty()) << size;  // the old contents are dropped when it grows

    bytes.assign(size, 9);
    const std::uint8_t* memory = bytes.data();
    ReserveFresh(bytes, size / 2);  // room enough: nothing moves, nothing is lost
    EXPECT_EQ(bytes.data(), memory) << size;
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(size, 9)) << size;
  }
}

}  // namespace
}  // namespace pivex::engine

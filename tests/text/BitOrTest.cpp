/*
 * Checks that BitOr combines two 32-bit integers bit by bit, including all-ones, zero and the
 * lowest int32_t value.
 */
#include <gtest/gtest.h>

#include <limits>

#include "text/BitOr.h"

namespace quorlith {
namespace {

TEST(BitOr, CombinesBits) {
    EXPECT_EQ(BitOr(0x0F, 0xF0), 0xFF);
    EXPECT_EQ(BitOr(-1, 0), -1);
    EXPECT_EQ(BitOr(std::numeric_limits<int32_t>::min(), 1),
              std::numeric_limits<int32_t>::min() + 1);
    EXPECT_EQ(BitOr(0, 0), 0);
}

}  // namespace
}  // namespace quorlith

// BitOr: the bitwise OR of two 32-bit values, as style flags are combined.
//
// Example:
//   BitOr(0x30, 0x01) == 0x31;
#pragma once

#include <cstdint>

namespace quorlith {

int32_t BitOr(int32_t a, int32_t b);

}  // namespace quorlith

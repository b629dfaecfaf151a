/*
 * Combines two 32-bit flag values with a bitwise OR.
 */
#include "text/BitOr.h"

namespace quorlith {

int32_t BitOr(int32_t a, int32_t b) {
    return a | b;
}

}  // namespace quorlith

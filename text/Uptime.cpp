/*
 * Reads the monotonic clock as a 32-bit millisecond counter that wraps, and measures elapsed time
 * from an earlier reading by unsigned 32-bit subtraction.
 */
#include "text/Uptime.h"

#include <chrono>

namespace quorlith {

int32_t UptimeFromMilliseconds(uint64_t milliseconds) {
    return static_cast<int32_t>(static_cast<uint32_t>(milliseconds));
}

int32_t UptimeMs() {
    // steady_clock is CLOCK_MONOTONIC: time since boot, never set back.
    const auto sinceBoot = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceBoot).count();
    return UptimeFromMilliseconds(static_cast<uint64_t>(ms));
}

int64_t UptimeSince(int32_t start) {
    // The subtraction wraps in 32 bits: start -256 (0xFFFFFF00) and now 256 give 512. The result
    // converted to int64 lies in 0..2^32-1 and is never negative.
    return static_cast<uint32_t>(UptimeMs()) - static_cast<uint32_t>(start);
}

}  // namespace quorlith

// Uptime: the millisecond counter that time limits are measured with.
#pragma once

#include <cstdint>

namespace quorlith {

// Milliseconds of the monotonic clock cut to 32 bits and read as signed: wraps every 2^32 ms.
// Differences taken in 32 bits stay right across the wrap.
int32_t UptimeMs();
// The same cut applied to a reading in milliseconds (exposed so the wrap can be tested).
int32_t UptimeFromMilliseconds(uint64_t milliseconds);
// Milliseconds since an earlier UptimeMs reading, right across the wrap.
int64_t UptimeSince(int32_t start);

}  // namespace quorlith

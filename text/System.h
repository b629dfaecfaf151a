// Small system services: bitwise OR, the millisecond uptime counter, the event pump and
// writing bytes to a file.
#pragma once

#include <cstdint>

#include "text/Bytes.h"
#include "text/Text.h"

namespace quorlith {

int32_t BitOr(int32_t a, int32_t b);
// Milliseconds of the monotonic clock cut to 32 bits and read as signed: wraps every 2^32 ms.
int32_t UptimeMs();
// The same cut applied to a reading in milliseconds (exposed so the wrap can be tested).
int32_t UptimeFromMilliseconds(uint64_t milliseconds);
// Dispatches the calling thread's pending Qt events; does nothing without an application object.
void PumpEvents();
// Creates or truncates the file and writes the bytes. False for an empty path or a failed write.
bool WriteBytesToFile(const Text& path, const Bytes& bytes);

}  // namespace quorlith

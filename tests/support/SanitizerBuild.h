// Whether this test binary runs under a sanitizer, which slows the code several times over
// (AddressSanitizer also keeps freed memory aside): time and memory bounds scale with it, and
// must still be able to fail there.
#pragma once

namespace quorlith {

#if defined(__SANITIZE_ADDRESS__)  // GCC
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)  // Clang
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

#if defined(__SANITIZE_THREAD__)  // GCC
inline constexpr bool kUnderThreadSanitizer = true;
#elif defined(__has_feature)  // Clang
#if __has_feature(thread_sanitizer)
inline constexpr bool kUnderThreadSanitizer = true;
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif

// How many times the allowance of a wall-clock bound (the time a call may take past its limit,
// or to return at once) grows under ThreadSanitizer. Measured on the development machine with
// builds running beside the tests, a 1 s limit came back 0.4-11 ms late under ThreadSanitizer
// (0.3-11 ms without), and a call with no time at all returned within 30 ms (20 ms without):
// the allowances (0.8 s late, 0.5 s at once) hold that many times over. Half as much again
// leaves room for the sanitizer stage running beside the others; a call 1.2 s late still fails
// there.
inline constexpr double kWallClockAllowanceFactor = kUnderThreadSanitizer ? 1.5 : 1;

}  // namespace quorlith

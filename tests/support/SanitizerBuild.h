// Whether this test binary runs under AddressSanitizer, which slows the code several times over
// and keeps freed memory aside: time and memory bounds scale with it, and must still be able to
// fail there.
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

}  // namespace quorlith

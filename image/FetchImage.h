// FetchImage: downloads one image through WebAccess and returns it re-encoded.
#pragma once

#include <cstdint>
#include <optional>

#include "image/ImageLibrary.h"
#include "text/Bytes.h"
#include "text/Text.h"

namespace quorlith {

// The most body bytes a picture download takes; a larger answer gives empty Bytes. A captcha is a
// few KB: the bound still takes the largest picture the re-encoding accepts even uncompressed at
// 16 bits a sample with alpha, 8 bytes a pixel, twice over (6 MiB), and stops an endless or
// giant answer long before it costs memory.
inline constexpr int64_t kPictureBodyLimit = 2 * 8 * kMaxImagePixels;

// url is passed on to WebAccess by reference (it may gain "http://"). responseHeaders receives
// the raw response headers when supplied. formatCode absent is 3 (GIF); timeLimitSeconds absent
// is 10. Empty Bytes when anything went wrong.
Bytes FetchImage(Text& url, const Text& proxy = Text(), Text* responseHeaders = nullptr,
                 std::optional<int32_t> formatCode = std::nullopt,
                 std::optional<int32_t> timeLimitSeconds = std::nullopt);

}  // namespace quorlith

// FetchImage: downloads one image through WebAccess and returns it re-encoded. The re-encoding
// runs on a worker thread, as the download does, while the caller's events keep running.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "image/ImageLibrary.h"
#include "text/Bytes.h"
#include "text/Text.h"

namespace quorlith {

// The most body bytes a picture download takes; a larger answer gives empty Bytes. A captcha is a
// few KB: the bound still takes the largest picture the re-encoding accepts even uncompressed at
// 16 bits a sample with alpha, 8 bytes a pixel, twice over (6 MiB), and stops an endless or
// giant answer long before it costs memory.
inline constexpr int64_t kPictureBodyLimit = kMaxImagePixels * 8 * 2;

// The longest the re-encoding of a downloaded picture may take; past it the worker is abandoned
// and the call gives empty Bytes. With the picture box's own decode of the GIF (a few
// milliseconds at the largest), any picture is shown or given up within a second of arriving.
// After StripMetadata the slowest picture allowed, random colours at the largest size, takes
// about a third of this on the 2-core development machine.
inline constexpr int64_t kPictureWorkLimitMs = 800;

// url is passed on to WebAccess by reference (it may gain "http://"). responseHeaders receives
// the raw response headers when supplied. formatCode absent is 3 (GIF); timeLimitSeconds absent
// is 10, and the limit covers the download and the re-encoding together. Empty Bytes when anything
// went wrong, the time ran out or the re-encoding took longer than kPictureWorkLimitMs.
Bytes FetchImage(Text& url, const Text& proxy = Text(), Text* responseHeaders = nullptr,
                 std::optional<int32_t> formatCode = std::nullopt,
                 std::optional<int32_t> timeLimitSeconds = std::nullopt);

// For tests: hook runs on the worker before each re-encoding that FetchImage starts (an empty
// function: nothing), so that a test can make a re-encoding as slow as it likes.
void SetBeforeReencodeHookForTesting(std::function<void()> hook);

}  // namespace quorlith

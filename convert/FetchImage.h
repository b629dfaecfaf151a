// FetchImage: downloads one image through WebAccess and returns it re-encoded.
#pragma once

#include <cstdint>
#include <optional>

#include "text/Bytes.h"
#include "text/Text.h"

namespace quorlith {

// url is passed on to WebAccess by reference (it may gain "http://"). responseHeaders receives
// the raw response headers when supplied. formatCode absent is 3 (GIF); timeLimitSeconds absent
// is 10. Empty Bytes when anything went wrong.
Bytes FetchImage(Text& url, const Text& proxy = Text(), Text* responseHeaders = nullptr,
                 std::optional<int32_t> formatCode = std::nullopt,
                 std::optional<int32_t> timeLimitSeconds = std::nullopt);

}  // namespace quorlith

#include "convert/FetchImage.h"

#include "convert/ImageBounds.h"
#include "convert/ImageReencode.h"
#include "web/WebAccess.h"

namespace quorlith {

namespace {

// A captcha is a few KB. The bound still takes the largest picture the re-encoding accepts even
// uncompressed at 16 bits a sample with alpha, 8 bytes a pixel, twice over (8 MiB), and stops an
// endless or giant answer long before it costs memory.
constexpr int64_t kPictureBodyLimit = 2 * 8 * kMaxImagePixels;

}  // namespace

Bytes FetchImage(Text& url, const Text& proxy, Text* responseHeaders,
                 std::optional<int32_t> formatCode, std::optional<int32_t> timeLimitSeconds) {
    const int32_t format = formatCode.value_or(3);
    const int32_t limit = timeLimitSeconds.value_or(10);
    // The headers are always asked for; without a caller's variable they land here and go.
    Text headers;
    Text* headersOut = responseHeaders ? responseHeaders : &headers;
    const Bytes body = WebAccessWithin(kPictureBodyLimit, url, std::nullopt, proxy, Text(), Bytes(),
                                       Text(), limit, headersOut);
    Bytes reencoded;
    ReencodeImage(body, format, Text(), &reencoded);
    return reencoded;
}

}  // namespace quorlith

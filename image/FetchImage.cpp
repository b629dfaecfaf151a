#include "image/FetchImage.h"

#include "image/ImageReencode.h"
#include "web/WebAccess.h"

namespace quorlith {

Bytes FetchImage(Text& url, const Text& proxy, Text* responseHeaders,
                 std::optional<int32_t> formatCode, std::optional<int32_t> timeLimitSeconds) {
    const int32_t format = formatCode.value_or(3);
    const int32_t limit = timeLimitSeconds.value_or(10);
    // The headers are always asked for; without a caller's variable they land here and go.
    Text headers;
    Text* headersOut = responseHeaders ? responseHeaders : &headers;
    const Bytes body = WebAccessWithin(kPictureBodyLimit, url, /*method=*/std::nullopt, proxy,
                                       /*headers=*/Text(), /*body=*/Bytes(), /*cookies=*/Text(),
                                       limit, headersOut);
    Bytes reencoded;
    ReencodeImage(body, format, /*outputPath=*/Text(), &reencoded);
    return reencoded;
}

}  // namespace quorlith

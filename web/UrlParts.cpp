#include "web/UrlParts.h"

#include <cmath>
#include <limits>

namespace quorlith {

namespace {

// Truncates toward zero; values outside the 32-bit range (or not a number) cannot name a port,
// so they are pinned rather than left to an undefined conversion.
int32_t TruncateToInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

}  // namespace

Text UrlHost(const Text& url) {
    Text host = TextReplace(url, "https://", "", /*start=*/1, /*count=*/-1, /*caseSensitive=*/true);
    host = TextReplace(host, "http://", "", /*start=*/1, /*count=*/-1, /*caseSensitive=*/true);
    const int32_t slash = TextFind(host, "/");
    if (slash != -1) host = TextLeft(host, slash - 1);
    const int32_t colon = TextFind(host, ":");
    if (colon != -1) host = TextLeft(host, colon - 1);
    return TextToLower(host);
}

Text UrlPath(const Text& url) {
    return UrlPath(url, UrlHost(url));
}

Text UrlPath(const Text& url, const Text& host) {
    // The host is looked for after a leading scheme that UrlHost removed: a host such as "h" or
    // "t" would otherwise be found inside "http://" and the scheme's slashes taken for the path.
    int32_t from = 1;
    if (TextLeft(url, 7) == Text("http://")) from = 8;
    if (TextLeft(url, 8) == Text("https://")) from = 9;
    const int32_t hostAt = TextFind(url, host, from, /*ignoreCase=*/true);
    // Searching from where the host begins keeps the scheme's two slashes out of the path.
    const int32_t slash = TextFind(url, "/", hostAt, /*ignoreCase=*/true);
    if (slash == -1) return "/";
    return TextRight(url, TextLength(url) - slash + 1);
}

int32_t UrlPort(const Text& url) {
    Text authority;
    if (TextCompare(TextLeft(url, 7), "http://") == 0) {
        const int32_t slash = TextFind(url, "/", /*start=*/8, /*ignoreCase=*/true);
        authority = slash != -1 ? TextMid(url, /*start=*/8, slash - 8)
                                : TextRight(url, TextLength(url) - 7);
    } else {
        const int32_t slash = TextFind(url, "/", /*start=*/std::nullopt, /*ignoreCase=*/true);
        authority = slash != -1 ? TextLeft(url, slash - 1) : url;
    }
    const int32_t colon = TextFind(authority, ":", /*start=*/1, /*ignoreCase=*/true);
    const Text portText =
        colon == -1 ? Text("80") : TextRight(authority, TextLength(authority) - colon);
    return TruncateToInt32(TextToNumber(portText));
}

}  // namespace quorlith

#include "web/UrlParts.h"

#include <curl/curl.h>

#include <cmath>
#include <limits>
#include <memory>

#include "text/AsciiText.h"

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

struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
    void operator()(char* text) const { curl_free(text); }
};
using UrlPtr = std::unique_ptr<CURLU, CurlUrlDeleter>;
using CurlText = std::unique_ptr<char, CurlUrlDeleter>;

std::optional<std::string> Part(CURLU* url, CURLUPart part, unsigned int flags) {
    char* text = nullptr;
    const CURLUcode result = curl_url_get(url, part, &text, flags);
    const CurlText owned(text);
    if (result != CURLUE_OK || text == nullptr) return std::nullopt;
    return std::string(text);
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

std::optional<Authority> UrlAuthority(const Text& url) {
    const UrlPtr parsed(curl_url());
    if (!parsed) return std::nullopt;
    // Only the authority is wanted: a path or query libcurl would otherwise refuse does not
    // matter here.
    if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(),
                     CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_PATH_AS_IS) != CURLUE_OK) {
        return std::nullopt;
    }
    const std::optional<std::string> scheme = Part(parsed.get(), CURLUPART_SCHEME, 0);
    if (!scheme || (*scheme != "http" && *scheme != "https")) return std::nullopt;
    const std::optional<std::string> host = Part(parsed.get(), CURLUPART_HOST, 0);
    const std::optional<std::string> port = Part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!host || host->empty() || !port) return std::nullopt;
    int32_t number = 0;
    for (char c : *port) {
        if (c < '0' || c > '9' || number > 65535) return std::nullopt;
        number = number * 10 + (c - '0');
    }
    if (number < 1 || number > 65535) return std::nullopt;
    return Authority{AsciiLower(*host), number};
}

bool IsBracketedIpv6(std::string_view text) {
    if (text.size() < 4 || text.front() != '[' || text.back() != ']') return false;
    // Hex digits, ':' and the dots of an embedded IPv4 address only: no zone, no name.
    for (char c : text.substr(1, text.size() - 2)) {
        const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
                             (c >= 'A' && c <= 'F') || c == ':' || c == '.';
        if (!allowed) return false;
    }
    const UrlPtr parsed(curl_url());
    if (!parsed) return false;
    const std::string host(text);
    return curl_url_set(parsed.get(), CURLUPART_HOST, host.c_str(), 0) == CURLUE_OK;
}

}  // namespace quorlith

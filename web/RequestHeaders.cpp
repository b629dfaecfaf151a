#include "web/RequestHeaders.h"

#include <algorithm>
#include <string_view>

#include "text/AsciiText.h"
#include "text/MarkerCut.h"

namespace quorlith {

const Text kDefaultAgent(
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; "
    ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)");

namespace {

const Text kDefaultAccept(
    "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n");

// Every header-name test looks at the whole working text, any letter case.
bool Contains(const Text& text, const Text& sought) {
    return TextFind(text, sought, /*start=*/1, /*ignoreCase=*/true) != -1;
}

}  // namespace

bool IsSecureUrl(const Text& url) {
    return TextFind(TextToLower(url), "https://") != -1;
}

Text AgentText(const Text& headers) {
    if (!Contains(headers, "User-Agent:")) return kDefaultAgent;
    return TextTrim(TextBetween(headers, "User-Agent:", "\r\n"));
}

uint32_t RequestFlagWord(const Text& cookies, bool redirectsAllowed, bool secure) {
    uint32_t flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NEED_FILE;
    if (!TextTrim(cookies).empty()) flags |= INTERNET_FLAG_NO_COOKIES;
    if (!redirectsAllowed) flags |= INTERNET_FLAG_NO_AUTO_REDIRECT;
    flags |= secure ? INTERNET_FLAG_SECURE : INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
    return flags;
}

Text RequestHeaderText(const Text& headers, const Text& url, const Text& method, const Bytes& body,
                       const Text& cookies) {
    Text text = headers;
    if (!Contains(text, "Accept")) text = TextConcat(text, kDefaultAccept);
    if (Contains(text, "RefererNo")) {
        // Only the exact spelling is removed; another spelling still stops the Referer line.
        text = TextReplace(text, "RefererNo", "", /*start=*/1, /*count=*/1, /*caseSensitive=*/true);
    } else if (!Contains(text, "Referer")) {
        text = TextConcat(text, "Referer: ", url, "\r\n");
    }
    if (!Contains(text, "Accept-Language")) text = TextConcat(text, "Accept-Language: zh-cn\r\n");

    const bool isGet = method == Text("GET");
    const bool isPost = method == Text("POST");
    if (isPost && !body.empty()) {
        if (!Contains(text, "Content-Type")) {
            text = TextConcat(text, "Content-Type: application/x-www-form-urlencoded\r\n");
        }
        if (!Contains(text, "Content-Length")) {
            text = TextConcat(text, "Content-Length: ", IntegerToText(body.size()), "\r\n");
        }
    }
    if ((isGet || isPost) && !cookies.empty()) {
        text = TextConcat(text, "Cookie: ", cookies, "\r\n\r\n");
    }
    return text;
}

std::vector<std::string> CurlHeaderLines(const Text& headerText, bool proxied) {
    std::vector<std::string> lines;
    std::string_view rest = headerText.view();
    while (!rest.empty()) {
        const auto breakAt =
            std::find_if(rest.begin(), rest.end(), [](char c) { return c == '\r' || c == '\n'; });
        const size_t end = breakAt == rest.end() ? std::string_view::npos
                                                 : static_cast<size_t>(breakAt - rest.begin());
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty()) continue;
        const size_t colon = line.find(':');
        const std::string_view name = colon == std::string_view::npos
                                          ? std::string_view()
                                          : TrimBlanks(line.substr(0, colon), kSpaceAndTab);
        // libcurl writes the Content-Length of the body itself, so that the length always
        // matches what is sent and a redirect that turns the POST into a GET drops it; a line
        // handed over would go out with that GET too and leave the server waiting for a body.
        if (EqualsIgnoringAsciiCase(name, "Content-Length")) continue;
        const bool blank =
            colon != std::string_view::npos && IsAllBlank(line.substr(colon + 1), kSpaceAndTab);
        // A blank Cookie line says nothing, and would be a second Cookie line beside the one
        // built from the cookie store.
        if (blank && EqualsIgnoringAsciiCase(name, "Cookie")) continue;
        if (blank && colon > 0) {
            // libcurl drops "Name:" with nothing after it (that spelling removes a header);
            // "Name;" is how it is told to send the header with an empty value.
            lines.emplace_back(line.substr(0, colon)).push_back(';');
        } else {
            lines.emplace_back(line);
        }
    }
    // Removals of what libcurl would add by itself; never sent, and a caller's own line of the
    // same name is found first.
    lines.emplace_back("Accept:");
    lines.emplace_back("Expect:");
    lines.emplace_back("Content-Type:");
    if (proxied) lines.emplace_back("Proxy-Connection:");
    return lines;
}

bool IsCredentialLine(std::string_view line) {
    const size_t colon = line.find_first_of(":;");
    if (colon == std::string_view::npos) return false;
    const std::string_view name = TrimBlanks(line.substr(0, colon), kSpaceAndTab);
    return EqualsIgnoringAsciiCase(name, "Cookie") ||
           EqualsIgnoringAsciiCase(name, "Authorization");
}

}  // namespace quorlith

// The request side of one exchange: the agent text, the request flag word and the header text
// with its default lines, and the header lines as they are handed to libcurl.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/Bytes.h"
#include "text/Text.h"

namespace quorlith {

// The agent sent when the caller's header text has no "User-Agent:" line.
extern const Text kDefaultAgent;

// The request flag bits and what they mean for the exchange.
inline constexpr uint32_t INTERNET_FLAG_RELOAD = 0x80000000;     // never answered from a cache
inline constexpr uint32_t INTERNET_FLAG_NEED_FILE = 0x00000010;  // no effect here
inline constexpr uint32_t INTERNET_FLAG_NO_COOKIES =
    0x00080000;  // cookie store neither used nor fed
inline constexpr uint32_t INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000;  // redirects not followed
inline constexpr uint32_t INTERNET_FLAG_SECURE = 0x00800000;            // TLS, port 443
// Redirects from http to https are followed.
inline constexpr uint32_t INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS = 0x00004000;

// Secure when the lower-cased URL holds "https://" anywhere, not only at its start:
// IsSecureUrl("http://h/r?u=https://x") is true.
bool IsSecureUrl(const Text& url);

// The trimmed value of the first "User-Agent:" line (any case), or kDefaultAgent when the text
// has none. A User-Agent line without CR LF after it gives an empty agent.
Text AgentText(const Text& headers);

// RELOAD | NEED_FILE, plus NO_COOKIES when the trimmed cookie text is not empty, NO_AUTO_REDIRECT
// when redirects are not allowed, and SECURE or else IGNORE_REDIRECT_TO_HTTPS.
// RequestFlagWord("", true, false) == 0x80004010.
uint32_t RequestFlagWord(const Text& cookies, bool redirectsAllowed, bool secure);

// The caller's header text with the default lines appended (Accept, Referer, Accept-Language,
// then for a POST with a body Content-Type and Content-Length, then the Cookie line when the
// cookie text is not empty). Nothing is put between the caller's last line and the first
// appended one, so a caller's text without a final CR LF gets that line glued to its last one.
// A "RefererNo" marker is removed and stops the Referer line. Any method other than "GET" or
// "POST" gets no Content or Cookie lines.
Text RequestHeaderText(const Text& headers, const Text& url, const Text& method, const Bytes& body,
                       const Text& cookies);

// The header text cut into the entries libcurl sends, in order: one per line (CR and LF both
// end a line, empty lines are dropped). A line whose value is blank is handed over as "Name;",
// libcurl's spelling for a header sent with an empty value, except a blank Cookie line, which
// is dropped. Content-Length lines are dropped: libcurl writes the body's true length itself
// (after the other lines). After them come the entries that stop libcurl from adding lines of
// its own (Accept, Expect, Content-Type, and for a proxied request Proxy-Connection); a line the
// caller sends under one of those names takes precedence.
std::vector<std::string> CurlHeaderLines(const Text& headerText, bool proxied);

// A header line that carries credentials (Cookie or Authorization, any case), which a redirect
// takes only to the scheme, host and port the request was first made to, as libcurl does.
bool IsCredentialLine(std::string_view line);

}  // namespace quorlith

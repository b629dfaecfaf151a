// URL dissection. None of the first three can fail: an absent part gives a fixed value ("" for the
// host, "/" for the path, 80 for the port).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/Text.h"

namespace quorlith {

// Host without scheme, path or port, lower-cased. "http://" and "https://" are removed wherever
// they stand, in exact case: UrlHost("http://Host.Test:8080/a") == "host.test".
Text UrlHost(const Text& url);
// From the first "/" at or after the host to the end; "/" when none. UrlPath("http://h") == "/".
Text UrlPath(const Text& url);
// The same, for a caller that already holds UrlHost(url).
Text UrlPath(const Text& url, const Text& host);
// The port written in the URL, 80 when none; UrlPort("http://host:/x") == 0.
int32_t UrlPort(const Text& url);

// The host and port of an http or https URL as libcurl's URL parser reads them, for what the
// three above cannot read: a bracketed IPv6 host (they take its first ':' for the port's) and the
// port of an https URL. The host is in lower case, an IPv6 host in its brackets; the port is the
// one written, or the scheme's default. Nothing for a URL libcurl refuses or of another scheme:
// UrlAuthority("https://[::1]:8443/x") == {"[::1]", 8443}; UrlAuthority("https://h/") ==
// {"h", 443}.
struct Authority {
    std::string host;
    int32_t port = 0;
    bool operator==(const Authority&) const = default;
};
std::optional<Authority> UrlAuthority(const Text& url);

// Whether text is an IPv6 address in brackets, as a URL writes it: IsBracketedIpv6("[::1]").
bool IsBracketedIpv6(std::string_view text);

}  // namespace quorlith

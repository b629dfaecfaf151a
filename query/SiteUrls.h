// The two pages of the results web site. The program talks to the host fixed at build time
// (QUORLITH_SITE_HOST) unless its command line names another one (--site); the handlers take
// the addresses as a value, so that tests can point them at a server of their own.
#pragma once

#include <string>
#include <string_view>

#include "text/Text.h"

namespace quorlith {

struct SiteUrls {
    Text captcha;  // GET: the captcha picture; its answer sets the session cookie
    Text result;   // POST: the score query
};

// "http://" + host + "/yzm.asp" and "http://" + host + "/xkcfresult.asp". The host may carry a
// port ("127.0.0.1:8936").
SiteUrls SiteUrlsForHost(const Text& host);

// What is wrong with host as a site's host, or "" when nothing is. A site's host is a host name
// or an IPv4 address (parts of letters, digits, '-' and '_' between single dots, none starting
// or ending with '-'), optionally followed by ':' and a port from 1 to 65535:
// SiteHostFault("results.example.cn:8080") == ""; SiteHostFault("http://h") names the scheme.
// IPv6 addresses are refused: the URL dissection takes the first ':' for the port's.
std::string SiteHostFault(std::string_view host);

// The site this build was made for.
Text BuiltInSiteHost();
SiteUrls BuiltInSiteUrls();
Text CaptchaUrl();
Text ResultUrl();

}  // namespace quorlith

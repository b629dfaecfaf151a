// The two pages of the results web site. The program talks to the host fixed at build time
// (QUORLITH_SITE_HOST, over http) unless its command line names another site (--site, http or
// https); the handlers take the addresses as a value, so that tests can point them at a server
// of their own.
#pragma once

#include <string>
#include <string_view>

#include "text/Text.h"

namespace quorlith {

struct SiteUrls {
    Text captcha;  // GET: the captcha picture; its answer sets the session cookie
    Text result;   // POST: the score query
};

// The scheme (http when none is given, in lower case), the host and port, and "/yzm.asp" or
// "/xkcfresult.asp": SiteUrlsForHost("127.0.0.1:8936").captcha ==
// "http://127.0.0.1:8936/yzm.asp"; SiteUrlsForHost("HTTPS://h").result ==
// "https://h/xkcfresult.asp". The site is one that SiteHostFault accepts.
SiteUrls SiteUrlsForHost(const Text& site);

// What is wrong with site as the results web site, or "" when nothing is. A site is an optional
// scheme, "http://" or "https://" in any letter case, then a host, optionally followed by ':' and
// a port from 1 to 65535. A host is a host name or an IPv4 address (parts of letters, digits, '-'
// and '_' between single dots, none starting or ending with '-'), or an IPv6 address in brackets.
// No user name, path, query or fragment: SiteHostFault("https://results.example.cn:8443") == "",
// SiteHostFault("[::1]:8936") == ""; SiteHostFault("ftp://h") names the scheme.
std::string SiteHostFault(std::string_view site);

// The host and port a site's address names, for saying which site could not be reached: the
// port always written, the scheme's default when the address has none; an IPv6 host in its
// brackets. SiteName("http://127.0.0.1:8936/yzm.asp") == "127.0.0.1:8936",
// SiteName("https://h/yzm.asp") == "h:443", SiteName("http://[::1]:8936/x") == "[::1]:8936".
// An address that names no host gives "".
Text SiteName(const Text& url);
// The same with the port left out where it is the scheme's own (80 for http, 443 for https),
// as a score sheet on paper names its site: ShortSiteName("https://h:443/x") == "h",
// ShortSiteName("http://127.0.0.1:8936/x") == "127.0.0.1:8936".
Text ShortSiteName(const Text& url);

// The site this build was made for.
Text BuiltInSiteHost();
SiteUrls BuiltInSiteUrls();
Text CaptchaUrl();
Text ResultUrl();

}  // namespace quorlith

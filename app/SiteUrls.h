// The two pages of the results web site. The program talks to the host fixed at build time
// (QUORLITH_SITE_HOST); the handlers take the addresses as a value, so that tests can point them
// at a server of their own.
#pragma once

#include "text/Text.h"

namespace quorlith {

struct SiteUrls {
    Text captcha;  // GET: the captcha picture; its answer sets the session cookie
    Text result;   // POST: the score query
};

// "http://" + host + "/yzm.asp" and "http://" + host + "/xkcfresult.asp". The host may carry a
// port ("127.0.0.1:8936").
SiteUrls SiteUrlsForHost(const Text& host);

// The site this build was made for.
SiteUrls BuiltInSiteUrls();
Text CaptchaUrl();
Text ResultUrl();

}  // namespace quorlith

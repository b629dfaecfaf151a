/*
 * Builds the addresses of the site's two pages from a host name, the built-in host being
 * QUORLITH_SITE_HOST, without which the build stops at the #error check.
 */
#include "app/SiteUrls.h"

#ifndef QUORLITH_SITE_HOST
#error "QUORLITH_SITE_HOST must be defined by the build"
#endif

namespace quorlith {

SiteUrls SiteUrlsForHost(const Text& host) {
    return SiteUrls{TextConcat("http://", host.view(), "/yzm.asp"),
                    TextConcat("http://", host.view(), "/xkcfresult.asp")};
}

SiteUrls BuiltInSiteUrls() {
    return SiteUrlsForHost(QUORLITH_SITE_HOST);
}

Text CaptchaUrl() {
    return BuiltInSiteUrls().captcha;
}

Text ResultUrl() {
    return BuiltInSiteUrls().result;
}

}  // namespace quorlith

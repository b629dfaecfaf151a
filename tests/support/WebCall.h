// WebCall: WebAccess's optional parameters by name, so that a test names the ones it sets and
// leaves out the rest (each default is WebAccess's own).
//
// Example:
//   Text url("127.0.0.1:8080/");
//   Text headers;
//   CallWebAccess(url, {.limitSeconds = 10, .returnedHeaders = &headers});
//   bool overBound = false;
//   CallWebAccessWithin({.redirectsStayOnHost = true}, url, {.method = 1}, &overBound);
#pragma once

#include <cstdint>
#include <optional>

#include "text/Bytes.h"
#include "text/Text.h"
#include "web/WebAccess.h"

namespace quorlith {

// The fields in WebAccess's order, which designated initializers keep.
struct WebCall {
    std::optional<int32_t> method = std::nullopt;  // 1 is POST
    Text proxy = Text();
    Text headers = Text();
    Bytes body = Bytes();
    Text cookies = Text();
    std::optional<int32_t> limitSeconds = std::nullopt;
    Text* returnedHeaders = nullptr;
    std::optional<int32_t> conversion = std::nullopt;
    Text* returnedCookies = nullptr;
    std::optional<bool> redirects = std::nullopt;
};

inline Bytes CallWebAccess(Text& url, const WebCall& call) {
    return WebAccess(url, call.method, call.proxy, call.headers, call.body, call.cookies,
                     call.limitSeconds, call.returnedHeaders, call.conversion, call.returnedCookies,
                     call.redirects);
}

// WebAccessWithin the bounds, the other parameters by name as for CallWebAccess.
inline Bytes CallWebAccessWithin(const ExchangeBounds& bounds, Text& url, const WebCall& call,
                                 bool* overBound = nullptr) {
    return WebAccessWithin(bounds, url, call.method, call.proxy, call.headers, call.body,
                           call.cookies, call.limitSeconds, call.returnedHeaders, call.conversion,
                           call.returnedCookies, call.redirects, overBound);
}

}  // namespace quorlith

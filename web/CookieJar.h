// The process-wide cookie store: Netscape-format cookie lines (domain, subdomain flag, path,
// secure flag, expiry, name, value, tab-separated) behind a mutex. Each exchange that uses stored
// cookies loads a copy into its own libcurl handle and merges back what libcurl holds once the
// exchange has completed, so overlapping exchanges never share a cookie engine.
// A cookie is identified by its domain, subdomain flag, path and name.
//
// The jar is bounded, as a browser's is: every exchange loads the whole jar into its cookie
// engine, at a cost that grows with the square of the count (10,000 cookies cost each request
// seconds), so a server that floods Set-Cookie lines must not be able to slow or stall every
// later request. A new cookie is refused while its domain holds kMaxCookiesPerHost cookies or the
// jar holds kMaxCookies; cookies already stored can still be changed and removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "text/Text.h"

namespace quorlith {

inline constexpr size_t kMaxCookiesPerHost = 150;
inline constexpr size_t kMaxCookies = 1000;

// A copy of every stored line, for loading into one exchange.
std::vector<std::string> CookieJarLines();

// Brings back what one exchange changed: `before` is what was loaded into it, `after` what its
// cookie engine held at its end. New and changed cookies are stored; a cookie the exchange
// dropped (expired or deleted by the server) is removed, unless another exchange has changed it
// since. Cookies the exchange did not touch are left as they are in the jar.
void CookieJarMerge(const std::vector<std::string>& before, const std::vector<std::string>& after);

// Stores one cookie bound to exactly this host (no subdomains), whatever Domain the data names.
// data is the value followed by attributes, as in "XYZ; path=/; expires=...": path (default
// "/"), expires, max-age and secure are honoured; a cookie already expired removes the stored
// one. A blank name, or a name or value that a cookie line cannot hold, is refused (false); a new
// cookie for which the jar has no room is dropped.
bool CookieJarSetCookie(const Text& host, const Text& name, const Text& data);

// Forgets every cookie (for tests).
void CookieJarClear();

// The identity of a Netscape cookie line: domain (lower case, without "#HttpOnly_"), subdomain
// flag, path and name; empty for a line that is not a cookie line.
std::string CookieLineKey(const std::string& line);

}  // namespace quorlith

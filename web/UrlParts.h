// URL dissection. None of these can fail: an absent part gives a fixed value ("" for the host, "/"
// for the path, 80 for the port).
#pragma once

#include <cstdint>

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

}  // namespace quorlith

// URL dissection and marker cutting. None of these can fail: an absent part or marker gives a
// fixed value ("" for the cutting routines, "/" for the path, 80 for the port).
#pragma once

#include <cstdint>
#include <optional>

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
// The text between the first left marker and the next right marker; "#引号" in a marker stands
// for a double quote. caseSensitive absent: case is ignored.
Text TextBetween(const Text& text, const Text& left, const Text& right,
                 std::optional<int32_t> start = std::nullopt, bool caseSensitive = false);
// The text before the first marker, "" when there is none. ignoreCase absent: exact case.
Text TextBefore(const Text& text, const Text& marker, std::optional<int32_t> start = std::nullopt,
                bool ignoreCase = false);

}  // namespace quorlith

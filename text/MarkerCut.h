// Marker cutting: the text between two markers, or before one. Neither can fail: a marker that
// is not found gives "".
#pragma once

#include <cstdint>
#include <optional>

#include "text/Text.h"

namespace quorlith {

// The text between the first left marker and the next right marker; "#引号" in a marker stands
// for a double quote. caseSensitive absent: case is ignored.
Text TextBetween(const Text& text, const Text& left, const Text& right,
                 std::optional<int32_t> start = std::nullopt, bool caseSensitive = false);
// The text before the first marker, "" when there is none. ignoreCase absent: exact case.
Text TextBefore(const Text& text, const Text& marker, std::optional<int32_t> start = std::nullopt,
                bool ignoreCase = false);

}  // namespace quorlith

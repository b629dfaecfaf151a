#include "text/MarkerCut.h"

namespace quorlith {

namespace {

// "#引号": the placeholder a caller writes where a marker needs a double quote.
const Text kQuotePlaceholder("#\xD2\xFD\xBA\xC5");

Text WithQuotes(const Text& marker) {
    return TextReplace(marker, kQuotePlaceholder, "\"", /*start=*/1, /*count=*/-1,
                       /*caseSensitive=*/true);
}

}  // namespace

Text TextBetween(const Text& text, const Text& left, const Text& right,
                 std::optional<int32_t> start, bool caseSensitive) {
    const Text leftMarker = WithQuotes(left);
    const Text rightMarker = WithQuotes(right);
    const int32_t at = TextFind(text, leftMarker, start, !caseSensitive);
    if (at == -1) return "";
    const Text rest = TextRight(text, TextLength(text) - at - TextLength(leftMarker) + 1);
    // The same start position again, now counted within the rest.
    const int32_t end = TextFind(rest, rightMarker, start, !caseSensitive);
    if (end == -1) return "";
    return TextLeft(rest, end - 1);
}

Text TextBefore(const Text& text, const Text& marker, std::optional<int32_t> start,
                bool ignoreCase) {
    const int32_t from = start.has_value() && *start >= 1 ? *start : 1;
    const int32_t at = TextFind(text, marker, from, ignoreCase);
    if (at == -1) return "";
    return TextLeft(text, at - 1);
}

}  // namespace quorlith

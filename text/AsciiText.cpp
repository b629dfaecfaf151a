/*
 * Folds whole strings to ASCII lower case, compares and prefix-matches them ignoring ASCII case,
 * and appends a byte percent-encoded.
 */
#include "text/AsciiText.h"

#include <algorithm>

namespace quorlith {

std::string AsciiLower(std::string_view s) {
    std::string lower(s);
    for (char& c : lower) c = AsciiLower(c);
    return lower;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // The lengths are checked first, so std::equal never reads past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

bool StartsWithIgnoringAsciiCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsIgnoringAsciiCase(s.substr(0, prefix.size()), prefix);
}

void AppendPercentByte(std::string& out, char byte) {
    // Unsigned, so the shift takes the high four bits with no sign bits: 0xE9 gives "%E9".
    const auto b = static_cast<unsigned char>(byte);
    out.push_back('%');
    out.push_back(kUpperHexDigits[static_cast<size_t>(b >> 4)]);
    out.push_back(kUpperHexDigits[static_cast<size_t>(b & 0xF)]);
}

}  // namespace quorlith

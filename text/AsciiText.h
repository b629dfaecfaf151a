// AsciiText: the bytes of ASCII protocols (HTTP headers, cookies, HTML and CSS): blanks, trimming,
// letter case and hexadecimal digits. Only A-Z fold onto a-z and only the ASCII blanks named here
// are blanks, whatever the locale; every other byte stands for itself. Nothing here steps by code
// page 936 characters (Text's own TextTrim, TextToLower and TextCompare do).
//
// Example:
//   const std::string_view name = TrimBlanks(" Max-Age \t", kSpaceAndTab);  // "Max-Age"
//   const std::string lower = AsciiLower(name);                              // "max-age"
#pragma once

#include <string>
#include <string_view>

#include "text/CharacterSearch.h"

namespace quorlith {

// The blanks of HTML and CSS: space, tab, line feed, carriage return and form feed.
inline constexpr std::string_view kAsciiBlanks = " \t\n\r\f";
// The blanks HTTP allows around a header's or a cookie's parts: space and tab.
inline constexpr std::string_view kSpaceAndTab = " \t";

constexpr bool IsAsciiBlank(char c, std::string_view blanks = kAsciiBlanks) {
    return blanks.find(c) != std::string_view::npos;
}
// True for the empty text too.
constexpr bool IsAllBlank(std::string_view s, std::string_view blanks = kAsciiBlanks) {
    return s.find_first_not_of(blanks) == std::string_view::npos;
}
// The text without the blanks at either end; empty when it is all blank.
constexpr std::string_view TrimBlanks(std::string_view s, std::string_view blanks = kAsciiBlanks) {
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// A-Z onto a-z.
constexpr char AsciiLower(char c) {
    return static_cast<char>(FoldAsciiByte(static_cast<unsigned char>(c)));
}
std::string AsciiLower(std::string_view s);
// Equal length and equal bytes once A-Z are folded onto a-z.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
// s begins with prefix once A-Z are folded onto a-z.
bool StartsWithIgnoringAsciiCase(std::string_view s, std::string_view prefix);

// The upper-case hexadecimal digits, by value.
inline constexpr std::string_view kUpperHexDigits = "0123456789ABCDEF";
// Appends '%' and the byte as two upper-case hexadecimal digits: 0x20 gives "%20".
void AppendPercentByte(std::string& out, char byte);

}  // namespace quorlith

// Text: a byte string in code page 936 that never holds a zero byte, and the operations on it.
//
// Positions are 1-based byte positions, lengths are byte counts, a search that finds nothing
// gives -1. A byte 0x80..0xFF starts a two-byte character together with the byte after it;
// only TextFind, TextReplace, TextTrim, TextToLower, TextAsTyped, TextToNumber and TextCompare step
// by characters, every other operation counts and cuts plain bytes. The empty text stands for an
// absent one everywhere. Every operation returns a new value and leaves its arguments alone.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace quorlith {

class Text {
public:
    Text() = default;
    // A C string: the bytes up to its terminator. Chinese literals must be written as their
    // code page 936 bytes ("\xD5\xE6"), never as UTF-8 source text.
    Text(const char* s) : bytes_(s ? s : "") {}
    // Any bytes: cut at the first zero byte, so that the invariant holds.
    explicit Text(std::string_view s) : bytes_(s.substr(0, s.find('\0'))) {}
    explicit Text(std::string&& s);

    const std::string& str() const { return bytes_; }
    std::string_view view() const { return bytes_; }
    const char* c_str() const { return bytes_.c_str(); }
    const char* data() const { return bytes_.data(); }
    int32_t size() const { return static_cast<int32_t>(bytes_.size()); }
    bool empty() const { return bytes_.empty(); }
    explicit operator std::string_view() const { return bytes_; }

    friend bool operator==(const Text& a, const Text& b) = default;

private:
    std::string bytes_;
};

// --- measuring, comparing, joining, cutting -------------------------------------------------

int32_t TextLength(const Text& text);
// -1, 0 or 1, comparing unsigned bytes; a prefix orders first.
int TextOrder(const Text& a, const Text& b);
// The parts joined in order, built in a single allocation.
Text TextConcat(std::initializer_list<std::string_view> parts);
template <class... Parts>
Text TextConcat(const Parts&... parts) {
    return TextConcat({std::string_view(parts)...});
}
Text TextLeft(const Text& text, int32_t n);                // n <= 0: empty
Text TextRight(const Text& text, int32_t n);               // n <= 0: empty
Text TextMid(const Text& text, int32_t start, int32_t n);  // empty when start < 1 or > length
// Zero when equal; with caseSensitive false letters compare without regard to case.
int TextCompare(const Text& a, const Text& b, bool caseSensitive = false);

// --- searching and editing ------------------------------------------------------------------

// 1-based position of the first match at or after start (absent or < 1: the first byte), or -1.
// A match never begins on the second byte of a two-byte character counted from the scan's start.
// TextFind("abcabc", "c", 4) == 6; TextFind("\xB0" "A", "A") == -1.
int32_t TextFind(const Text& text, const Text& sought, std::optional<int32_t> start = std::nullopt,
                 bool ignoreCase = false);
// Replaces up to count (< 0: all) non-overlapping occurrences from start on.
// TextReplace("aXbXc", "X") == "abc"; TextReplace("aXb", "x") == "ab" (case ignored by default).
Text TextReplace(const Text& text, const Text& sought, const Text& replacement = Text(),
                 int32_t start = 1, int32_t count = -1, bool caseSensitive = false);
// Removes length bytes at start (negative: none) and puts insertion there.
Text TextSplice(const Text& text, int32_t start, int32_t length, const Text& insertion = Text());
// Removes spaces and full-width spaces (A1 A1) at both ends, and a lone lead byte at the end.
Text TextTrim(const Text& text);
// A-Z to a-z; two-byte characters unchanged.
Text TextToLower(const Text& text);
// The text as it would have been typed on an ASCII keyboard: the full-width digits (A3 B0..A3 B9),
// hyphen-minus (A3 AD) and X and x (A3 D8, A3 F8) become their ASCII forms, and blanks (space,
// tab, the full-width space A1 A1) are removed wherever they stand. Stepped by characters, so a
// second byte is never taken for an ASCII character; a lone lead byte at the end is kept.
// TextAsTyped("\xA3\xB1 2\xA1\xA1\xA3\xF8") == "12x"; TextAsTyped("\xB0\x20") == "\xB0\x20".
Text TextAsTyped(const Text& text);

// --- conversions ----------------------------------------------------------------------------

// The decimal number at the start of the text (full-width forms accepted); 0 when none.
double TextToNumber(const Text& text);
Text IntegerToText(int32_t value);
// true: "\xD5\xE6" (真), false: "\xBC\xD9" (假).
Text BooleanToText(bool value);
// n <= 0: empty; otherwise n spaces.
Text BlankText(int32_t n);

}  // namespace quorlith

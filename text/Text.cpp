#include "text/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "text/CharacterSearch.h"

namespace quorlith {

Text::Text(std::string&& s) : bytes_(std::move(s)) {
    const size_t zero = bytes_.find('\0');
    if (zero != std::string::npos) bytes_.resize(zero);
}

namespace {

using Index = std::string_view::size_type;
constexpr Index npos = std::string_view::npos;

// The 0-based offset where a scan that starts at 1-based position `start` begins.
Index ScanOffset(int64_t start) {
    return start < 1 ? 0 : static_cast<Index>(start - 1);
}

}  // namespace

// --- measuring, comparing, joining, cutting -------------------------------------------------

int32_t TextLength(const Text& text) {
    return text.size();
}

int TextOrder(const Text& a, const Text& b) {
    const int c = a.view().compare(b.view());  // char_traits<char> compares as unsigned char
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

Text TextConcat(std::initializer_list<std::string_view> parts) {
    size_t total = 0;
    for (std::string_view part : parts) total += part.size();
    std::string joined;
    joined.reserve(total);
    for (std::string_view part : parts) joined.append(part);
    return Text(std::move(joined));
}

Text TextLeft(const Text& text, int32_t n) {
    if (n <= 0) return Text();
    return Text(text.view().substr(0, static_cast<Index>(n)));
}

Text TextRight(const Text& text, int32_t n) {
    if (n <= 0) return Text();
    const Index take = std::min(static_cast<Index>(n), text.view().size());
    return Text(text.view().substr(text.view().size() - take));
}

Text TextMid(const Text& text, int32_t start, int32_t n) {
    if (start < 1 || start > text.size() || n <= 0) return Text();
    return Text(text.view().substr(static_cast<Index>(start - 1), static_cast<Index>(n)));
}

namespace {

// Full-width letters, Greek and Cyrillic of code page 936: each lower-case block lies at a fixed
// distance above its upper-case block, within one lead byte.
struct CaseBlock {
    unsigned char lead, upperFirst, upperLast, lowerFirst;
};
constexpr CaseBlock kCaseBlocks[] = {
    {0xA3, 0xC1, 0xDA, 0xE1},  // full-width A-Z / a-z
    {0xA6, 0xA1, 0xB8, 0xC1},  // Greek
    {0xA7, 0xA1, 0xC1, 0xD1},  // Cyrillic
};

// One character of code page 936 as a number that orders like its bytes: a byte 0x81..0xFE and
// the byte after it form one character, every other byte stands alone.
uint32_t NextCompareUnit(std::string_view s, Index& i, bool fold) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < s.size()) {
        unsigned char trail = static_cast<unsigned char>(s[i + 1]);
        i += 2;
        if (fold) {
            for (const CaseBlock& block : kCaseBlocks) {
                const int distance = block.lowerFirst - block.upperFirst;
                if (c == block.lead && trail >= block.lowerFirst &&
                    trail <= block.upperLast + distance)
                    trail = static_cast<unsigned char>(trail - distance);
            }
        }
        return (uint32_t{c} << 8) | trail;
    }
    ++i;
    // A single byte orders before every two-byte character with the same first byte.
    const unsigned char folded = fold ? FoldAsciiByte(c) : c;
    return uint32_t{folded} << 8;
}

}  // namespace

int TextCompare(const Text& a, const Text& b, bool caseSensitive) {
    const std::string_view x = a.view(), y = b.view();
    Index i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        const uint32_t u = NextCompareUnit(x, i, !caseSensitive);
        const uint32_t v = NextCompareUnit(y, j, !caseSensitive);
        if (u != v) return u < v ? -1 : 1;
    }
    if (i < x.size()) return 1;
    if (j < y.size()) return -1;
    return 0;
}

// --- searching and editing ------------------------------------------------------------------

int32_t TextFind(const Text& text, const Text& sought, std::optional<int32_t> start,
                 bool ignoreCase) {
    const std::string_view t = text.view();
    const Index b = start ? ScanOffset(*start) : 0;
    if (b >= t.size()) return -1;
    if (sought.empty()) return 1;
    CharacterSearch search(t, sought.view(), ignoreCase, b);
    const Index q = search.Next(b);
    return q == npos ? -1 : static_cast<int32_t>(q + 1);
}

Text TextReplace(const Text& text, const Text& sought, const Text& replacement, int32_t start,
                 int32_t count, bool caseSensitive) {
    const std::string_view t = text.view();
    const Index f = sought.view().size();
    const Index b = ScanOffset(start);
    if (t.empty() || f == 0 || b >= t.size() || count == 0) return text;

    CharacterSearch search(t, sought.view(), !caseSensitive, b);
    std::string out;
    out.reserve(t.size());
    out.append(t.substr(0, b));
    Index p = b;  // always a character boundary of the scan
    int64_t left = count < 0 ? -1 : count;
    while (left != 0) {
        const Index q = search.Next(p);
        if (q == npos) break;
        out.append(t.substr(p, q - p));
        out.append(replacement.view());
        p = q + f;
        search.MarkBoundary(p);
        if (left > 0) --left;
    }
    // The character scan drops a lead byte that is the very last byte of the text, but it only
    // reaches that byte while length(sought) bytes remain, that is, when sought is one byte.
    Index end = t.size();
    if (left != 0 && f == 1 && p < t.size() && IsLeadByte(t.back()) &&
        search.IsBoundary(t.size() - 1))
        end = t.size() - 1;
    out.append(t.substr(p, end - p));
    if (end < t.size()) out.append(t.substr(end + 1));
    return Text(std::move(out));
}

Text TextSplice(const Text& text, int32_t start, int32_t length, const Text& insertion) {
    const std::string_view t = text.view();
    Index p = ScanOffset(start);
    if (p > t.size()) p = t.size();
    const Index removed =
        length < 0 ? 0 : std::min(static_cast<Index>(length), static_cast<Index>(t.size() - p));
    std::string out;
    out.reserve(t.size() - removed + insertion.view().size());
    out.append(t.substr(0, p));
    out.append(insertion.view());
    out.append(t.substr(p + removed));
    return Text(std::move(out));
}

Text TextTrim(const Text& text) {
    const std::string_view t = text.view();
    auto fullWidthSpaceAt = [&](Index i) {
        return i + 1 < t.size() && static_cast<unsigned char>(t[i]) == 0xA1 &&
               static_cast<unsigned char>(t[i + 1]) == 0xA1;
    };
    Index first = 0;
    while (first < t.size()) {
        if (t[first] == ' ')
            first += 1;
        else if (fullWidthSpaceAt(first))
            first += 2;
        else
            break;
    }
    Index end = t.size();
    Index runStart = npos;
    for (Index p = first; p < t.size();) {
        if (t[p] == ' ') {
            if (runStart == npos) runStart = p;
            p += 1;
        } else if (fullWidthSpaceAt(p)) {
            if (runStart == npos) runStart = p;
            p += 2;
        } else if (IsLeadByte(t[p])) {
            if (p + 1 == t.size()) {  // a lone lead byte at the end is dropped
                runStart = npos;
                end = p;
                break;
            }
            runStart = npos;
            p += 2;
        } else {
            runStart = npos;
            p += 1;
        }
    }
    if (runStart != npos) end = runStart;
    return Text(t.substr(first, end - first));
}

Text TextToLower(const Text& text) {
    std::string out(text.view());
    for (Index i = 0; i < out.size();) {
        if (IsLeadByte(out[i])) {
            i += 2;
        } else {
            out[i] = static_cast<char>(FoldAsciiByte(static_cast<unsigned char>(out[i])));
            i += 1;
        }
    }
    return Text(std::move(out));
}

namespace {

// The text rewritten character by character: each two-byte character goes through two(out, lead,
// trail) and each other byte through one(out, byte), which append what stands for it. A lone
// lead byte at the end is a byte of its own.
template <class TwoByte, class OneByte>
std::string MapCharacters(std::string_view t, TwoByte two, OneByte one) {
    std::string out;
    out.reserve(t.size());
    for (Index i = 0; i < t.size();) {
        if (IsLeadByte(t[i]) && i + 1 < t.size()) {
            two(out, static_cast<unsigned char>(t[i]), static_cast<unsigned char>(t[i + 1]));
            i += 2;
        } else {
            one(out, static_cast<unsigned char>(t[i]));
            i += 1;
        }
    }
    return out;
}

// The ASCII character of a full-width form (A3 A1..A3 FE: the ASCII code with the high bit set
// after the lead byte A3), or 0.
char FullWidthAscii(unsigned char lead, unsigned char trail) {
    return lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE ? static_cast<char>(trail - 0x80) : 0;
}

bool IsFullWidthSpace(unsigned char lead, unsigned char trail) {
    return lead == 0xA1 && trail == 0xA1;
}

}  // namespace

Text TextAsTyped(const Text& text) {
    return Text(MapCharacters(
        text.view(),
        [](std::string& out, unsigned char lead, unsigned char trail) {
            const char ascii = FullWidthAscii(lead, trail);
            if ((ascii >= '0' && ascii <= '9') || ascii == '-' || ascii == 'X' || ascii == 'x') {
                out.push_back(ascii);
            } else if (!IsFullWidthSpace(lead, trail)) {
                out.push_back(static_cast<char>(lead));
                out.push_back(static_cast<char>(trail));
            }
        },
        [](std::string& out, unsigned char c) {
            if (c != ' ' && c != '\t') out.push_back(static_cast<char>(c));
        }));
}

// --- conversions ----------------------------------------------------------------------------

double TextToNumber(const Text& text) {
    // Full-width forms become their ASCII characters first.
    const std::string s = MapCharacters(
        text.view(),
        [](std::string& out, unsigned char lead, unsigned char trail) {
            if (const char ascii = FullWidthAscii(lead, trail)) {
                out.push_back(ascii);
            } else if (IsFullWidthSpace(lead, trail)) {
                out.push_back(' ');
            } else {
                out.push_back(static_cast<char>(lead));
                out.push_back(static_cast<char>(trail));
            }
        },
        [](std::string& out, unsigned char c) { out.push_back(static_cast<char>(c)); });

    Index i = 0;
    auto isDigit = [&](Index k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
    while (i < s.size() && std::strchr(" \t\n\v\f\r", s[i]) != nullptr) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // The number is rebuilt in the one form from_chars reads whatever the C locale says.
    std::string number;
    bool anyDigit = false, point = false;
    for (; i < s.size(); ++i) {
        if (isDigit(i)) {
            number.push_back(s[i]);
            anyDigit = true;
        } else if (s[i] == '.' && !point) {
            number.push_back('.');
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit) return 0.0;
    if (number.front() == '.') number.insert(number.begin(), '0');
    bool exponentNegative = false;
    if (i < s.size() && std::strchr("eEdD", s[i]) != nullptr) {
        Index k = i + 1;
        bool expNegative = false;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) {
            expNegative = s[k] == '-';
            ++k;
        }
        if (isDigit(k)) {
            number.append(expNegative ? "e-" : "e");
            exponentNegative = expNegative;
            while (isDigit(k)) number.push_back(s[k++]);
        }
    }
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone when it does not fit: overflow or underflow.
        value = exponentNegative ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

Text IntegerToText(int32_t value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return Text(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

Text BooleanToText(bool value) {
    return value ? Text("\xD5\xE6")   // true
                 : Text("\xBC\xD9");  // false
}

Text BlankText(int32_t n) {
    if (n <= 0) return Text();
    return Text(std::string(static_cast<size_t>(n), ' '));
}

}  // namespace quorlith

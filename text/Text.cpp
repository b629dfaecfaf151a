#include "text/Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace quorlith {

Text::Text(std::string&& s) : bytes_(std::move(s)) {
    const size_t zero = bytes_.find('\0');
    if (zero != std::string::npos) bytes_.resize(zero);
}

namespace {

using Index = std::string_view::size_type;
constexpr Index npos = std::string_view::npos;

bool IsLead(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

constexpr unsigned char FoldByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

using ByteMap = std::array<unsigned char, 256>;

constexpr ByteMap MakeByteMap(bool fold) {
    ByteMap map{};
    for (int c = 0; c < 256; ++c)
        map[c] = fold ? FoldByte(static_cast<unsigned char>(c)) : static_cast<unsigned char>(c);
    return map;
}

// Built once: a search is made per header line, and most are short.
constexpr ByteMap kSameByte = MakeByteMap(false);
constexpr ByteMap kFoldedByte = MakeByteMap(true);

// The 0-based offset where a scan that starts at 1-based position `start` begins.
Index ScanOffset(int64_t start) {
    return start < 1 ? 0 : static_cast<Index>(start - 1);
}

// --- implementation details: the character-aware search ------------------------------------
//
// The scan steps from its start one character at a time (a byte 0x80 or above takes the next
// byte with it) and reports the first character boundary where `sought` matches. Stepping
// byte by byte through megabytes is slow, so a fast byte search proposes candidate offsets and
// only those are checked for being a boundary. A byte below 0x80 always ends a character (it is
// either a single-byte character or a second byte), so the offset after it is a boundary; from
// there on every byte is a lead byte until the next byte below 0x80. An offset is therefore a
// boundary exactly when the run of bytes >= 0x80 just before it, counted from the latest known
// boundary, has even length.

class BoundaryTracker {
public:
    BoundaryTracker(std::string_view text, Index known) : text_(text), known_(known) {}

    // Whether offset q (>= the latest known boundary) starts a character.
    bool IsBoundary(Index q) {
        Index i = q;
        while (i > known_ && IsLead(text_[i - 1])) --i;
        // i is a boundary: either the latest known one or the offset after a byte below 0x80.
        const bool boundary = ((q - i) % 2) == 0;
        // q or q - 1 is a boundary; remember it so that long runs of lead bytes (text made only
        // of two-byte characters) are never walked back over twice.
        known_ = boundary ? q : q - 1;
        return boundary;
    }

    void SetKnown(Index q) { known_ = q; }

private:
    std::string_view text_;
    Index known_;
};

// Finds the byte offsets where `sought` occurs, exactly or with A-Z folded onto a-z on both
// sides, each call resuming after the previous candidate. Short exact patterns go to
// std::string_view::find (memchr on the first byte). Other patterns use Horspool's skip table,
// which is fast on real pages but can compare nearly every byte many times on contrived ones
// (long runs of one byte, or a periodic pattern with overlapping occurrences that are not at
// character boundaries); once its work outgrows the distance covered, the search goes on with
// Knuth-Morris-Pratt, which makes fewer than two comparisons per byte, so that every search
// stays linear in the length of the text.
class CandidateFinder {
public:
    CandidateFinder(std::string_view text, std::string_view sought, bool fold)
        : text_(text), map_(fold ? kFoldedByte : kSameByte) {
        sought_.resize(sought.size());
        for (Index i = 0; i < sought.size(); ++i) sought_[i] = static_cast<char>(Map(sought[i]));
        const Index m = sought_.size();
        // Folding changes nothing when the sought text holds no letter.
        const bool folds = fold && std::any_of(sought.begin(), sought.end(), [](char c) {
                               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                           });
        mode_ = (!folds && m < kLongPattern) ? Mode::kFind : Mode::kHorspool;
        if (mode_ == Mode::kHorspool) {
            skip_.fill(m);
            // Indexed by the text's own byte: every byte that maps onto a sought byte shares
            // its shift, the smallest one when it occurs more than once. A mapped byte is never
            // an upper-case letter, so it stands for itself and, when folding, for its upper
            // case. Built in one pass over the pattern: searches are made per header line.
            for (Index i = 0; i + 1 < m; ++i) {
                const auto b = static_cast<unsigned char>(sought_[i]);
                skip_[b] = m - 1 - i;
                if (fold && b >= 'a' && b <= 'z') skip_[b - ('a' - 'A')] = m - 1 - i;
            }
        }
    }

    Index Find(Index from) {
        if (from >= text_.size() || sought_.size() > text_.size() - from) return npos;
        if (!started_) {
            origin_ = from;
            started_ = true;
        }
        switch (mode_) {
            case Mode::kFind:
                return text_.find(sought_, from);
            case Mode::kHorspool:
                return FindHorspool(from);
            case Mode::kKmp:
                break;
        }
        return FindKmp(from);
    }

private:
    static constexpr Index kLongPattern = 16;
    enum class Mode { kFind, kHorspool, kKmp };

    unsigned char Map(char c) const { return map_[static_cast<unsigned char>(c)]; }

    Index FindHorspool(Index from) {
        const Index m = sought_.size();
        const unsigned char lastSought = static_cast<unsigned char>(sought_[m - 1]);
        for (Index p = from; p + m <= text_.size();) {
            const unsigned char last = static_cast<unsigned char>(text_[p + m - 1]);
            ++work_;
            if (map_[last] == lastSought) {
                Index i = 0;
                while (i + 1 < m && Map(text_[p + i]) == static_cast<unsigned char>(sought_[i]))
                    ++i;
                work_ += i + 1;
                if (work_ > 3 * (p - origin_) + 8 * m + 1024) mode_ = Mode::kKmp;
                if (i + 1 == m) return p;
                // Nothing starts in [from, p]: the linear search takes over after p.
                if (mode_ == Mode::kKmp) return FindKmp(p + 1);
            }
            p += skip_[last];
        }
        return npos;
    }

    Index FindKmp(Index from) {
        const Index m = sought_.size();
        if (border_.empty()) {
            // border_[k]: length of the longest proper border of the first k + 1 sought bytes.
            border_.assign(m, 0);
            for (Index k = 1, b = 0; k < m; ++k) {
                while (b > 0 && sought_[k] != sought_[b]) b = border_[b - 1];
                if (sought_[k] == sought_[b]) ++b;
                border_[k] = b;
            }
        }
        // Resuming right after the last occurrence keeps its border; anything else starts anew.
        if (from != resume_) {
            next_ = from;
            matched_ = 0;
        }
        for (; next_ < text_.size(); ++next_) {
            const char c = static_cast<char>(Map(text_[next_]));
            while (matched_ > 0 && c != sought_[matched_]) matched_ = border_[matched_ - 1];
            if (c == sought_[matched_]) ++matched_;
            if (matched_ == m) {
                const Index q = next_ + 1 - m;
                matched_ = border_[m - 1];
                ++next_;
                resume_ = q + 1;
                return q;
            }
        }
        return npos;
    }

    std::string_view text_;
    std::string sought_;  // mapped
    const ByteMap& map_;
    std::array<Index, 256> skip_;
    Mode mode_;
    bool started_ = false;
    Index origin_ = 0;
    uint64_t work_ = 0;
    std::vector<Index> border_;
    Index next_ = 0, matched_ = 0, resume_ = npos;
};

// The first match at a character boundary at or after `from`, where `tracker` knows the
// boundaries from the scan's start on.
Index FindAtBoundary(CandidateFinder& finder, BoundaryTracker& tracker, Index from) {
    for (Index q = finder.Find(from); q != npos; q = finder.Find(q + 1)) {
        if (tracker.IsBoundary(q)) return q;
    }
    return npos;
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
    const unsigned char folded = fold ? FoldByte(c) : c;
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
    CandidateFinder finder(t, sought.view(), ignoreCase);
    BoundaryTracker tracker(t, b);
    const Index q = FindAtBoundary(finder, tracker, b);
    return q == npos ? -1 : static_cast<int32_t>(q + 1);
}

Text TextReplace(const Text& text, const Text& sought, const Text& replacement, int32_t start,
                 int32_t count, bool caseSensitive) {
    const std::string_view t = text.view();
    const Index f = sought.view().size();
    const Index b = ScanOffset(start);
    if (t.empty() || f == 0 || b >= t.size() || count == 0) return text;

    CandidateFinder finder(t, sought.view(), !caseSensitive);
    BoundaryTracker tracker(t, b);
    std::string out;
    out.reserve(t.size());
    out.append(t.substr(0, b));
    Index p = b;  // always a character boundary of the scan
    int64_t left = count < 0 ? -1 : count;
    while (left != 0) {
        const Index q = FindAtBoundary(finder, tracker, p);
        if (q == npos) break;
        out.append(t.substr(p, q - p));
        out.append(replacement.view());
        p = q + f;
        tracker.SetKnown(p);
        if (left > 0) --left;
    }
    // The character scan drops a lead byte that is the very last byte of the text, but it only
    // reaches that byte while length(sought) bytes remain, that is, when sought is one byte.
    Index end = t.size();
    if (left != 0 && f == 1 && p < t.size() && IsLead(t.back()) && tracker.IsBoundary(t.size() - 1))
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
        } else if (IsLead(t[p])) {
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
        if (IsLead(out[i])) {
            i += 2;
        } else {
            out[i] = static_cast<char>(FoldByte(static_cast<unsigned char>(out[i])));
            i += 1;
        }
    }
    return Text(std::move(out));
}

// --- conversions ----------------------------------------------------------------------------

double TextToNumber(const Text& text) {
    // Full-width forms become their ASCII characters first.
    const std::string_view t = text.view();
    std::string s;
    s.reserve(t.size());
    for (Index i = 0; i < t.size();) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (c >= 0x80 && i + 1 < t.size()) {
            const unsigned char d = static_cast<unsigned char>(t[i + 1]);
            if (c == 0xA3 && d >= 0xA1 && d <= 0xFE)
                s.push_back(static_cast<char>(d - 0x80));
            else if (c == 0xA1 && d == 0xA1)
                s.push_back(' ');
            else
                s.append(t.substr(i, 2));
            i += 2;
        } else {
            s.push_back(static_cast<char>(c));
            i += 1;
        }
    }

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

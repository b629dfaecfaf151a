#include "text/CharacterSearch.h"

#include <algorithm>

namespace quorlith {

namespace character_search {

// The scan steps from its start one character at a time and reports the first character
// boundary where the sought bytes match. Stepping byte by byte through megabytes is slow, so a
// fast byte search proposes candidate offsets and only those are checked for being a boundary.
// A byte below 0x80 always ends a character (it is either a single-byte character or a second
// byte), so the offset after it is a boundary; from there on every byte is a lead byte until the
// next byte below 0x80. An offset is therefore a boundary exactly when the run of bytes >= 0x80
// just before it, counted from the latest known boundary, has even length.

namespace {

constexpr Index npos = std::string_view::npos;

constexpr ByteMap MakeByteMap(bool fold) {
    ByteMap map{};
    for (size_t c = 0; c < 256; ++c)
        map[c] =
            fold ? FoldAsciiByte(static_cast<unsigned char>(c)) : static_cast<unsigned char>(c);
    return map;
}

// Built once: a search is made per header line, and most are short.
constexpr ByteMap kSameByte = MakeByteMap(/*fold=*/false);
constexpr ByteMap kFoldedByte = MakeByteMap(/*fold=*/true);

}  // namespace

bool BoundaryTracker::IsBoundary(Index q) {
    Index i = q;
    while (i > known_ && IsLeadByte(text_[i - 1])) --i;
    // i is a boundary: either the latest known one or the offset after a byte below 0x80.
    const bool boundary = ((q - i) % 2) == 0;
    // q or q - 1 is a boundary; remember it so that long runs of lead bytes (text made only of
    // two-byte characters) are never walked back over twice.
    known_ = boundary ? q : q - 1;
    return boundary;
}

// Finds the byte offsets where `sought` occurs, exactly or with A-Z folded onto a-z on both
// sides, each call resuming after the previous candidate. Short exact patterns go to
// std::string_view::find (memchr on the first byte). Other patterns use Horspool's skip table,
// which is fast on real pages but can compare nearly every byte many times on contrived ones
// (long runs of one byte, or a periodic pattern with overlapping occurrences that are not at
// character boundaries); once its work outgrows the distance covered, the search goes on with
// Knuth-Morris-Pratt, which makes fewer than two comparisons per byte, so that every search
// stays linear in the length of the text.
CandidateFinder::CandidateFinder(std::string_view text, std::string_view sought, bool fold)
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
        // Indexed by the text's own byte: every byte that maps onto a sought byte shares its
        // shift, the smallest one when it occurs more than once. A mapped byte is never an
        // upper-case letter, so it stands for itself and, when folding, for its upper case.
        // Built in one pass over the pattern: searches are made per header line.
        for (Index i = 0; i + 1 < m; ++i) {
            const auto b = static_cast<unsigned char>(sought_[i]);
            skip_[b] = m - 1 - i;
            if (fold && b >= 'a' && b <= 'z') skip_[b - ('a' - 'A')] = m - 1 - i;
        }
    }
}

Index CandidateFinder::Find(Index from) {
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

Index CandidateFinder::FindHorspool(Index from) {
    const Index m = sought_.size();
    const unsigned char lastSought = static_cast<unsigned char>(sought_[m - 1]);
    for (Index p = from; p + m <= text_.size();) {
        const unsigned char last = static_cast<unsigned char>(text_[p + m - 1]);
        ++work_;
        if (map_[last] == lastSought) {
            Index i = 0;
            while (i + 1 < m && Map(text_[p + i]) == static_cast<unsigned char>(sought_[i])) ++i;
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

Index CandidateFinder::FindKmp(Index from) {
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

}  // namespace character_search

CharacterSearch::Index CharacterSearch::Next(Index from) {
    for (Index q = finder_.Find(from); q != npos; q = finder_.Find(q + 1)) {
        if (tracker_.IsBoundary(q)) return q;
    }
    return npos;
}

}  // namespace quorlith

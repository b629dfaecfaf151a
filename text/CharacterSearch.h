// CharacterSearch: the character-aware byte search behind TextFind and TextReplace.
//
// Text in code page 936 is stepped one character at a time: a byte 0x80 or above takes the next
// byte with it. A match counts only where it begins on a character boundary, counted from the
// scan's start, and the search stays linear in the length of the text whatever the input.
//
// Example:
//   CharacterSearch search("\xB0" "AA", "A", /*fold=*/false, /*start=*/0);
//   search.Next(0) == 2;  // offset 1 is the second byte of a two-byte character
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorlith {

// A byte 0x80 or above starts a two-byte character.
inline bool IsLeadByte(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

// A-Z onto a-z; every other byte stands for itself.
constexpr unsigned char FoldAsciiByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

class CharacterSearch;

// --- implementation details -----------------------------------------------------------------

namespace character_search {

using Index = std::string_view::size_type;
using ByteMap = std::array<unsigned char, 256>;

// Remembers the latest offset known to be a character boundary, so that long runs of lead
// bytes are never walked back over twice.
class BoundaryTracker {
public:
    BoundaryTracker(std::string_view text, Index known) : text_(text), known_(known) {}
    // Whether offset q (>= the latest known boundary) starts a character.
    bool IsBoundary(Index q);
    void SetKnown(Index q) { known_ = q; }

private:
    std::string_view text_;
    Index known_;
};

// Proposes the byte offsets where the sought bytes occur, boundaries or not.
class CandidateFinder {
public:
    CandidateFinder(std::string_view text, std::string_view sought, bool fold);
    // The next candidate at or after `from`, resuming after the previous one; npos when none.
    Index Find(Index from);

private:
    static constexpr Index kLongPattern = 16;
    enum class Mode { kFind, kHorspool, kKmp };

    unsigned char Map(char c) const { return map_[static_cast<unsigned char>(c)]; }
    Index FindHorspool(Index from);
    Index FindKmp(Index from);

    std::string_view text_;
    std::string sought_;  // mapped
    const ByteMap& map_;
    std::array<Index, 256> skip_;
    Mode mode_;
    bool started_ = false;
    Index origin_ = 0;
    uint64_t work_ = 0;
    std::vector<Index> border_;
    Index next_ = 0, matched_ = 0, resume_ = std::string_view::npos;
};

}  // namespace character_search

// --- the search -------------------------------------------------------------------------------

class CharacterSearch {
public:
    using Index = character_search::Index;
    static constexpr Index npos = std::string_view::npos;

    // Searches `text` for `sought`, with A-Z folded onto a-z on both sides when `fold`; the
    // scan's character boundaries are counted from the 0-based offset `start`. Both views must
    // outlive the search.
    CharacterSearch(std::string_view text, std::string_view sought, bool fold, Index start)
        : finder_(text, sought, fold), tracker_(text, start) {}

    // The 0-based offset of the first match at a character boundary at or after `from` (itself
    // a boundary at or after the latest one reported), or npos. Calls move forward only.
    Index Next(Index from);
    // Tells the scan that `offset` is a character boundary: where a replaced match ends.
    void MarkBoundary(Index offset) { tracker_.SetKnown(offset); }
    // Whether `offset`, at or after the latest known boundary, starts a character.
    bool IsBoundary(Index offset) { return tracker_.IsBoundary(offset); }

private:
    character_search::CandidateFinder finder_;
    character_search::BoundaryTracker tracker_;
};

}  // namespace quorlith

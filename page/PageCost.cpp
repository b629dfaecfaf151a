#include "page/PageCost.h"

#include <algorithm>
#include <array>

namespace quorlith::page {

namespace {

// ns of setHtml and layout, from the calibration's figures with room to spare (CALIBRATION.md).
constexpr Cost kBlock = 110'000;
constexpr Cost kInline = 35'000;
constexpr std::array<Cost, kElementCount> kElementCosts{{
    kBlock,   // p
    kBlock,   // div
    kBlock,   // center
    kBlock,   // blockquote
    kBlock,   // pre
    kBlock,   // h1
    kBlock,   // h2
    kBlock,   // h3
    kBlock,   // h4
    kBlock,   // h5
    kBlock,   // h6
    kBlock,   // ul
    kBlock,   // ol
    kBlock,   // li, and kListItemGrowth for each item before it in its list
    kBlock,   // dl
    kBlock,   // dt
    kBlock,   // dd
    70'000,   // hr
    80'000,   // br
    300'000,  // table
    kBlock,   // caption
    20'000,   // thead
    20'000,   // tbody
    20'000,   // tfoot
    120'000,  // tr, and kGridCellCost for each column of its table
    175'000,  // td
    175'000,  // th
    kInline,  // font
    kInline,  // b
    kInline,  // strong
    kInline,  // i
    kInline,  // em
    kInline,  // u
    kInline,  // s
    kInline,  // strike
    kInline,  // sub
    kInline,  // sup
    kInline,  // big
    kInline,  // small
    kInline,  // code
    kInline,  // tt
    kInline,  // span
    140'000,  // a: an anchor costs four times another inline element
    90'000,   // img
}};

}  // namespace

Cost ElementCost(Element e) {
    return kElementCosts[static_cast<size_t>(e)];
}

CharacterClass ClassOf(char32_t c) {
    if (c == '\t') return CharacterClass::kTab;
    if (c >= 0x10000) return CharacterClass::kAstral;
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
        (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
        (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200C || c == 0x200D)
        return CharacterClass::kMark;
    if (c < 0x0590 || (c >= 0x1E00 && c < 0x2E80 && c != 0x200C && c != 0x200D))
        return CharacterClass::kSimple;
    if ((c >= 0x2E80 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0xFF00 && c <= 0xFFEF))
        return CharacterClass::kIdeograph;
    if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
        (c >= 0xFE70 && c <= 0xFEFF))
        return CharacterClass::kRightToLeft;
    // The Indic and South-East Asian scripts, and the rest of the basic plane, taken as the
    // dearest.
    return CharacterClass::kShaped;
}

Cost CharacterCost(char32_t c) {
    static constexpr std::array<Cost, 7> kCosts{
        1'000,  // simple
        2'700,  // ideograph
        1'500,  // mark
        1'300,  // right to left
        6'500,  // shaped
        1'100,  // astral
        1'100,  // tab
    };
    return kCosts[static_cast<size_t>(ClassOf(c))];
}

Cost TableWeight(int tables) {
    // Tables nest at most 8 deep (PageBounds); the bound only keeps the shift defined.
    return Cost{1} << std::clamp(tables - 1, 0, 20);
}

}  // namespace quorlith::page

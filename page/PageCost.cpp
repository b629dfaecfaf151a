#include "page/PageCost.h"

#include <algorithm>
#include <array>

namespace quorlith::page {

namespace {

constexpr std::array<Cost, kElementCount> kElementCosts{{
    20000,  // p
    20000,  // div
    20000,  // center
    20000,  // blockquote
    20000,  // pre
    20000,  // h1
    20000,  // h2
    20000,  // h3
    20000,  // h4
    20000,  // h5
    20000,  // h6
    20000,  // ul
    20000,  // ol
    20000,  // li
    20000,  // dl
    20000,  // dt
    20000,  // dd
    20000,  // hr
    5000,   // br
    50000,  // table
    20000,  // caption
    1000,   // thead
    1000,   // tbody
    1000,   // tfoot
    10000,  // tr
    6000,   // td
    6000,   // th
    2000,   // font
    2000,   // b
    2000,   // strong
    2000,   // i
    2000,   // em
    2000,   // u
    2000,   // s
    2000,   // strike
    2000,   // sub
    2000,   // sup
    2000,   // big
    2000,   // small
    2000,   // code
    2000,   // tt
    2000,   // span
    2000,   // a
    5000,   // img
}};

}  // namespace

Cost ElementCost(Element e) {
    return kElementCosts[static_cast<int>(e)];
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
    // Hebrew, Arabic, Syriac, the Indic and South-East Asian scripts, and the rest of the basic
    // plane, taken as the dearer.
    return CharacterClass::kShaped;
}

Cost CharacterCost(char32_t c) {
    static constexpr std::array<Cost, 6> kCosts{
        300,   // simple
        500,   // ideograph
        500,   // mark
        1000,  // shaped
        1000,  // astral
        300,   // tab
    };
    return kCosts[static_cast<int>(ClassOf(c))];
}

Cost TableWeight(int tables) {
    // Tables nest at most 8 deep (PageBounds); the bound only keeps the shift defined.
    return Cost{1} << std::clamp(tables - 1, 0, 20);
}

}  // namespace quorlith::page

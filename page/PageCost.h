// What a sanitized page costs QTextDocument to lay out, one cost model for everything the
// whitelist lets through: every element kept, every attribute (and style declaration), every
// character shown and every change of format. One unit is one nanosecond of setHtml and layout
// at the box's width on the reference machine; memory never weighs more (the dearest element,
// a table, takes 5.6 KB for 300 us, so a budget spent on anything stays within tens of MB).
// Content inside nested tables costs more: each table around it about doubles its layout work.
// Items of one list cost more the more items come before them: QTextList numbers an item by
// looking through its list, so a list lays out in time that grows with the square of its items.
//
// Calibrated by bench/page/PageCalibration.cpp (QTextDocument at 605 px with the box's style
// sheet, offscreen, 2 cores shared with other work); figures and costs in CALIBRATION.md.
//
// Example:
//   using namespace page;
//   ElementCost(Element::kTd) == 175'000;
//   CharacterCost(U'x') == 1'000;
#pragma once

#include <cstdint>

#include "page/ElementPolicy.h"

namespace quorlith::page {

using Cost = int64_t;

// Opening a kept element: its block, list item, cell, image or break, or its format.
Cost ElementCost(Element e);
// Characters by what they cost to lay out.
enum class CharacterClass : uint8_t {
    kSimple,       // Latin, Greek, Cyrillic, punctuation, blanks
    kIdeograph,    // CJK ideographs, kana, hangul, full-width forms
    kMark,         // combining marks and joiners, which attach to the character before
    kRightToLeft,  // Hebrew, Arabic, Syriac, Thaana
    kShaped,       // the Indic and South-East Asian scripts (Thai, Khmer...), shaped in clusters
    kAstral,       // beyond the basic plane: emoji, rare ideographs
    kTab,
};
CharacterClass ClassOf(char32_t c);
// Each character shown.
Cost CharacterCost(char32_t c);
// Each cell of a table's grid, written or not: a row is laid out across all its table's columns.
constexpr Cost kGridCellCost = 100'000;
// Each earlier item of the same list, for a list item.
constexpr Cost kListItemGrowth = 350;
// Each attribute kept, and each declaration of a style attribute.
constexpr Cost kAttributeCost = 20'000;
// Text after an inline tag: a new fragment with a format of its own.
constexpr Cost kFormatChangeCost = 10'000;
// What content inside `tables` nested tables costs against the same outside (1 for none).
Cost TableWeight(int tables);

// Each tag the parser reports, whatever becomes of it, towards the text budget: reading it takes
// the parser and the sanitizer as long as laying out two characters.
constexpr Cost kTagCost = 2'000;

// What a page may cost before the rest of it is written as plain text: a fifth of a second.
constexpr Cost kPageBudget = 200'000'000;
// What the characters a page shows may cost in all, its plain text and its tags included: another
// fifth of a second, 200,000 Latin characters or 74,000 ideographs, where a real score sheet
// holds a few thousand.
constexpr Cost kTextBudget = 200'000'000;

}  // namespace quorlith::page

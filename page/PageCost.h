// What a sanitized page costs QTextDocument to lay out, one cost model for everything the
// whitelist lets through: every element kept, every attribute (and style declaration), every
// character shown and every change of format. One unit is one nanosecond of setHtml and layout
// at the box's width, or, where an element costs more memory than time, the memory it takes at
// 2 bytes a unit (so that the budget's 400 ms stand for 200 MB). Content inside nested tables
// costs more: each table around it about doubles its layout work.
//
// Calibrated by bench/page/PageCalibration.cpp on the reference machine (2 cores, offscreen,
// 605 px, the box's style sheet): the figures per unit, and the cost taken from them (the larger
// of the time in ns and half the bytes, rounded up); see CALIBRATION.md beside this file.
//   ElementCost(Element::kTd) == 6000      CharacterCost(U'x') == 300
#pragma once

#include <cstdint>

#include "page/ElementPolicy.h"

namespace quorlith::page {

using Cost = int64_t;

// Opening a kept element: its block, list item, cell, image or break, or its format.
Cost ElementCost(Element e);
// Characters by what they cost to lay out.
enum class CharacterClass : uint8_t {
    kSimple,     // Latin, Greek, Cyrillic, punctuation, blanks
    kIdeograph,  // CJK ideographs, kana, hangul, full-width forms
    kMark,       // combining marks and joiners, which attach to the character before
    kShaped,     // scripts shaped in context: Arabic, Hebrew, Indic, Thai, Khmer...
    kAstral,     // beyond the basic plane: emoji, rare ideographs
    kTab,
};
CharacterClass ClassOf(char32_t c);
// Each character shown.
Cost CharacterCost(char32_t c);
// Each cell of a table's grid, written or not: a row is laid out across all its table's columns.
constexpr Cost kGridCellCost = 6000;
// Each attribute kept, and each declaration of a style attribute.
constexpr Cost kAttributeCost = 500;
// Text after a tag: a new fragment with a format of its own.
constexpr Cost kFormatChangeCost = 2000;
// What content inside `tables` nested tables costs against the same outside (1 for none).
Cost TableWeight(int tables);

// What a page may cost before the rest of it is written as plain text.
constexpr Cost kPageBudget = 400'000'000;
// The characters a page may show in all, its plain text included: far above any real score
// sheet (a few thousand), and laid out in about a quarter of a second.
constexpr int64_t kShownCharacters = 1'000'000;

}  // namespace quorlith::page

// The result page as the result box may lay it out. The page comes from a server we do not control,
// and QTextDocument has no bound of its own that a page must respect: a single margin of some
// million pixels, a document taller than about 8.4 million pixels, a cell spanning a huge grid,
// thousands of nested elements, a page style sheet matched against deep nesting, one long
// unbroken word, or simply many elements, attributes and characters each freeze the window, some
// for good. So the page is parsed with libxml2's HTML parser and written out again safe by
// construction:
//   - only the elements and attributes a result page uses (ElementPolicy.h, AttributePolicy.h);
//     other elements give up their tags and keep their text; scripts, style sheets and the title
//     are dropped with their content (a page nesting deeper than 64 levels is read on by a fresh
//     parser, after which a title's text shows: where a title ends is then no longer known);
//   - every length and count clamped (sizes, margins, paddings, line heights, spans), style
//     attributes reduced to a short list of properties (PageStyle.h);
//   - elements nested at most `maxDepth` deep and tables `maxTableDepth` deep, tables at most
//     `maxColumns` wide; deeper or wider content keeps its text in the element around it;
//   - at most `maxMarks` combining marks stacked on one character (a no-break space carries the
//     marks after them);
//   - a zero-width space in every run of `runLength` characters that offers no line break, and a
//     paragraph separator at the next break opportunity once a block holds `blockLength`
//     characters, a line break counting as 128 (one block is laid out in one go, in time that
//     grows with its length and its lines);
//   - everything written costs layout time and memory (PageCost.h): every element, attribute,
//     character and change of format, content in nested tables more; once the page's `budget`
//     is spent, or its estimated height passes `layoutHeight`, the elements still open are closed
//     and the rest of the page is written as plain text, which the box lays out a piece at a time;
//   - once the characters written cost `textBudget` (every tag the parser reports counts as a
//     character too), or the plain text would pass `pageHeight`, the page ends with a paragraph
//     of its own saying that the rest of the page is not shown, and nothing more is read.
// Everything else the page says comes through: its text, in order, apart from the inserted
// zero-width spaces, no-break spaces and paragraph separators. Sanitizing a sanitized page gives it
// back unchanged (but for a page that was cut: its notice is text of the page the second time). The
// parser never sees a tag with more than `maxAttributes` attributes (TagBounds.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "page/PageCost.h"

namespace quorlith {

struct PageBounds {
    int maxDepth = 32;        // elements nested inside the body
    int maxTableDepth = 8;    // tables nested in tables
    int maxColumns = 100;     // grid columns a table's cells may take; later cells join the last
    int maxSpan = 100;        // colspan and rowspan
    int maxLength = 2000;     // px: widths and heights
    int maxSpacing = 200;     // px: margins, paddings, indents and line heights
    int maxFontPx = 72;       // font sizes a style may set
    int runLength = 64;       // characters without a break opportunity
    int maxMarks = 32;        // combining marks stacked on one character
    int blockLength = 16384;  // characters in one block
    int maxAttributes = 64;   // per tag, before the parser sees it
    // What laying out the page may cost (PageCost.h), and what its characters may cost in all.
    int64_t budget = page::kPageBudget;
    int64_t textBudget = page::kTextBudget;
    // The estimated height, in px, up to which the page keeps its own layout, and up to which its
    // text is shown at all. A bound beside the budget, which it cannot stand for: height is
    // neither time nor memory (a few tall pictures cost next to nothing to lay out), but
    // QTextDocument does not return from laying out a document taller than about 8.4 million
    // pixels.
    int64_t layoutHeight = 1'000'000;
    int64_t pageHeight = 6'500'000;
    int boxWidth = 605;  // px, the width the page is laid out in
};

// The page as UTF-8 in and out; empty in, empty out. Needs no Qt: once InitPageSanitizer has
// run, it may run on any thread.
std::string SanitizePageUtf8(std::string_view html, const PageBounds& bounds = PageBounds());

// Sets libxml2 up, once: call it on one thread before SanitizePageUtf8 runs on another.
void InitPageSanitizer();

// The paragraph's text that ends a cut page, in UTF-8: "（页面过长，其余部分未显示）", the
// page is too long and the rest of it is not shown.
extern const std::string_view kCutNotice;

}  // namespace quorlith

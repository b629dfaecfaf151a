// The result page as the result box may lay it out. The page comes from a server we do not control,
// and QTextDocument has no bound of its own that a page must respect: a single margin of some
// million pixels, a document taller than about 8.4 million pixels, a cell spanning a huge grid,
// thousands of nested elements, a page style sheet matched against deep nesting, or one long
// unbroken word each freeze the window, some for good. So the page is parsed with libxml2's HTML
// parser and written out again safe by construction:
//   - only the elements and attributes a result page uses (text, paragraphs, line breaks, headings,
//     lists, tables, fonts, emphasis, links, image placeholders); other elements give up their
//     tags and keep their text; scripts, style sheets and the title are dropped with their content
//     (a page nesting deeper than 64 levels is read on by a fresh parser, after which a title's
//     text shows: where a title ends is then no longer known);
//   - every length and count clamped (sizes, margins, paddings, line heights, spans), style
//     attributes reduced to a short list of properties (see PageStyle.h);
//   - elements nested at most `maxDepth` deep and tables `maxTableDepth` deep, tables at most
//     `maxColumns` wide; deeper or wider content keeps its text in the element around it;
//   - a zero-width space in every run of `runLength` characters that offers no line break, and a
//     paragraph separator at the next break opportunity once a block holds `blockLength`
//     characters, a line break counting as 128 (one block is laid out in one go, in time that
//     grows with its length and its lines);
//   - the layout work tables cost and the height the page may take are estimated from above as the
//     page is written; once either passes its budget, the elements still open are closed and the
//     rest of the page is written as plain text, which the box lays out a piece at a time. Only a
//     page whose plain text too would pass `pageHeight` loses the text beyond it.
// Everything else the page says comes through: its text, in order, apart from the inserted
// zero-width spaces and paragraph separators. Sanitizing a sanitized page gives it back unchanged.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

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
    int blockLength = 16384;  // characters in one block
    // Table cells laid out, a cell inside n tables counting 2^(n-1) (each table around a cell about
    // doubles its layout work) and 64 characters inside it counting as much as a cell.
    int64_t maxTableCells = 15000;
    // The estimated height, in px, up to which the page keeps its own layout, and up to which its
    // text is shown at all. QTextDocument does not return from laying out a document taller than
    // about 8.4 million pixels.
    int64_t layoutHeight = 1'000'000;
    int64_t pageHeight = 6'500'000;
    int boxWidth = 605;  // px, the width the page is laid out in
};

// The page as UTF-8 in and out; empty in, empty out.
std::string SanitizePageUtf8(std::string_view html, const PageBounds& bounds = PageBounds());
QString SanitizePage(const QString& html, const PageBounds& bounds = PageBounds());

}  // namespace quorlith

// The result page as plain text, the way a reader takes it in: each paragraph on a line of its
// own, each table row on one line with its cells separated by a tab (as a web browser copies a
// table), nested tables inside their cells. QTextDocument's own plain text has none of that: it
// gives one cell a line and keeps its frame markers (U+FDD0, U+FDD1) and paragraph separators.
//
// Example:
//   #include <QTextDocument>
//   QTextDocument doc;
//   doc.setHtml("<table><tr><td>a</td><td>b</td></tr></table><p>c</p>");
//   PageText(doc) == "a\tb\nc";
#pragma once

#include <QString>
#include <limits>

class QTextDocument;

namespace quorlith {

struct PageTextRange {
    // Document positions: only the characters from `from` up to, not including, `to` are taken.
    int from = 0;
    int to = std::numeric_limits<int>::max();
    // Document rows (as laid out) above this one are left out: a paragraph or a cell's paragraph
    // that ends at or above it gives no text.
    qreal fromRow = -std::numeric_limits<qreal>::infinity();
};

// The text holds "\n" between lines and "\t" between cells; no paragraph or line separator,
// no frame marker, no object replacement character (a picture) and no non-breaking space (a
// plain space instead). No line end follows the last line.
QString PageText(const QTextDocument& document, const PageTextRange& range = PageTextRange());

}  // namespace quorlith

// Bounds on what the result box lays out. QTextDocument lays out nested tables in time that
// grows about fourfold with every two levels (16 levels take a second, 20 take many), and long
// tables in time that grows with their cells; the page comes from a server we do not control, and
// laying it out must not freeze the window. A page within the bounds, as every real result page
// is (they nest tables a few levels deep and list a few dozen rows), comes back unchanged.
#pragma once

#include <QString>

namespace quorlith {

struct PageLimits {
    int maxTableDepth = 8;  // tables nested deeper become plain blocks, their text kept
    // Rows are kept while the cells kept so far fit this many, a cell inside n tables counting
    // 2^(n - 1) (up to the depth bound); the rows after are left out.
    int maxTableCells = 15000;
};

// The page, or, when it may break a bound, the page parsed with libxml2's HTML parser and
// rewritten within the bounds.
QString LimitPageLayout(const QString& html, const PageLimits& limits = PageLimits());

}  // namespace quorlith

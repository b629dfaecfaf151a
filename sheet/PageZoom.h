// The result page drawn larger or smaller. QTextEdit's zoomIn changes only the default font, and
// the page's own sizes (the style sheet's points, a table's pixels, margins, pictures) stay as
// they are; so the page's document is scaled as a whole: every font size and every fixed length
// in its formats is multiplied by the factor. Relative sizes (percentages, proportional line
// heights) are left as they are, since they follow what they are relative to.
#pragma once

#include <QtGlobal>

class QTextDocument;

namespace quorlith {

// Scales a document that is at 100 %: call it once on a freshly built document, which must not
// be laid out in a widget yet (each change of format would lay it out again). A factor of 1
// changes nothing at all.
void ScaleDocument(QTextDocument& document, qreal factor);

}  // namespace quorlith

// What a selection on the score sheet gives the clipboard: as a browser gives it, table rows on
// lines with their cells separated by tabs (sheet/PageText.h), and HTML beside it, for a paste
// that keeps the tables. The HTML carries the page's own sizes, whatever the zoom, and marks all
// of its body as the fragment pasted, so that it holds everything the text holds.
#pragma once

class QMimeData;
class QTextCursor;

namespace quorlith {

class ScoreSheet;

// The selection of cursor, a cursor in sheet's document; the caller owns the result.
QMimeData* SelectionMimeData(const ScoreSheet& sheet, const QTextCursor& cursor);

}  // namespace quorlith

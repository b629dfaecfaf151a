#include "sheet/SheetClipboard.h"

#include <QMimeData>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>

#include "sheet/PageText.h"
#include "sheet/ScoreSheet.h"

namespace quorlith {

QMimeData* SelectionMimeData(const ScoreSheet& sheet, const QTextCursor& cursor) {
    const QTextDocument& document = *cursor.document();
    auto* mime = new QMimeData;
    if (QTextTable* table = cursor.currentTable(); table && cursor.hasComplexSelection()) {
        // A block of cells, as the selection shows it: those rows, those columns.
        int firstRow = 0, rows = 0, firstColumn = 0, columns = 0;
        cursor.selectedTableCells(&firstRow, &rows, &firstColumn, &columns);
        QStringList lines;
        for (int row = firstRow; row < firstRow + rows; ++row) {
            QStringList cells;
            for (int column = firstColumn; column < firstColumn + columns; ++column) {
                const QTextTableCell cell = table->cellAt(row, column);
                if (cell.row() != row && row != firstRow) continue;  // spanned from above
                if (cell.column() != column && column != firstColumn) continue;
                PageTextRange range;
                range.from = cell.firstPosition();
                range.to = cell.lastPosition();
                cells << PageText(document, range).replace(u'\n', u' ');
            }
            lines << cells.join(u'\t');
        }
        mime->setText(lines.join(u'\n'));
    } else {
        PageTextRange range;
        range.from = cursor.selectionStart();
        range.to = cursor.selectionEnd();
        mime->setText(PageText(document, range));
    }
    if (sheet.shownZoomPercent() == 100) {
        mime->setHtml(cursor.selection().toHtml());
    } else {
        // The same selection in the page laid out at 100 %, which holds the same text at the
        // same positions.
        SheetDocument page;
        page.setPage(sheet.font(), sheet.safeHtml());
        QTextCursor same(&page);
        same.setPosition(cursor.anchor());
        same.setPosition(cursor.position(), QTextCursor::KeepAnchor);
        mime->setHtml(same.selection().toHtml());
    }
    return mime;
}

}  // namespace quorlith

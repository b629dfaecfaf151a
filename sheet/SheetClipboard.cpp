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

namespace {

// QTextDocumentFragment marks the selection inside the first paragraph it takes, after that
// paragraph's opening tag, and leaves the start unmarked when the selection begins at a table. A
// reader that pastes only the marked fragment (a spreadsheet, through the platform's HTML
// clipboard format) then drops the lines before the first table or gets a paragraph cut open. The
// fragment holds nothing but the selection, so the whole body is marked.
QString MarkedWhole(QString html) {
    static const QString start = QStringLiteral("<!--StartFragment-->");
    static const QString end = QStringLiteral("<!--EndFragment-->");
    html.remove(start);
    html.remove(end);
    const qsizetype body = html.indexOf(QStringLiteral("<body"));
    const qsizetype bodyEnd = body < 0 ? -1 : html.indexOf(u'>', body);
    const qsizetype close = html.lastIndexOf(QStringLiteral("</body>"));
    if (bodyEnd < 0 || close < bodyEnd) return start + html + end;
    html.insert(close, end);
    html.insert(bodyEnd + 1, start);
    return html;
}

}  // namespace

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
        mime->setHtml(MarkedWhole(cursor.selection().toHtml()));
    } else {
        // The same selection in the page laid out at 100 %, which holds the same text at the
        // same positions.
        SheetDocument page;
        page.setPage(sheet.font(), sheet.safeHtml());
        QTextCursor same(&page);
        same.setPosition(cursor.anchor());
        same.setPosition(cursor.position(), QTextCursor::KeepAnchor);
        mime->setHtml(MarkedWhole(same.selection().toHtml()));
    }
    return mime;
}

}  // namespace quorlith

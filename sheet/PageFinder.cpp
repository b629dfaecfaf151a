/*
 * Keeps the matches of one search on the score sheet as selecting text cursors, together with the
 * index of the current one. find rebuilds the whole list, step and keepCurrent move the index
 * within it, and clear empties it. current_ is -1 exactly when the list is empty.
 */
#include "sheet/PageFinder.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace quorlith {

void PageFinder::find(QTextDocument& document, const QString& text, qreal hiddenRows,
                      qreal fromRow) {
    text_ = text;
    matches_.clear();
    current_ = -1;
    cut_ = false;
    if (text_.isEmpty()) return;
    const QAbstractTextDocumentLayout* layout = document.documentLayout();
    // documentSize forces a full layout, so the block rects and line positions read below are
    // real.
    layout->documentSize();  // lays the whole document out
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString blockText = block.text();
        const qreal blockTop = layout->blockBoundingRect(block).top();
        for (qsizetype at = blockText.indexOf(text_, 0, Qt::CaseInsensitive); at >= 0;
             at = blockText.indexOf(text_, at + text_.size(), Qt::CaseInsensitive)) {
            const QTextLine line = block.layout()->lineForTextPosition(static_cast<int>(at));
            const qreal top = blockTop + (line.isValid() ? line.y() : 0);
            const qreal bottom = top + (line.isValid() ? line.height() : 0);
            if (bottom <= hiddenRows) continue;
            if (count() == kMaxMatches) {
                cut_ = true;
                break;
            }
            QTextCursor match(&document);
            match.setPosition(block.position() + static_cast<int>(at));
            match.setPosition(block.position() + static_cast<int>(at + text_.size()),
                              QTextCursor::KeepAnchor);
            matches_.push_back(match);
            // The first kept match whose line top is at or below fromRow becomes current; when
            // none is, the fallback after the loop picks the first match.
            if (current_ < 0 && top >= fromRow) current_ = count() - 1;
        }
        if (cut_) break;
    }
    if (current_ < 0 && !matches_.empty()) current_ = 0;
}

void PageFinder::step(bool forward) {
    if (matches_.empty()) return;
    const int n = count();
    // Adding n before the second modulo keeps the index non-negative: stepping back from 0 with 3
    // matches gives ((-1 % 3) + 3) % 3 = 2.
    current_ = ((current_ + (forward ? 1 : -1)) % n + n) % n;
}

void PageFinder::keepCurrent(int index) {
    if (index >= 0 && index < count()) current_ = index;
}

void PageFinder::clear() {
    text_.clear();
    matches_.clear();
    current_ = -1;
    cut_ = false;
}

}  // namespace quorlith

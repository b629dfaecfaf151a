#include "sheet/PageText.h"

#include <QAbstractTextDocumentLayout>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>
#include <optional>
#include <utility>

namespace quorlith {

namespace {

class TextWalk {
public:
    TextWalk(const QTextDocument& document, const PageTextRange& range)
        : layout_(document.documentLayout()), range_(range) {}

    // The lines of the frame's content, or nothing when none of it is taken.
    std::optional<QStringList> frame(QTextFrame::iterator it) {
        std::optional<QStringList> lines;
        bool afterTable = false;
        for (; !it.atEnd(); ++it) {
            std::optional<QStringList> part;
            const bool wasAfterTable = std::exchange(afterTable, false);
            if (auto* table = qobject_cast<QTextTable*>(it.currentFrame())) {
                part = this->table(table);
                afterTable = true;
            } else if (QTextFrame* child = it.currentFrame()) {
                part = frame(child->begin());
            } else if (wasAfterTable && it.currentBlock().length() == 1) {
                continue;  // the empty paragraph QTextDocument keeps after every table
            } else {
                part = block(it.currentBlock());
            }
            if (!part) continue;
            if (!lines) lines.emplace();
            *lines += *part;
        }
        return lines;
    }

private:
    std::optional<QStringList> block(const QTextBlock& block) {
        const int begin = block.position();
        const int end = begin + block.length() - 1;  // without the block's separator
        const bool inRange =
            begin < range_.to && (end > range_.from || (end == begin && begin >= range_.from));
        if (!inRange) return std::nullopt;
        if (range_.fromRow > -std::numeric_limits<qreal>::infinity() &&
            layout_->blockBoundingRect(block).bottom() <= range_.fromRow) {
            return std::nullopt;
        }
        const int from = std::max(begin, range_.from) - begin;
        const int to = std::min(end, range_.to) - begin;
        const QString all = block.text();
        QString text;
        text.reserve(to - from);
        for (const QChar c : QStringView(all).mid(from, to - from)) {
            switch (c.unicode()) {
                case 0x00A0:  // no-break space
                    text += u' ';
                    break;
                case 0x2028:  // a line break inside the paragraph
                case 0x2029:
                    text += u'\n';
                    break;
                case 0x200B:  // the break opportunities the sanitizer puts into long runs
                case 0xFFFC:  // a picture
                case 0xFDD0:
                case 0xFDD1:
                    break;
                default:
                    text += c;
            }
        }
        return text.split(u'\n');
    }

    // One line a row, the cells taken separated by tabs; a cell's own lines joined by a space.
    std::optional<QStringList> table(QTextTable* table) {
        std::optional<QStringList> lines;
        for (int row = 0; row < table->rows(); ++row) {
            QStringList cells;
            int first = -1, last = -1;
            for (int column = 0; column < table->columns(); ++column) {
                const QTextTableCell cell = table->cellAt(row, column);
                // A spanning cell is met once, at its top-left corner.
                if (cell.row() != row || cell.column() != column) continue;
                std::optional<QStringList> content = frame(cell.begin());
                if (content) {
                    // QTextDocument puts empty paragraphs around a table inside a cell.
                    content->removeAll(QString());
                    if (first < 0) first = static_cast<int>(cells.size());
                    last = static_cast<int>(cells.size());
                }
                cells << (content ? content->join(u' ') : QString());
            }
            if (first < 0) continue;
            if (!lines) lines.emplace();
            *lines << cells.mid(first, last - first + 1).join(u'\t');
        }
        return lines;
    }

    const QAbstractTextDocumentLayout* layout_;
    const PageTextRange range_;
};

}  // namespace

QString PageText(const QTextDocument& document, const PageTextRange& range) {
    TextWalk walk(document, range);
    std::optional<QStringList> lines = walk.frame(document.rootFrame()->begin());
    if (!lines) return QString();
    // QTextDocument keeps an empty paragraph after each table and at the document's end.
    while (!lines->isEmpty() && lines->last().isEmpty()) lines->removeLast();
    while (!lines->isEmpty() && lines->first().isEmpty()) lines->removeFirst();
    return lines->join(u'\n');
}

}  // namespace quorlith

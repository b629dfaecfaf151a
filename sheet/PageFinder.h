// PageFinder: finding text on the score sheet, letter case ignored. Each block's text is
// searched on its own (a match never spans two paragraphs or cells); matches in rows never shown
// are left out, and at most kMaxMatches are kept.
//
// Example:
//   QTextDocument doc;
//   doc.setPlainText("A B A");
//   PageFinder finder;
//   finder.find(doc, QStringLiteral("a"), /*hiddenRows=*/0, /*fromRow=*/0);
//   finder.count() == 2;  // finder.current() == 0
#pragma once

#include <QString>
#include <QTextCursor>
#include <vector>

class QTextDocument;

namespace quorlith {

class PageFinder {
public:
    static constexpr int kMaxMatches = 1000;

    // Finds text in document, leaving out matches whose line ends at or above hiddenRows; the
    // current match is the first one whose line begins at or below fromRow, else the first of
    // all. An empty text finds nothing.
    void find(QTextDocument& document, const QString& text, qreal hiddenRows, qreal fromRow);
    // The next match (forward) or the one before, wrapping around at both ends.
    void step(bool forward);
    // Keeps the current match at index, when there is one there.
    void keepCurrent(int index);
    // Forgets the text and the matches.
    void clear();

    const QString& text() const { return text_; }
    const std::vector<QTextCursor>& matches() const { return matches_; }
    int count() const { return static_cast<int>(matches_.size()); }
    int current() const { return current_; }  // from 0; -1 when there is none
    bool cut() const { return cut_; }         // more than kMaxMatches were there

private:
    QString text_;
    std::vector<QTextCursor> matches_;
    int current_ = -1;
    bool cut_ = false;
};

}  // namespace quorlith

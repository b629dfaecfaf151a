// HypertextBox: the simple hypertext box 简单超文本框1, which shows the result page. The page
// comes from a web server and is untrusted: the box loads nothing a page names (images, style
// sheets, linked pages; neither from the network nor from local files), and following a link
// changes nothing.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QMimeData>
#include <QPointer>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextTable>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "text/Bytes.h"
#include "text/Text.h"

namespace quorlith {

// The box's style sheet: 17 rules in code page 936, one per line, each line ending in CR LF.
extern const Text kHypertextStyleSheet;

class HypertextBox : public QTextBrowser {
    Q_OBJECT

public:
    explicit HypertextBox(QWidget* parent = nullptr);

    // Keeps a copy and shows the bytes up to the first zero as a GB18030 HTML document (code
    // page 936 and its four-byte codes besides), laid out with the style sheet from the top-left
    // corner, after it is made safe to lay out (page/PageSanitizer.h). Empty bytes leave the box
    // blank. The page is made safe on a worker thread while this thread's events go on being
    // dispatched (a handler may run inside the call; the page of the outermost call is the one
    // left shown). Once every wait has been ended for the program's end (EndAllWaits), the box
    // keeps what it shows. A new page is shown at the zoom chosen for the one before.
    void setHypertextBytes(const Bytes& html);
    const QByteArray& hypertextBytes() const { return bytes_; }

    // Every resource a page names gets a harmless placeholder: a 1 x 1 transparent image, or
    // a blank text. (QTextDocument reads local files by itself when this gives nothing.)
    QVariant loadResource(int type, const QUrl& name) override;

    // The rows at the box's top that what lies in front of it hides, and the strip at its
    // bottom that a bar in front of it covers. What is never shown is neither read out nor
    // found, and what is scrolled into view lands between the two.
    void setHiddenTop(int rows);
    void setCoveredBottom(int rows);
    // The part of the box that shows the page, in the box's coordinates.
    QRect shownRect() const;

    // How much larger than its own sizes the page is laid out at every zoom (a window grown with
    // the desktop's font grows its page alike); 1 by default.
    void setPageScale(qreal scale);

    // The page's zoom in percent, one of kZoomSteps. Every size on the page follows it, and
    // what the band hides at 100 % stays hidden at every zoom. A page too tall to lay out larger
    // is shown at the largest step that keeps it within kZoomedHeightLimit; the zoom chosen
    // stays for the pages after it.
    static constexpr int kZoomSteps[] = {50,  67,  75,  80,  90,  100, 110,
                                         125, 150, 175, 200, 250, 300};
    static constexpr qreal kZoomedHeightLimit = 2'000'000;
    int zoomPercent() const { return zoomPercent_; }
    int shownZoomPercent() const { return shownZoomPercent_; }
    void setZoomPercent(int percent);
    // One step larger (steps > 0) or smaller, bounded by the first and the last step.
    void stepZoom(int steps);

    // The page's text as a reader takes it in (app/PageText.h), without what is never shown.
    QString readingText() const;

    // Finding text on the page, letter case ignored. Every match is highlighted, the current
    // one in a colour of its own, up to kMaxMatches; matches in rows never shown are left out.
    // find() starts at the first match at or below the top of what the box shows.
    static constexpr int kMaxMatches = 1000;
    void find(const QString& text);
    void findStep(bool forward);  // wraps around at both ends
    void endFind();
    int matchCount() const { return static_cast<int>(matches_.size()); }
    int currentMatch() const { return current_; }  // from 0; -1 when there is none
    bool matchesCut() const { return matchesCut_; }

    // The window's own entries, added below the standard ones each time the context menu opens.
    void setContextMenuEntries(std::function<void(QMenu*)> addEntries) {
        addContextMenuEntries_ = std::move(addEntries);
    }

signals:
    // The page, or the find's matches, changed.
    void findChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    void showPage(bool newPage);
    void fitTableHeights();
    void keepHiddenRowsHidden();
    qreal neverShownRows() const;
    void searchMatches(int fromRow);
    void highlightMatches();
    void scrollIntoView(const QTextCursor& match);

    QByteArray bytes_;
    QString safeHtml_;  // the page as the sanitizer let it through
    QTextDocument* ownDocument_ = nullptr;
    // Each table of the page shown that the page gives a height, with that height at 100 %.
    std::vector<std::pair<QPointer<QTextTable>, qreal>> pageHeights_;
    qreal pageScale_ = 1.0;
    int zoomPercent_ = 100;
    int shownZoomPercent_ = 100;
    int hiddenTop_ = 0;
    int coveredBottom_ = 0;
    QFont pageFont_;
    mutable std::optional<QString> readingText_;
    QString findText_;
    std::vector<QTextCursor> matches_;
    int current_ = -1;
    bool matchesCut_ = false;
    int wheelAngle_ = 0;
    std::function<void(QMenu*)> addContextMenuEntries_;
};

}  // namespace quorlith

// HypertextBox: the simple hypertext box 简单超文本框1, a view over the score sheet
// (sheet/ScoreSheet.h): it shows the sheet's document below the band that lies in front of its
// top, scrolls it, zooms it from the keys and the wheel, marks the focus with a frame, and shows
// the matches a find gives. At 100 % it has no scroll bars; zoomed, a page larger than the box
// gets them below the band, and at every zoom the keys (arrows, Page Up/Down, Home/End), the
// wheel and Shift+wheel (sideways) reach every part of it. The page is untrusted: nothing it names
// is loaded, and following a link changes nothing.
#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QTextBrowser>
#include <QTextCursor>
#include <functional>
#include <utility>
#include <vector>

#include "sheet/ScoreSheet.h"
#include "text/Bytes.h"
#include "window/Announcer.h"

namespace quorlith {

class HypertextBox : public QTextBrowser {
    Q_OBJECT

public:
    explicit HypertextBox(QWidget* parent = nullptr);

    // Keeps a copy and shows the bytes up to the first zero as the score sheet, from the
    // top-left corner, once they are made safe (MakeSafePage: meanwhile this thread's events go
    // on being dispatched, and the page of the outermost call is the one left shown). Empty bytes
    // leave the box blank. Once every wait has been ended for the program's end (EndAllWaits),
    // the box keeps what it shows. A new page is shown at the zoom chosen for the one before.
    void setHypertextBytes(const Bytes& html);
    const QByteArray& hypertextBytes() const { return bytes_; }
    const ScoreSheet& sheet() const { return sheet_; }

    // Every resource gets the sheet's harmless placeholder.
    QVariant loadResource(int type, const QUrl& name) override;

    // The rows at the box's top that what lies in front of it hides, and the strip at its
    // bottom that a bar in front of it covers. What is never shown is neither read out nor
    // found, and what is scrolled into view lands between the two.
    void setHiddenTop(int rows);
    void setCoveredBottom(int rows);
    // The part of the box that shows the page, in the box's coordinates.
    QRect shownRect() const;
    // The document's row at the top of what the box shows.
    int firstShownRow() const;

    // How much larger than its own sizes the page is laid out (ScoreSheet::setPageScale).
    void setPageScale(qreal scale);
    // The page's zoom (ScoreSheet::kZoomSteps).
    int zoomPercent() const { return sheet_.zoomPercent(); }
    int shownZoomPercent() const { return sheet_.shownZoomPercent(); }
    void setZoomPercent(int percent);
    // The zoom the student asks for (a key, the wheel): set as setZoomPercent does, and said by
    // zoomChosen, also when the zoom was at that bound already.
    void chooseZoom(int percent);
    // One step larger (steps > 0) or smaller, bounded by the first and the last step; chosen.
    void stepZoom(int steps);

    // The page's text as a reader takes it in, without what is never shown.
    QString readingText() const { return sheet_.readingText(); }

    // Highlights the matches of a find, the current one (an index, or -1) in a colour of its
    // own, and scrolls it into view.
    void showMatches(const std::vector<QTextCursor>& matches, int current);

    // The window's own entries, added below the standard ones each time the context menu opens.
    void setContextMenuEntries(std::function<void(QMenu*)> addEntries) {
        addContextMenuEntries_ = std::move(addEntries);
    }

signals:
    // The sheet's document was laid out anew: a new page (newPage), or the same one at another
    // zoom, scale or font. Matches found in the document before are gone.
    void pageShown(bool newPage);
    // The student chose a zoom (chooseZoom); shownPercent is the one the page is shown at.
    void zoomChosen(int percent, int shownPercent);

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
    void keepHiddenRowsHidden();
    void scrollIntoView(const QTextCursor& match);
    void placeScrollBars();

    QByteArray bytes_;
    ScoreSheet sheet_;
    int coveredBottom_ = 0;
    Announcer announcer_{this};  // says a new page's text
    int wheelAngle_ = 0;
    int sidewaysAngle_ = 0;
    // Above the vertical scroll bar, as tall as the rows the band hides, so that the whole bar
    // lies below the band.
    QWidget* barSpacer_;
    std::function<void(QMenu*)> addContextMenuEntries_;
};

}  // namespace quorlith

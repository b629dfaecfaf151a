// ScoreSheet: the result page as the window shows it, without widgets. The page comes from a web
// server and is untrusted: it is made safe to lay out first (page/PageSanitizer.h), and its
// document loads nothing the page names (pictures, style sheets; neither from the network nor
// from local files). The document is laid out at the zoom chosen and at the window's scale, its
// tables at the heights the page gives them where their content fits, and it knows which of its
// rows the band in front of the view hides.
//
// Example:
//   ScoreSheet sheet;
//   sheet.setPage(QStringLiteral("<p>16010100001</p>"));
//   QObject owner;
//   delete sheet.rebuild(&owner, /*width=*/600);  // nothing was shown before
//   sheet.readingText() == QStringLiteral("16010100001");
#pragma once

#include <QFont>
#include <QPointer>
#include <QString>
#include <QTextDocument>
#include <QTextTable>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "text/Bytes.h"
#include "text/Text.h"

namespace quorlith {

// The sheet's style sheet: 17 rules in code page 936, one per line, each line ending in CR LF.
extern const Text kHypertextStyleSheet;

// A document that loads nothing: every resource a page names gets a harmless placeholder, a
// 1 x 1 transparent picture or a blank text (QTextDocument reads local files by itself when
// nothing else answers). A copy made with clone() asks this one.
class SheetDocument : public QTextDocument {
public:
    explicit SheetDocument(QObject* parent = nullptr) : QTextDocument(parent) {}
    static QVariant Placeholder(int type);
    // Lays out a safe page (MakeSafePage) as the sheet does at 100 %: in font where the page
    // names none, with the sheet's style sheet.
    void setPage(const QFont& font, const QString& safeHtml);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

// The bytes up to the first zero as a GB18030 HTML page (code page 936 and its four-byte codes
// besides), made safe to lay out: converted and sanitized on a worker thread while this thread's
// events go on being dispatched (a handler may run inside the call). Empty bytes give an empty
// page; a page the sanitizer does not finish within its limit gives the cut notice alone.
// Nothing when every wait was ended for the program's end (EndAllWaits): the window is going.
std::optional<QString> MakeSafePage(const Bytes& html);

class ScoreSheet {
public:
    // The page's zoom in percent, one of kZoomSteps. Every size on the page follows it, and
    // what the band hides at 100 % stays hidden at every zoom. A page too tall to lay out larger
    // is shown at the largest step that keeps it within kZoomedHeightLimit; the zoom chosen
    // stays for the pages after it.
    static constexpr int kZoomSteps[] = {50,  67,  75,  80,  90,  100, 110,
                                         125, 150, 175, 200, 250, 300};
    static constexpr qreal kZoomedHeightLimit = 2'000'000;

    // A page made safe (MakeSafePage); shown from the next rebuild on.
    void setPage(QString safeHtml) { safeHtml_ = std::move(safeHtml); }
    const QString& safeHtml() const { return safeHtml_; }

    // The font the page's text is drawn in where the page names none.
    void setFont(const QFont& font) { font_ = font; }
    const QFont& font() const { return font_; }
    // How much larger than its own sizes the page is laid out at every zoom (a window grown with
    // the desktop's font grows its page alike); 1 by default.
    void setPageScale(qreal scale) { pageScale_ = scale; }
    qreal pageScale() const { return pageScale_; }
    // The rows at the view's top that what lies in front of it hides.
    void setHiddenTop(int rows) { hiddenTop_ = std::max(rows, 0); }
    int hiddenTop() const { return hiddenTop_; }

    int zoomPercent() const { return zoomPercent_; }
    int shownZoomPercent() const { return shownZoomPercent_; }
    // Clamped to the first and the last step; false when the zoom stays as it was.
    bool setZoomPercent(int percent);
    // The step `steps` steps larger (steps > 0) or smaller than percent, from the step it is at
    // or the nearest in the direction taken, bounded by the first and the last step.
    static int SteppedZoom(int percent, int steps);

    // Lays the page out anew in a document of its own, owned by owner, at the zoom and scale, for
    // a view `width` pixels wide, and makes it the sheet's document. Returns the document it
    // replaces (nothing the first time), which the caller deletes once the view shows the new
    // one. A document is scaled before it is laid out.
    QTextDocument* rebuild(QObject* owner, qreal width);
    QTextDocument* document() const { return document_; }

    // A table's height in a page is the least height it takes, as a browser lays it out, while
    // QTextDocument gives a table exactly the height its format names. So each table keeps the
    // page's height only where its content, laid out at the document's page width without that
    // height, fits in it. Call it whenever the document's width changes.
    void fitTableHeights();

    // The document's rows above this one are never shown (they lie behind the band).
    qreal neverShownRows() const;
    // Larger than 100 %, the rows that the band hid at 100 % take `zoom` times as many: a view
    // scrolls no higher than to hide them all.
    int leastScroll() const;

    // A copy of the document for paper (a PDF, a printer), owned by the caller: what lies behind
    // the band keeps its text but no room the window gives it, so the page does not begin with
    // blank paper. A table that begins in those rows takes only the height its content needs,
    // and the room added above a page shown smaller than 100 % goes. Nothing without a document.
    // The copy asks the document for resources.
    std::unique_ptr<QTextDocument> paperCopy() const;

    // The page's text as a reader takes it in (sheet/PageText.h), without what is never shown.
    QString readingText() const;
    // What the text depends on has changed (the view's width, the layout).
    void forgetText() { readingText_.reset(); }

private:
    QString safeHtml_;
    QFont font_;
    QPointer<QTextDocument> document_;
    // Each table of the document that the page gives a height, with that height at 100 %.
    std::vector<std::pair<QPointer<QTextTable>, qreal>> pageHeights_;
    qreal pageScale_ = 1.0;
    int zoomPercent_ = 100;
    int shownZoomPercent_ = 100;
    int hiddenTop_ = 0;
    // The room rebuild added above the page, to keep its first rows out from behind the band.
    qreal addedTopMargin_ = 0;
    mutable std::optional<QString> readingText_;
};

}  // namespace quorlith

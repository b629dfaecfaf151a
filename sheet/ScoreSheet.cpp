#include "sheet/ScoreSheet.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextFrame>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <string>
#include <string_view>

#include "codepage/CodePage.h"
#include "page/PageSanitizer.h"
#include "sheet/PageText.h"
#include "sheet/PageZoom.h"
#include "sheet/QtText.h"
#include "worker/WorkerWait.h"

namespace quorlith {

// "宋体" is \xCB\xCE\xCC\xE5.
const Text kHypertextStyleSheet =
    "body { font-size: 9pt; color: black; font-family: \"\xCB\xCE\xCC\xE5\", Verdana }\r\n"
    "p { font-size: 9pt; color: black; font-family: \"\xCB\xCE\xCC\xE5\", Verdana }\r\n"
    "h1 { font-size: 14pt; color: black; font-family: \"\xCB\xCE\xCC\xE5\", Verdana; "
    "font-weight: bold }\r\n"
    "h2 { font-size: 13pt; color: #ff9900; font-family: \"\xCB\xCE\xCC\xE5\", Verdana; "
    "font-weight: bold }\r\n"
    "h3 { font-size: 12pt; color: #ff9900; font-family: \"\xCB\xCE\xCC\xE5\", Arial; "
    "font-weight: bold }\r\n"
    "h4 { font-size: 10pt; color: black; font-family: \"\xCB\xCE\xCC\xE5\", Verdana; "
    "font-weight: bold }\r\n"
    "h5 { font-size: 9pt; color: #ff9900; font-family: \"\xCB\xCE\xCC\xE5\", Verdana; "
    "font-weight: bold }\r\n"
    "h6 { font-size: 65%; color: #626262; font-family: \"\xCB\xCE\xCC\xE5\", Verdana; "
    "font-weight: normal }\r\n"
    "pre { font-size: 9pt; font-family: \"\xCB\xCE\xCC\xE5\", \"Courier\"; "
    "background-color: #fbedbb }\r\n"
    "code { color: #990000; font-family: \"\xCB\xCE\xCC\xE5\", Arial }\r\n"
    "a:link { color: blue; text-decoration: none }\r\n"
    "a:hover { color: blue; text-decoration: underline }\r\n"
    "sub { font-size: 65%; vertical-align: bottom }\r\n"
    "sup { font-size: 65%; vertical-align: top }\r\n"
    "big { font-size: 125% }\r\n"
    "small { font-size: 75% }\r\n"
    ".comment { color: green }\r\n";

QVariant SheetDocument::Placeholder(int type) {
    if (type == QTextDocument::ImageResource) {
        QImage placeholder(1, 1, QImage::Format_ARGB32);
        placeholder.fill(Qt::transparent);
        return placeholder;
    }
    return QString(QStringLiteral(" "));
}

void SheetDocument::setPage(const QFont& font, const QString& safeHtml) {
    setDefaultFont(font);
    // The style sheet applies to what is parsed after it is set.
    setDefaultStyleSheet(ToQString(kHypertextStyleSheet));
    if (!safeHtml.isEmpty()) setHtml(safeHtml);
}

QVariant SheetDocument::loadResource(int type, const QUrl& /*name*/) {
    return Placeholder(type);
}

namespace {

// Far more than the sanitizer takes for the largest page a query takes in (about 0.3 s for
// 16 MiB on the 2-core development machine); a bound all the same, since the page is untrusted.
constexpr int64_t kSanitizeLimitMs = 10000;

// Every table in the document, nested ones included, each before those inside it.
QList<QTextTable*> Tables(const QTextDocument* document) {
    QList<QTextTable*> tables;
    QList<QTextFrame*> frames = document->rootFrame()->childFrames();
    for (qsizetype i = 0; i < frames.size(); ++i) {
        frames += frames[i]->childFrames();
        if (auto* table = qobject_cast<QTextTable*>(frames[i])) tables.append(table);
    }
    return tables;
}

// Every table's height that the page gives, as it is before any zoom.
std::vector<std::pair<QPointer<QTextTable>, qreal>> PageHeights(const QTextDocument* document) {
    std::vector<std::pair<QPointer<QTextTable>, qreal>> heights;
    for (QTextTable* table : Tables(document)) {
        const QTextLength height = table->format().height();
        if (height.type() == QTextLength::FixedLength)
            heights.emplace_back(table, height.rawValue());
    }
    return heights;
}

// Sets the height of each table listed, in one change of the document.
void SetTableHeights(QTextDocument* document,
                     const QList<std::pair<QTextTable*, QTextLength>>& heights) {
    QTextCursor edit(document);
    edit.beginEditBlock();
    for (const auto& [table, height] : heights) {
        QTextTableFormat format = table->format();
        format.setHeight(height);
        table->setFormat(format);
    }
    edit.endEditBlock();
}

}  // namespace

std::optional<QString> MakeSafePage(const Bytes& html) {
    const std::string_view page = html.view().substr(0, html.view().find('\0'));
    if (page.empty()) return QString();
    // The page is converted to UTF-8 (in one pass: a page may be 16 MiB, and each step through
    // QString would copy it at twice its size) and sanitized on a worker, while the window goes
    // on answering. Only what the sanitizer let through, whose layout cost it bounds, is laid
    // out on the window's thread.
    InitPageSanitizer();
    std::optional<std::string> sanitized = ResultWithin<std::string>(
        [input = std::string(page)](const std::atomic<bool>& /*abandoned*/) {
            return SanitizePageUtf8(Gb18030ToUtf8(input).view());
        },
        kSanitizeLimitMs);
    if (!sanitized && WaitsEnded()) return std::nullopt;
    const std::string safe =
        sanitized ? std::move(*sanitized) : "<p>" + std::string(kCutNotice) + "</p>";
    return QString::fromUtf8(safe.data(), static_cast<qsizetype>(safe.size()));
}

bool ScoreSheet::setZoomPercent(int percent) {
    percent = std::clamp(percent, kZoomSteps[0], kZoomSteps[std::size(kZoomSteps) - 1]);
    if (percent == zoomPercent_) return false;
    zoomPercent_ = percent;
    return true;
}

int ScoreSheet::SteppedZoom(int percent, int steps) {
    const auto* begin = std::begin(kZoomSteps);
    const auto* end = std::end(kZoomSteps);
    const auto* at = std::lower_bound(begin, end, percent);
    qsizetype index = at - begin;
    if (steps > 0 && (at == end || *at != percent)) --steps;  // between two steps
    index = std::clamp<qsizetype>(index + steps, 0, std::size(kZoomSteps) - 1);
    return kZoomSteps[index];
}

QTextDocument* ScoreSheet::rebuild(QObject* owner, qreal width) {
    auto* doc = new SheetDocument(owner);
    doc->setUndoRedoEnabled(false);
    doc->setPage(font_, safeHtml_);
    // The heights the page gives its tables, kept apart from the document: a change of format
    // while QTextDocument is still laying the page out leaves blocks after it without lines.
    std::vector<std::pair<QPointer<QTextTable>, qreal>> heights = PageHeights(doc);

    // Larger, a line takes more room and wraps into more lines: a page z times as large is at
    // most z times ceil(z) as tall. The sanitizer bounds the page's height at 100 %; the zoom
    // keeps it within a bound that QTextDocument lays out in bounded time.
    // The page's scale (a window grown with the desktop's font) counts with the zoom.
    int shown = zoomPercent_;
    if (shown * pageScale_ > 100 && !safeHtml_.isEmpty()) {
        doc->setPageSize(QSizeF(width, -1));
        const qreal height = doc->documentLayout()->documentSize().height();
        const auto fits = [this, height](int percent) {
            const qreal z = percent / 100.0 * pageScale_;
            return height * z * std::ceil(z) <= kZoomedHeightLimit;
        };
        while (shown > kZoomSteps[0] && !fits(shown)) {
            shown = *(std::lower_bound(std::begin(kZoomSteps), std::end(kZoomSteps), shown) - 1);
        }
    }
    const qreal zoom = shown / 100.0;
    ScaleDocument(*doc, zoom * pageScale_);
    addedTopMargin_ = 0;
    if (zoom < 1 && hiddenTop_ > 0) {
        // Smaller, what lay behind the band at 100 % would take fewer rows than the band hides,
        // and the page's first rows would go behind it: the page begins that much lower.
        addedTopMargin_ = hiddenTop_ * (1 - zoom);
        QTextFrameFormat root = doc->rootFrame()->frameFormat();
        root.setTopMargin(root.topMargin() + addedTopMargin_);
        doc->rootFrame()->setFrameFormat(root);
    }
    shownZoomPercent_ = shown;
    QTextDocument* old = document_;
    document_ = doc;
    pageHeights_ = std::move(heights);
    readingText_.reset();
    return old;
}

// Neither a table's laid-out place nor a change of format while QTextDocument is still laying
// the page out can be trusted: the place of a table is off by its first cell's vertical
// alignment, and a change made half-way leaves blocks after it without lines. So the heights are
// taken off with no layout running, and only the tables' sizes are compared.
void ScoreSheet::fitTableHeights() {
    QTextDocument* doc = document_;
    readingText_.reset();
    if (doc == nullptr) return;
    const QSizeF pageSize = doc->pageSize();
    if (pageHeights_.empty() || pageSize.width() <= 0) return;  // no width yet
    const qreal zoom = shownZoomPercent_ / 100.0 * pageScale_;
    QList<std::pair<QTextTable*, QTextLength>> released, kept;
    for (const auto& [table, heightAt100] : pageHeights_) {
        if (table) released.append({table, QTextLength()});
    }
    // A change of format leaves the text as it was; a view would tell assistive technology that
    // the whole table's text, frame markers and all, was replaced. The layout hears of the change
    // all the same: the document tells it directly, not by a signal.
    const QSignalBlocker quiet(doc);
    doc->setPageSize(QSizeF());  // QTextDocument lays nothing out without a page size
    SetTableHeights(doc, released);
    doc->setPageSize(pageSize);
    const QAbstractTextDocumentLayout* layout = doc->documentLayout();
    layout->documentSize();  // lays the whole document out
    for (const auto& [table, heightAt100] : pageHeights_) {
        const qreal pageHeight = heightAt100 * zoom;
        if (table && layout->frameBoundingRect(table).height() <= pageHeight)
            kept.append({table, QTextLength(QTextLength::FixedLength, pageHeight)});
    }
    SetTableHeights(doc, kept);
}

qreal ScoreSheet::neverShownRows() const {
    return hiddenTop_ * std::max(shownZoomPercent_, 100) / 100.0;
}

int ScoreSheet::leastScroll() const {
    return shownZoomPercent_ > 100 ? qRound(hiddenTop_ * (shownZoomPercent_ - 100) / 100.0) : 0;
}

std::unique_ptr<QTextDocument> ScoreSheet::paperCopy() const {
    if (document_ == nullptr) return nullptr;
    std::unique_ptr<QTextDocument> copy(document_->clone(document_));
    // The tables are found where the shown document lays them out; the copy holds the same
    // tables in the same order.
    const QAbstractTextDocumentLayout* layout = document_->documentLayout();
    const QList<QTextTable*> shown = Tables(document_);
    const QList<QTextTable*> copied = Tables(copy.get());
    QList<std::pair<QTextTable*, QTextLength>> released;
    const qreal hidden = neverShownRows();
    if (shown.size() == copied.size()) {
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (shown[i]->format().height().type() != QTextLength::VariableLength &&
                layout->frameBoundingRect(shown[i]).top() < hidden) {
                released.append({copied[i], QTextLength()});
            }
        }
    }
    // No layout runs while the formats change (fitTableHeights says why).
    copy->setPageSize(QSizeF());
    SetTableHeights(copy.get(), released);
    if (addedTopMargin_ > 0) {
        QTextFrameFormat root = copy->rootFrame()->frameFormat();
        root.setTopMargin(std::max<qreal>(root.topMargin() - addedTopMargin_, 0));
        copy->rootFrame()->setFrameFormat(root);
    }
    copy->setPageSize(document_->pageSize());
    return copy;
}

QString ScoreSheet::readingText() const {
    if (document_ == nullptr) return QString();
    if (!readingText_) {
        PageTextRange range;
        range.fromRow = neverShownRows();
        readingText_ = PageText(*document_, range);
    }
    return *readingText_;
}

}  // namespace quorlith

#include "window/HypertextBox.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <memory>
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

HypertextBox::HypertextBox(QWidget* parent) : QTextBrowser(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setSearchPaths({});
    setUndoRedoEnabled(false);

    QPalette face = palette();
    face.setColor(QPalette::Base, face.color(QPalette::Window));
    setPalette(face);

    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &HypertextBox::keepHiddenRowsHidden);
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

// A table's height in a page is the least height it takes, as a browser lays it out, while
// QTextDocument gives a table exactly the height its format names: content taller than that runs
// out of the table, over what follows it or past the document's end, where the box never shows it.
// So a table keeps the page's height only where its content, laid out at the box's width without
// that height, fits in it. Lays the document out: once more from the first table that keeps its
// height. (Neither a table's laid-out place nor a change of format while QTextDocument is still
// laying the page out can be trusted: the place of a table is off by its first cell's vertical
// alignment, and a change made half-way leaves blocks after it without lines. So the heights are
// taken off with no layout running, and only the tables' sizes are compared.)
void HypertextBox::fitTableHeights() {
    QTextDocument* doc = document();
    const QSizeF pageSize = doc->pageSize();
    if (pageHeights_.empty() || pageSize.width() <= 0) return;  // no width yet: see resizeEvent
    const qreal zoom = shownZoomPercent_ / 100.0 * pageScale_;
    QList<std::pair<QTextTable*, QTextLength>> released, kept;
    for (const auto& [table, heightAt100] : pageHeights_) {
        if (table) released.append({table, QTextLength()});
    }
    // A change of format leaves the text as it was; QTextEdit would tell assistive technology
    // that the whole table's text, frame markers and all, was replaced. The layout hears of the
    // change all the same: the document tells it directly, not by a signal.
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
    readingText_.reset();
}

void HypertextBox::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    fitTableHeights();
    readingText_.reset();  // what lies behind the band may have changed
}

void HypertextBox::setHypertextBytes(const Bytes& html) {
    const std::string_view page = html.view().substr(0, html.view().find('\0'));
    std::string safe;
    if (!page.empty()) {
        // The page is converted to UTF-8 (in one pass: a page may be 16 MiB, and each step
        // through QString would copy it at twice its size) and sanitized on a worker, while the
        // window goes on answering. Only what the sanitizer let through, whose layout cost it
        // bounds, is laid out here.
        InitPageSanitizer();
        auto input = std::make_shared<const std::string>(page);
        auto output = std::make_shared<std::string>();
        const bool done = RunWithin(
            [input, output](const std::atomic<bool>& /*abandoned*/) {
                *output = SanitizePageUtf8(Gb18030ToUtf8(*input).view());
            },
            kSanitizeLimitMs);
        // Ended for the program's end: the window is going, and keeps what it shows.
        if (!done && WaitsEnded()) return;
        safe = done ? std::move(*output) : "<p>" + std::string(kCutNotice) + "</p>";
    }
    // Set after the wait: a page shown by a handler that ran inside it is replaced by this one.
    bytes_ = QByteArray(html.data(), html.size());
    safeHtml_ = QString::fromUtf8(safe.data(), static_cast<qsizetype>(safe.size()));
    showPage(/*newPage=*/true);
}

namespace {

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

void Announce(QAccessibleEvent&& event) {
    QAccessible::updateAccessibility(&event);
}

}  // namespace

// The page is laid out anew in a document of its own, at the zoom, and put in place of the one
// shown: a document is scaled before it is laid out, and assistive technology hears of a new
// page once, as the text it reads, and of a change of zoom not at all.
void HypertextBox::showPage(bool newPage) {
    const bool announce = newPage && QAccessible::isActive();
    const QString oldText = announce ? readingText() : QString();
    // Where the reader is: the page's top stays at the top, and otherwise the text at the top
    // of what the box shows stays there.
    const QScrollBar* bar = verticalScrollBar();
    const bool atTop = newPage || bar->value() <= bar->minimum();
    const int anchor = atTop ? -1 : cursorForPosition(QPoint(0, hiddenTop_)).position();

    auto* doc = new QTextDocument(this);
    doc->setUndoRedoEnabled(false);
    doc->setDefaultFont(font());
    // The style sheet applies to what is parsed after it is set.
    doc->setDefaultStyleSheet(ToQString(kHypertextStyleSheet));
    if (!safeHtml_.isEmpty()) doc->setHtml(safeHtml_);
    // The heights the page gives its tables, kept apart from the document: a change of format
    // while QTextDocument is still laying the page out leaves blocks after it without lines.
    std::vector<std::pair<QPointer<QTextTable>, qreal>> heights = PageHeights(doc);

    // Larger, a line takes more room and wraps into more lines: a page z times as large is at
    // most z times ceil(z) as tall. The sanitizer bounds the page's height at 100 %; the zoom
    // keeps it within a bound that QTextDocument lays out in bounded time.
    // The page's scale (a window grown with the desktop's font) counts with the zoom.
    int shown = zoomPercent_;
    if (shown * pageScale_ > 100 && !safeHtml_.isEmpty()) {
        doc->setPageSize(QSizeF(contentsRect().width(), -1));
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
    if (zoom < 1 && hiddenTop_ > 0) {
        // Smaller, what lay behind the band at 100 % would take fewer rows than the band hides,
        // and the page's first rows would go behind it: the page begins that much lower.
        QTextFrameFormat root = doc->rootFrame()->frameFormat();
        root.setTopMargin(root.topMargin() + hiddenTop_ * (1 - zoom));
        doc->rootFrame()->setFrameFormat(root);
    }
    shownZoomPercent_ = shown;

    // The matches point into the document that goes.
    matches_.clear();
    setExtraSelections({});
    QTextDocument* old = ownDocument_;
    setDocument(doc);
    ownDocument_ = doc;
    delete old;
    pageHeights_ = std::move(heights);
    readingText_.reset();
    fitTableHeights();
    keepHiddenRowsHidden();

    if (newPage) horizontalScrollBar()->setValue(0);
    if (anchor < 0) {
        verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    } else {
        QTextCursor at(doc);
        at.setPosition(std::min(anchor, doc->characterCount() - 1));
        verticalScrollBar()->setValue(verticalScrollBar()->value() + cursorRect(at).top() -
                                      hiddenTop_);
    }
    if (!findText_.isEmpty()) {
        const int current = current_;
        searchMatches(verticalScrollBar()->value() + hiddenTop_);
        if (!newPage && current >= 0 && current < matchCount()) current_ = current;
        highlightMatches();
        if (current_ >= 0) scrollIntoView(matches_[static_cast<size_t>(current_)]);
    }
    if (announce) {
        const QString text = readingText();
        if (!oldText.isEmpty()) Announce(QAccessibleTextRemoveEvent(this, 0, oldText));
        if (!text.isEmpty()) Announce(QAccessibleTextInsertEvent(this, 0, text));
    }
    emit findChanged();
}

void HypertextBox::setPageScale(qreal scale) {
    if (scale == pageScale_) return;
    pageScale_ = scale;
    showPage(/*newPage=*/false);
}

void HypertextBox::setZoomPercent(int percent) {
    percent = std::clamp(percent, kZoomSteps[0], kZoomSteps[std::size(kZoomSteps) - 1]);
    if (percent == zoomPercent_) return;
    zoomPercent_ = percent;
    showPage(/*newPage=*/false);
}

void HypertextBox::stepZoom(int steps) {
    // From the step the zoom is at, or the nearest in the direction taken.
    const auto* begin = std::begin(kZoomSteps);
    const auto* end = std::end(kZoomSteps);
    const auto* at = std::lower_bound(begin, end, zoomPercent_);
    qsizetype index = at - begin;
    if (steps > 0 && (at == end || *at != zoomPercent_)) --steps;  // between two steps
    index = std::clamp<qsizetype>(index + steps, 0, std::size(kZoomSteps) - 1);
    setZoomPercent(kZoomSteps[index]);
}

void HypertextBox::setHiddenTop(int rows) {
    if (std::max(rows, 0) == hiddenTop_) return;
    hiddenTop_ = std::max(rows, 0);
    showPage(/*newPage=*/false);
}

void HypertextBox::setCoveredBottom(int rows) {
    coveredBottom_ = std::max(rows, 0);
    // The viewport ends where the bar begins, so that the page's last rows can be scrolled
    // above it.
    setViewportMargins(0, 0, 0, coveredBottom_);
    viewport()->update();
}

QRect HypertextBox::shownRect() const {
    return QRect(0, hiddenTop_, width(), std::max(0, height() - hiddenTop_ - coveredBottom_));
}

// Larger than 100 %, the rows that the band hid at 100 % take `zoom` times as many: the box
// scrolls no higher than to hide them all.
void HypertextBox::keepHiddenRowsHidden() {
    const int least =
        shownZoomPercent_ > 100 ? qRound(hiddenTop_ * (shownZoomPercent_ - 100) / 100.0) : 0;
    QScrollBar* bar = verticalScrollBar();
    if (bar->minimum() != least) bar->setRange(least, std::max(least, bar->maximum()));
}

qreal HypertextBox::neverShownRows() const {
    return hiddenTop_ * std::max(shownZoomPercent_, 100) / 100.0;
}

QString HypertextBox::readingText() const {
    if (!readingText_) {
        PageTextRange range;
        range.fromRow = neverShownRows();
        readingText_ = PageText(*document(), range);
    }
    return *readingText_;
}

void HypertextBox::find(const QString& text) {
    findText_ = text;
    searchMatches(verticalScrollBar()->value() + hiddenTop_);
    highlightMatches();
    if (current_ >= 0) scrollIntoView(matches_[static_cast<size_t>(current_)]);
    emit findChanged();
}

void HypertextBox::findStep(bool forward) {
    if (matches_.empty()) return;
    const int n = matchCount();
    current_ = ((current_ + (forward ? 1 : -1)) % n + n) % n;
    highlightMatches();
    scrollIntoView(matches_[static_cast<size_t>(current_)]);
    emit findChanged();
}

void HypertextBox::endFind() {
    findText_.clear();
    matches_.clear();
    current_ = -1;
    matchesCut_ = false;
    setExtraSelections({});
    emit findChanged();
}

// Each block's text is searched on its own (a match never spans two paragraphs or cells); the
// current match is the first one whose line begins at or below fromRow, else the first of all.
void HypertextBox::searchMatches(int fromRow) {
    matches_.clear();
    current_ = -1;
    matchesCut_ = false;
    if (findText_.isEmpty()) return;
    const qreal hidden = neverShownRows();
    const QAbstractTextDocumentLayout* layout = document()->documentLayout();
    layout->documentSize();  // lays the whole document out
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        const qreal blockTop = layout->blockBoundingRect(block).top();
        for (qsizetype at = text.indexOf(findText_, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(findText_, at + findText_.size(), Qt::CaseInsensitive)) {
            const QTextLine line = block.layout()->lineForTextPosition(static_cast<int>(at));
            const qreal top = blockTop + (line.isValid() ? line.y() : 0);
            const qreal bottom = top + (line.isValid() ? line.height() : 0);
            if (bottom <= hidden) continue;
            if (matchCount() == kMaxMatches) {
                matchesCut_ = true;
                break;
            }
            QTextCursor match(document());
            match.setPosition(block.position() + static_cast<int>(at));
            match.setPosition(block.position() + static_cast<int>(at + findText_.size()),
                              QTextCursor::KeepAnchor);
            matches_.push_back(match);
            if (current_ < 0 && top >= fromRow) current_ = matchCount() - 1;
        }
        if (matchesCut_) break;
    }
    if (current_ < 0 && !matches_.empty()) current_ = 0;
}

void HypertextBox::highlightMatches() {
    QList<QTextEdit::ExtraSelection> selections;
    selections.reserve(matchCount());
    for (int i = 0; i < matchCount(); ++i) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = matches_[static_cast<size_t>(i)];
        selection.format.setBackground(i == current_ ? QColor(0xff, 0x96, 0x32)
                                                     : QColor(0xff, 0xff, 0x00));
        selection.format.setForeground(Qt::black);
        selections.append(selection);
    }
    setExtraSelections(selections);
}

// Only the rows between the band and the box's bottom (or the bar in front of it) show the page:
// a match outside them is brought to their middle.
void HypertextBox::scrollIntoView(const QTextCursor& match) {
    QTextCursor start(match);
    start.setPosition(match.selectionStart());
    QTextCursor end(match);
    end.setPosition(match.selectionEnd());
    const QRect rect = cursorRect(start).united(cursorRect(end));
    const int top = hiddenTop_;
    const int bottom = viewport()->height();
    if (rect.top() < top || rect.bottom() >= bottom) {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() + rect.center().y() - (top + bottom) / 2);
    }
    if (rect.left() < 0 || rect.right() >= viewport()->width()) {
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() + rect.center().x() - viewport()->width() / 2);
    }
}

void HypertextBox::changeEvent(QEvent* event) {
    QTextBrowser::changeEvent(event);
    // QTextEdit gives the document the box's font; the page's document takes it at its zoom.
    if (event->type() == QEvent::FontChange && ownDocument_) showPage(/*newPage=*/false);
}

void HypertextBox::keyPressEvent(QKeyEvent* event) {
    if ((event->modifiers() & Qt::ControlModifier) &&
        (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(event->key() == Qt::Key_Home ? bar->minimum() : bar->maximum());
        event->accept();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

void HypertextBox::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QTextBrowser::wheelEvent(event);
        return;
    }
    // A notch is 120; finer wheels send parts of one.
    wheelAngle_ += event->angleDelta().y();
    const int notches = wheelAngle_ / 120;
    wheelAngle_ -= notches * 120;
    if (notches != 0) stepZoom(notches);
    event->accept();
}

void HypertextBox::paintEvent(QPaintEvent* event) {
    QTextBrowser::paintEvent(event);
    if (!hasFocus()) return;
    // The box has no frame of its own; with the focus it shows one around what it shows, in the
    // colour the desktop marks the focus with, and nothing else of its look changes.
    QPainter painter(viewport());
    constexpr int kWidth = 2;
    painter.setPen(QPen(palette().color(QPalette::Highlight), kWidth, Qt::SolidLine, Qt::SquareCap,
                        Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    const QRect frame = shownRect().intersected(viewport()->rect());
    painter.drawRect(
        QRectF(frame).adjusted(kWidth / 2.0, kWidth / 2.0, -kWidth / 2.0, -kWidth / 2.0));
}

void HypertextBox::focusInEvent(QFocusEvent* event) {
    QTextBrowser::focusInEvent(event);
    viewport()->update();
}

void HypertextBox::focusOutEvent(QFocusEvent* event) {
    QTextBrowser::focusOutEvent(event);
    viewport()->update();
}

void HypertextBox::scrollContentsBy(int dx, int dy) {
    QTextBrowser::scrollContentsBy(dx, dy);
    // Scrolling moves the pixels, the focus frame with them.
    if (hasFocus()) viewport()->update();
}

// A selection goes out as a browser gives it: rows on lines, cells separated by tabs; and as
// HTML beside it, for a paste that keeps the tables.
QMimeData* HypertextBox::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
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
                cells << PageText(*document(), range).replace(u'\n', u' ');
            }
            lines << cells.join(u'\t');
        }
        mime->setText(lines.join(u'\n'));
    } else {
        PageTextRange range;
        range.from = cursor.selectionStart();
        range.to = cursor.selectionEnd();
        mime->setText(PageText(*document(), range));
    }
    if (shownZoomPercent_ == 100) {
        mime->setHtml(cursor.selection().toHtml());
    } else {
        // The HTML carries the page's own sizes, not those of the zoom: the same selection in
        // the page laid out at 100 %, which holds the same text at the same positions.
        QTextDocument page;
        page.setDefaultFont(font());
        page.setDefaultStyleSheet(ToQString(kHypertextStyleSheet));
        page.setHtml(safeHtml_);
        QTextCursor same(&page);
        same.setPosition(cursor.anchor());
        same.setPosition(cursor.position(), QTextCursor::KeepAnchor);
        mime->setHtml(same.selection().toHtml());
    }
    return mime;
}

void HypertextBox::contextMenuEvent(QContextMenuEvent* event) {
    // The standard menu looks for a link at the point in the document, not in the viewport.
    const QPoint scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QMenu* menu = createStandardContextMenu(event->pos() + scrolled);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (addContextMenuEntries_) addContextMenuEntries_(menu);
    menu->popup(event->globalPos());
}

QVariant HypertextBox::loadResource(int type, const QUrl& /*name*/) {
    if (type == QTextDocument::ImageResource) {
        QImage placeholder(1, 1, QImage::Format_ARGB32);
        placeholder.fill(Qt::transparent);
        return placeholder;
    }
    return QString(QStringLiteral(" "));
}

}  // namespace quorlith

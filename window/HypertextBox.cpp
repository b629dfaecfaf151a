#include "window/HypertextBox.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QScrollBar>
#include <QTextDocument>
#include <QWheelEvent>
#include <algorithm>
#include <optional>

#include "sheet/SheetClipboard.h"

namespace quorlith {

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

    barSpacer_ = new QWidget(this);
    barSpacer_->setFixedSize(0, 0);
    addScrollBarWidget(barSpacer_, Qt::AlignTop);
}

void HypertextBox::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    sheet_.fitTableHeights();  // what lies behind the band may have changed too
}

void HypertextBox::setHypertextBytes(const Bytes& html) {
    std::optional<QString> safe = MakeSafePage(html);
    // Ended for the program's end: the window is going, and keeps what it shows.
    if (!safe) return;
    // Set after the wait: a page shown by a handler that ran inside it is replaced by this one.
    bytes_ = QByteArray(html.data(), html.size());
    sheet_.setPage(std::move(*safe));
    showPage(/*newPage=*/true);
}

namespace {

void Announce(QAccessibleEvent&& event) {
    QAccessible::updateAccessibility(&event);
}

}  // namespace

// The page is laid out anew in a document of its own, at the zoom, and put in place of the one
// shown: assistive technology hears of a new page once, as the text it reads, and of a change of
// zoom not at all.
void HypertextBox::showPage(bool newPage) {
    const bool announce = newPage && QAccessible::isActive();
    const QString oldText = announce ? readingText() : QString();
    // Where the reader is: the page's top stays at the top, and otherwise the text at the top
    // of what the box shows stays there.
    const QScrollBar* bar = verticalScrollBar();
    const bool atTop = newPage || bar->value() <= bar->minimum();
    const int anchor = atTop ? -1 : cursorForPosition(QPoint(0, sheet_.hiddenTop())).position();

    sheet_.setFont(font());
    QTextDocument* old = sheet_.rebuild(this, contentsRect().width());
    // The highlighted matches point into the document that goes.
    setExtraSelections({});
    setDocument(sheet_.document());
    delete old;
    sheet_.fitTableHeights();
    keepHiddenRowsHidden();
    placeScrollBars();

    if (newPage) horizontalScrollBar()->setValue(0);
    if (anchor < 0) {
        verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    } else {
        QTextCursor at(document());
        at.setPosition(std::min(anchor, document()->characterCount() - 1));
        verticalScrollBar()->setValue(verticalScrollBar()->value() + cursorRect(at).top() -
                                      sheet_.hiddenTop());
    }
    emit pageShown(newPage);
    if (announce) {
        const QString text = readingText();
        if (!oldText.isEmpty()) Announce(QAccessibleTextRemoveEvent(this, 0, oldText));
        if (!text.isEmpty()) Announce(QAccessibleTextInsertEvent(this, 0, text));
        // The events above reach a screen reader only while the box has the focus; the page is
        // said wherever the focus is.
        announcer_.announce(text);
    }
}

void HypertextBox::setPageScale(qreal scale) {
    if (scale == sheet_.pageScale()) return;
    sheet_.setPageScale(scale);
    showPage(/*newPage=*/false);
}

void HypertextBox::setZoomPercent(int percent) {
    if (sheet_.setZoomPercent(percent)) showPage(/*newPage=*/false);
}

void HypertextBox::chooseZoom(int percent) {
    setZoomPercent(percent);
    emit zoomChosen(sheet_.zoomPercent(), sheet_.shownZoomPercent());
}

void HypertextBox::stepZoom(int steps) {
    chooseZoom(ScoreSheet::SteppedZoom(sheet_.zoomPercent(), steps));
}

void HypertextBox::setHiddenTop(int rows) {
    if (std::max(rows, 0) == sheet_.hiddenTop()) return;
    sheet_.setHiddenTop(rows);
    showPage(/*newPage=*/false);
}

// At 100 % the box is as its definition has it, without scroll bars (the keys and the wheel still
// scroll it); at any other zoom a page larger than the box gets them, the vertical one below the
// band.
void HypertextBox::placeScrollBars() {
    barSpacer_->setFixedSize(0, sheet_.hiddenTop());
    const Qt::ScrollBarPolicy policy =
        sheet_.shownZoomPercent() == 100 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
}

void HypertextBox::setCoveredBottom(int rows) {
    coveredBottom_ = std::max(rows, 0);
    // The viewport ends where the bar begins, so that the page's last rows can be scrolled
    // above it.
    setViewportMargins(0, 0, 0, coveredBottom_);
    viewport()->update();
}

QRect HypertextBox::shownRect() const {
    const int top = sheet_.hiddenTop();
    return QRect(0, top, width(), std::max(0, height() - top - coveredBottom_));
}

int HypertextBox::firstShownRow() const {
    return verticalScrollBar()->value() + sheet_.hiddenTop();
}

void HypertextBox::keepHiddenRowsHidden() {
    const int least = sheet_.leastScroll();
    QScrollBar* bar = verticalScrollBar();
    if (bar->minimum() != least) bar->setRange(least, std::max(least, bar->maximum()));
}

void HypertextBox::showMatches(const std::vector<QTextCursor>& matches, int current) {
    QList<QTextEdit::ExtraSelection> selections;
    selections.reserve(static_cast<qsizetype>(matches.size()));
    for (size_t i = 0; i < matches.size(); ++i) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = matches[i];
        selection.format.setBackground(static_cast<int>(i) == current ? QColor(0xff, 0x96, 0x32)
                                                                      : QColor(0xff, 0xff, 0x00));
        selection.format.setForeground(Qt::black);
        selections.append(selection);
    }
    setExtraSelections(selections);
    if (current >= 0 && current < static_cast<int>(matches.size())) {
        scrollIntoView(matches[static_cast<size_t>(current)]);
    }
}

// Only the rows between the band and the box's bottom (or the bar in front of it) show the page:
// a match outside them is brought to their middle.
void HypertextBox::scrollIntoView(const QTextCursor& match) {
    QTextCursor start(match);
    start.setPosition(match.selectionStart());
    QTextCursor end(match);
    end.setPosition(match.selectionEnd());
    const QRect rect = cursorRect(start).united(cursorRect(end));
    const int top = sheet_.hiddenTop();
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
    // QTextEdit gives the document the box's font; the sheet's document takes it at its zoom.
    if (event->type() == QEvent::FontChange && sheet_.document()) showPage(/*newPage=*/false);
}

void HypertextBox::keyPressEvent(QKeyEvent* event) {
    // A page is what shows below the band, less an eighth that stays in view, so that no row
    // passes unseen behind the band: the scroll bar's own page step is the whole viewport's.
    const bool space = event->key() == Qt::Key_Space;
    const bool pageDown = event->matches(QKeySequence::MoveToNextPage) ||
                          (space && event->modifiers() == Qt::NoModifier);
    const bool pageUp = event->matches(QKeySequence::MoveToPreviousPage) ||
                        (space && event->modifiers() == Qt::ShiftModifier);
    if (pageDown || pageUp) {
        const int shown = viewport()->height() - sheet_.hiddenTop();
        const int page = std::max(1, shown - shown / 8);
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() + (pageDown ? page : -page));
        event->accept();
        return;
    }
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
    if (event->modifiers() == Qt::ShiftModifier) {
        // Sideways, as many pixels a notch as a notch scrolls down.
        const QPoint delta = event->angleDelta();
        sidewaysAngle_ += delta.x() != 0 ? delta.x() : delta.y();
        const int notches = sidewaysAngle_ / 120;
        sidewaysAngle_ -= notches * 120;
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() -
                      notches * QApplication::wheelScrollLines() * bar->singleStep());
        event->accept();
        return;
    }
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

QMimeData* HypertextBox::createMimeDataFromSelection() const {
    return SelectionMimeData(sheet_, textCursor());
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
    return SheetDocument::Placeholder(type);
}

}  // namespace quorlith

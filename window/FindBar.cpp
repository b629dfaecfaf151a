/*
 * Keeps a find bar hidden over the bottom strip of the result box and runs each find through a
 * PageFinder. Typed text goes through find, which calls search on the box's document and then
 * showMatches, which has the box highlight the matches and updates the count label. When the box
 * lays its page out anew, pageShown searches again so the matches point into the new document. The
 * event filter keeps the bar placed on the box. The focus is saved on open and given back on
 * dismiss.
 */
#include "window/FindBar.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>

#include "query/WindowTexts.h"
#include "sheet/QtText.h"

namespace quorlith {

namespace {

// The tip is also the accessible name, so a screen reader names a button whose text is only a
// glyph.
QToolButton* MakeButton(QWidget* parent, const QString& text, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    // Reached by the mouse; the keyboard has Enter, F3 and Esc.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

FindBar::FindBar(HypertextBox* box, QWidget* parent) : QFrame(parent), box_(box) {
    setObjectName(ToQString(kFindBarName));
    setAccessibleName(ToQString(kFindBarName));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* caption = new QLabel(ToQString(kFindCaption), this);
    editor_ = new QLineEdit(this);
    editor_->setAccessibleName(ToQString(kFindName));
    caption->setBuddy(editor_);
    count_ = new QLabel(this);
    QToolButton* previous = MakeButton(this, QStringLiteral(u"\u25B2"), ToQString(kPreviousText));
    QToolButton* next = MakeButton(this, QStringLiteral(u"\u25BC"), ToQString(kNextText));
    QToolButton* close = MakeButton(this, QStringLiteral(u"\u2715"), ToQString(kCloseFindText));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 2, 2);
    layout->addWidget(caption);
    layout->addWidget(editor_, 1);
    layout->addWidget(count_);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(close);
    hide();

    // Each edit of the text searches the page again.
    connect(editor_, &QLineEdit::textChanged, this, &FindBar::find);
    // Matches point into the document the box shows, and a new layout replaces that document.
    connect(box_, &HypertextBox::pageShown, this, &FindBar::pageShown);
    connect(previous, &QToolButton::clicked, this, [this] { step(/*forward=*/false); });
    connect(next, &QToolButton::clicked, this, [this] { step(/*forward=*/true); });
    connect(close, &QToolButton::clicked, this, &FindBar::dismiss);
    // The bar follows the box wherever the window puts it.
    box_->installEventFilter(this);
}

void FindBar::open() {
    QWidget* focused = window()->focusWidget();
    // The focus is saved only when the bar first opens and lies outside it, so opening again while
    // the bar is shown keeps the earlier widget; QPointer turns null if that widget is deleted.
    if (!isVisible() && focused && !isAncestorOf(focused)) focusBefore_ = focused;
    place();
    show();
    raise();
    // This comes after place, so the viewport shrinks by the bar's current height and the page's
    // last rows can be scrolled above the bar.
    box_->setCoveredBottom(height());
    editor_->setFocus(Qt::ShortcutFocusReason);
    editor_->selectAll();
    // The text is kept while the bar is hidden but the finder is cleared, so opening again finds
    // it anew.
    find(editor_->text());
}

void FindBar::find(const QString& text) {
    search(text);
    showMatches();
}

void FindBar::pageShown(bool newPage) {
    // An empty text, or a finder cleared by dismiss, leaves nothing to find again.
    if (finder_.text().isEmpty()) return;
    // This is read before search, because search replaces the current match.
    const int current = finder_.current();
    search(finder_.text());
    if (!newPage) finder_.keepCurrent(current);
    showMatches();
}

void FindBar::search(const QString& text) {
    // Rows never shown are skipped, and the search starts at the row at the top of what the box
    // shows.
    finder_.find(*box_->document(), text, box_->sheet().neverShownRows(), box_->firstShownRow());
}

void FindBar::showMatches() {
    box_->showMatches(finder_.matches(), finder_.current());
    showCount();
}

void FindBar::dismiss() {
    if (isHidden()) return;
    // This is read before hide, since hiding the bar moves the focus away from it.
    const bool hadFocus = isAncestorOf(window()->focusWidget());
    hide();
    finder_.clear();
    // The finder is now empty, so the box removes every highlight.
    showMatches();
    box_->setCoveredBottom(0);
    if (hadFocus) {
        // If the saved widget is gone, the focus goes to the box.
        QWidget* back = focusBefore_ ? focusBefore_.data() : box_;
        back->setFocus(Qt::OtherFocusReason);
    }
    focusBefore_.clear();
}

void FindBar::step(bool forward) {
    if (isHidden()) {
        open();
        return;
    }
    if (finder_.count() == 0) return;
    finder_.step(forward);
    showMatches();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        place();
    }
    return QFrame::eventFilter(watched, event);
}

// Across the box, its bottom on the box's bottom edge.
void FindBar::place() {
    // The box's geometry is used as the bar's own. For example, a box at y 100 that is 300 tall
    // and a bar 30 tall gives a bottom of 399 and a top of 370.
    const QRect box = box_->geometry();
    const int height = sizeHint().height();
    setGeometry(box.left(), box.bottom() + 1 - height, box.width(), height);
}

void FindBar::showCount() {
    QString text;
    if (!editor_->text().isEmpty()) {
        if (finder_.count() == 0) {
            text = ToQString(kNoMatch);
        } else {
            text = ToQString(kCountBefore) + QString::number(finder_.current() + 1) +
                   ToQString(kCountBetween) + QString::number(finder_.count()) +
                   ToQString(finder_.cut() ? kCountAfterCut : kCountAfter);
        }
    }
    // An unchanged count returns here, so a screen reader is not told again on each keystroke.
    if (text == count_->text()) return;
    count_->setText(text);
    // A screen reader hears the count as the description of the box the text is typed in.
    editor_->setAccessibleDescription(text);
    QAccessibleEvent changed(editor_, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

}  // namespace quorlith

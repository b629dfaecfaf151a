/*
 * Gives assistive technology a read-only, multi-line Document interface for each HypertextBox,
 * built by a factory that QAccessible calls for each object. All text queries read the box's
 * readingText, and Piece finds the character, line, word or sentence around an offset. Selection
 * and cursor calls report none and change nothing, and character geometry is empty. The reported
 * rectangle is the part of the box that shows the page, clipped to the window, in screen
 * coordinates.
 */
#include "window/HypertextAccessible.h"

#include <QAccessibleWidget>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <utility>

#include "window/HypertextBox.h"

namespace quorlith {

namespace {

// Where the piece of text of the given kind around offset begins and ends.
std::pair<int, int> Piece(const QString& text, int offset, QAccessible::TextBoundaryType type) {
    const int size = static_cast<int>(text.size());
    // Offsets outside the text are clamped, so an offset at the end gives an empty character span.
    offset = std::clamp(offset, 0, size);
    switch (type) {
        case QAccessible::CharBoundary:
            return {offset, std::min(offset + 1, size)};
        case QAccessible::LineBoundary:
        case QAccessible::ParagraphBoundary: {
            // A line runs from just after the newline before offset up to and including the next
            // newline. In "ab\ncd", offset 4 gives {3,5} ("cd") and offset 1 gives {0,3} ("ab\n").
            const int begin =
                offset == 0 ? 0 : static_cast<int>(text.lastIndexOf(u'\n', offset - 1)) + 1;
            const int newline = static_cast<int>(text.indexOf(u'\n', offset));
            return {begin, newline < 0 ? size : newline + 1};
        }
        case QAccessible::WordBoundary:
        case QAccessible::SentenceBoundary: {
            QTextBoundaryFinder finder(type == QAccessible::WordBoundary
                                           ? QTextBoundaryFinder::Word
                                           : QTextBoundaryFinder::Sentence,
                                       text);
            // At a boundary the piece starts at offset; otherwise it starts at the boundary before
            // it.
            finder.setPosition(offset);
            int begin =
                finder.isAtBoundary() ? offset : static_cast<int>(finder.toPreviousBoundary());
            finder.setPosition(offset);
            int end = static_cast<int>(finder.toNextBoundary());
            // A boundary finder returns -1 when there is no boundary, and the piece then reaches
            // the text's start or end.
            if (begin < 0) begin = 0;
            if (end < 0) end = size;
            return {begin, end};
        }
        // NoBoundary falls through to the whole text.
        case QAccessible::NoBoundary:
            break;
    }
    return {0, size};
}

class HypertextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit HypertextAccessible(HypertextBox* box)
        : QAccessibleWidget(box, QAccessible::Document) {}

    // Only the text interface is answered here; every other interface type is left to the widget
    // base.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.focusable = true;
        return state;
    }

    // The part of the box that shows the page, within the window.
    QRect rect() const override {
        // The shown part is taken in the box's coordinates, moved into the window, cut to the
        // window's rectangle, and then mapped to the screen.
        const QRect shown = box()->shownRect().intersected(box()->rect());
        const QWidget* window = box()->window();
        const QRect inWindow(box()->mapTo(window, shown.topLeft()), shown.size());
        const QRect visible = inWindow.intersected(window->rect());
        return QRect(window->mapToGlobal(visible.topLeft()), visible.size());
    }

    QString text(QAccessible::Text which) const override {
        // The Value a reader asks for is the same text that the offset-based calls index into.
        if (which == QAccessible::Value) return box()->readingText();
        return QAccessibleWidget::text(which);
    }

    // QAccessibleTextInterface.
    void selection(int /*selectionIndex*/, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    // There is never a selection, and the cursor always reports 0.
    int selectionCount() const override { return 0; }
    void addSelection(int /*startOffset*/, int /*endOffset*/) override {}
    void removeSelection(int /*selectionIndex*/) override {}
    void setSelection(int /*selectionIndex*/, int /*startOffset*/, int /*endOffset*/) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int /*position*/) override {}
    QString text(int startOffset, int endOffset) const override {
        const QString all = box()->readingText();
        startOffset = std::clamp(startOffset, 0, static_cast<int>(all.size()));
        // The end is not allowed before the start, so a reversed range gives an empty string.
        endOffset = std::clamp(endOffset, startOffset, static_cast<int>(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override {
        const QString all = box()->readingText();
        // The piece before is the one containing begin - 1. In "ab\ncd", a line at offset 4 starts
        // at 3, so Piece at 2 gives "ab\n".
        const int begin = Piece(all, offset, type).first;
        if (begin == 0) return none(startOffset, endOffset);
        return piece(all, Piece(all, begin - 1, type), startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override {
        const QString all = box()->readingText();
        const int end = Piece(all, offset, type).second;
        // A piece that reaches the text's end has nothing after it.
        if (end >= all.size()) return none(startOffset, endOffset);
        return piece(all, Piece(all, end, type), startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override {
        const QString all = box()->readingText();
        return piece(all, Piece(all, offset, type), startOffset, endOffset);
    }
    int characterCount() const override { return static_cast<int>(box()->readingText().size()); }
    // No character geometry is given: an empty rectangle and -1 for any point.
    QRect characterRect(int /*offset*/) const override { return QRect(); }
    int offsetAtPoint(const QPoint& /*point*/) const override { return -1; }
    void scrollToSubstring(int /*startIndex*/, int /*endIndex*/) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return QString();
    }

private:
    HypertextBox* box() const { return static_cast<HypertextBox*>(widget()); }
    // A start and end of -1 report that there is no piece.
    static QString none(int* startOffset, int* endOffset) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    static QString piece(const QString& all, std::pair<int, int> span, int* startOffset,
                         int* endOffset) {
        *startOffset = span.first;
        *endOffset = span.second;
        return all.mid(span.first, span.second - span.first);
    }
};

QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
    // The class name comes from the meta-object, and the widget check comes before the
    // static_cast.
    if (className == QLatin1String("quorlith::HypertextBox") && object && object->isWidgetType()) {
        return new HypertextAccessible(static_cast<HypertextBox*>(object));
    }
    return nullptr;
}

}  // namespace

void InstallHypertextAccessible() {
    // A function-local static initializer runs once, so the factory is installed once however
    // often this is called.
    static const bool installed = [] {
        QAccessible::installFactory(MakeInterface);
        return true;
    }();
    (void)installed;
}

}  // namespace quorlith

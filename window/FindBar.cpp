#include "window/FindBar.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>

#include "sheet/QtText.h"

namespace quorlith {

namespace {

// The bar's texts, code page 936.
const Text kFindCaption = "\xB2\xE9\xD5\xD2\xA3\xBA";                // 查找：
const Text kFindName = "\xB2\xE9\xD5\xD2";                           // 查找
const Text kFindBarName = "\xB2\xE9\xD5\xD2\xC0\xB8";                // 查找栏
const Text kPreviousText = "\xC9\xCF\xD2\xBB\xB4\xA6";               // 上一处
const Text kNextText = "\xCF\xC2\xD2\xBB\xB4\xA6";                   // 下一处
const Text kCloseText = "\xB9\xD8\xB1\xD5\xB2\xE9\xD5\xD2\xC0\xB8";  // 关闭查找栏
const Text kNoMatch = "\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD";            // 没有找到
const Text kCountBefore = "\xB5\xDA ";                               // "第 "
const Text kCountBetween = " \xB4\xA6\xA3\xAC\xB9\xB2 ";             // " 处，共 "
const Text kCountAfter = " \xB4\xA6";                                // " 处"
const Text kCountAfterCut = " \xB6\xE0\xB4\xA6";                     // " 多处": more than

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
    QToolButton* close = MakeButton(this, QStringLiteral(u"\u2715"), ToQString(kCloseText));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 2, 2);
    layout->addWidget(caption);
    layout->addWidget(editor_, 1);
    layout->addWidget(count_);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(close);
    hide();

    connect(editor_, &QLineEdit::textChanged, box_, &HypertextBox::find);
    connect(box_, &HypertextBox::findChanged, this, &FindBar::showCount);
    connect(previous, &QToolButton::clicked, this, [this] { step(/*forward=*/false); });
    connect(next, &QToolButton::clicked, this, [this] { step(/*forward=*/true); });
    connect(close, &QToolButton::clicked, this, &FindBar::dismiss);
    // The bar follows the box wherever the window puts it.
    box_->installEventFilter(this);
}

void FindBar::open() {
    QWidget* focused = window()->focusWidget();
    if (!isVisible() && focused && !isAncestorOf(focused)) focusBefore_ = focused;
    place();
    show();
    raise();
    box_->setCoveredBottom(height());
    editor_->setFocus(Qt::ShortcutFocusReason);
    editor_->selectAll();
    box_->find(editor_->text());
}

void FindBar::dismiss() {
    if (isHidden()) return;
    const bool hadFocus = isAncestorOf(window()->focusWidget());
    hide();
    box_->endFind();
    box_->setCoveredBottom(0);
    if (hadFocus) {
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
    box_->findStep(forward);
}

bool FindBar::handleKey(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Escape:
            dismiss();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            step(!(event.modifiers() & Qt::ShiftModifier));
            return true;
        default:
            return false;
    }
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        place();
    }
    return QFrame::eventFilter(watched, event);
}

// Across the box, its bottom on the box's bottom edge.
void FindBar::place() {
    const QRect box = box_->geometry();
    const int height = sizeHint().height();
    setGeometry(box.left(), box.bottom() + 1 - height, box.width(), height);
}

void FindBar::showCount() {
    QString text;
    if (!editor_->text().isEmpty()) {
        if (box_->matchCount() == 0) {
            text = ToQString(kNoMatch);
        } else {
            text = ToQString(kCountBefore) + QString::number(box_->currentMatch() + 1) +
                   ToQString(kCountBetween) + QString::number(box_->matchCount()) +
                   ToQString(box_->matchesCut() ? kCountAfterCut : kCountAfter);
        }
    }
    if (text == count_->text()) return;
    count_->setText(text);
    // A screen reader hears the count as the description of the box the text is typed in.
    editor_->setAccessibleDescription(text);
    QAccessibleEvent changed(editor_, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

}  // namespace quorlith

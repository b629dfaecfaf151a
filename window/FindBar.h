// FindBar: the bar that finds text on the result page. It lies in front of the bottom strip of
// the result box while it is open, and the box scrolls the page's last rows above it. Enter goes
// to the next match and Shift+Enter to the one before (the window adds F3 and Shift+F3); Esc
// closes the bar and gives the focus back to where it was when the bar opened. The bar takes
// no place in the window's Tab order: its one box for the text is reached by Ctrl+F or a click,
// and Tab and Shift+Tab leave it to the result box and to the control before it.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

#include "window/HypertextBox.h"

namespace quorlith {

class FindBar : public QFrame {
    Q_OBJECT

public:
    // The bar finds on box's page; it starts hidden.
    FindBar(HypertextBox* box, QWidget* parent);

    // Shows the bar (or keeps it shown), puts the focus into its text with all of it selected,
    // and finds that text again.
    void open();
    // Hides the bar, ends the highlighting and gives the focus back.
    void dismiss();
    // The next match (forward) or the one before; opens the bar when it is closed.
    void step(bool forward);
    // A key pressed in the bar's text: Esc, Enter and Shift+Enter. True when it was taken.
    bool handleKey(const QKeyEvent& event);

    QLineEdit* editor() const { return editor_; }
    // "第 2 处，共 5 处", "没有找到", or nothing while the text is empty.
    QString countText() const { return count_->text(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void showCount();

    HypertextBox* box_;
    QLineEdit* editor_;
    QLabel* count_;
    QPointer<QWidget> focusBefore_;
};

}  // namespace quorlith

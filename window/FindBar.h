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

#include "sheet/PageFinder.h"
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

    QLineEdit* editor() const { return editor_; }
    // "第 2 处，共 5 处", "没有找到", or nothing while the text is empty.
    QString countText() const { return count_->text(); }
    // What the bar has found on the page: every match, up to PageFinder::kMaxMatches.
    const PageFinder& finder() const { return finder_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    // Finds the text anew on the page the box shows, from the top of what it shows, and shows
    // the matches (search: without showing them).
    void find(const QString& text);
    void search(const QString& text);
    // The box laid its page out anew: the matches are found again, and after a change of zoom
    // the current one stays the current one.
    void pageShown(bool newPage);
    void showMatches();
    void showCount();

    HypertextBox* box_;
    PageFinder finder_;
    QLineEdit* editor_;
    QLabel* count_;
    QPointer<QWidget> focusBefore_;
};

}  // namespace quorlith

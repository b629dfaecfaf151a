// A zoomed score sheet larger than the box: every grade can be brought into view, from the keys
// alone and with the wheel; the scroll bars come only where the page needs them, and each zoom
// step is said in the status line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QWheelEvent>
#include <algorithm>
#include <string>
#include <vector>

#include "query/SubmitQuery.h"
#include "query/WindowTexts.h"
#include "sheet/QtText.h"
#include "support/AppTestSupport.h"
#include "tools/demo-site/ResultPages.h"
#include "window/HypertextBox.h"
#include "window/MainWindow.h"
#include "window/StatusLine.h"
#include "window/WindowFixtures.h"

namespace quorlith::apptest {
namespace {

const SiteUrls kNowhere = SiteUrlsForHost(RefusingHost());

class PageReach : public testing::Test {
protected:
    void SetUp() override {
        window_.show();
        QApplication::setActiveWindow(&window_);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
        window_.SetHypertextBytes(Control::kResultBox, DemoPage());
        box()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(box()->hasFocus());
    }
    HypertextBox* box() { return window_.hypertextBox(); }
    // A key sent to the control with the focus, as the window system does.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                      const QString& text = QString()) {
        QWidget* to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr);
        QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(to, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(to, &up);
    }
    void zoomInTo(int percent) {
        for (int i = 0; i < 20 && box()->shownZoomPercent() < percent; ++i) {
            press(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, u"+"_qs);
        }
        ASSERT_EQ(box()->shownZoomPercent(), percent);
    }
    // The table of the scores: the one whose header names the grades.
    QTextTable* scoreTable() {
        const QTextCursor header = box()->document()->find(u"成绩等级"_qs);
        EXPECT_FALSE(header.isNull());
        return header.currentTable();
    }
    // Where the cell's text lies in the viewport now.
    QRect shownAt(const QTextTableCell& cell) {
        QTextCursor first = cell.firstCursorPosition();
        QTextCursor last = cell.lastCursorPosition();
        return box()->cursorRect(first).united(box()->cursorRect(last));
    }
    // The part of the viewport the student sees: below the band, left of and above the bars.
    QRect seen() {
        const QRect shown = box()->shownRect();
        return QRect(0, shown.top(), box()->viewport()->width(),
                     box()->viewport()->height() - shown.top());
    }

    MainWindow window_{kNowhere};
};

// At 300 % the grade column lies right of the box and the lower rows below it; stepping through
// the page with Page Down and the arrow keys, as a student without a mouse would, brings every
// grade wholly into view at some moment.
TEST_F(PageReach, EveryGradeFromTheKeysAt300) {
    zoomInTo(300);
    QTextTable* table = scoreTable();
    ASSERT_NE(table, nullptr);
    const int rows = table->rows();
    ASSERT_GT(rows, 4);
    std::vector<bool> gradeSeen(static_cast<size_t>(rows), false);
    const auto look = [&] {
        for (int row = 1; row < rows; ++row) {
            if (seen().contains(shownAt(table->cellAt(row, 1)))) {
                gradeSeen[static_cast<size_t>(row)] = true;
            }
        }
    };
    // Not every grade is in view to begin with: the page is larger than the box.
    press(Qt::Key_Home, Qt::ControlModifier);
    look();
    ASSERT_NE(std::count(gradeSeen.begin() + 1, gradeSeen.end(), true), rows - 1);

    const QScrollBar* down = box()->verticalScrollBar();
    const QScrollBar* across = box()->horizontalScrollBar();
    ASSERT_GT(across->maximum(), across->minimum());
    for (int page = 0; page < 40; ++page) {
        // Across the page and back at this height.
        for (int step = 0; step < 200 && across->value() < across->maximum(); ++step) {
            press(Qt::Key_Right);
            look();
        }
        for (int step = 0; step < 200 && across->value() > across->minimum(); ++step) {
            press(Qt::Key_Left);
        }
        if (down->value() >= down->maximum()) break;
        press(Qt::Key_PageDown);
        look();
    }
    for (int row = 1; row < rows; ++row) {
        EXPECT_TRUE(gradeSeen[static_cast<size_t>(row)])
            << "grade of row " << row << " ("
            << table->cellAt(row, 0).firstCursorPosition().block().text().toStdString() << ")";
    }
    // Home and End reach the page's two ends.
    press(Qt::Key_End);
    EXPECT_EQ(down->value(), down->maximum());
    press(Qt::Key_Home);
    EXPECT_EQ(down->value(), down->minimum());
}

// Shift+wheel scrolls sideways, the wheel alone up and down.
TEST_F(PageReach, ShiftWheelScrollsSideways) {
    zoomInTo(300);
    const QScrollBar* down = box()->verticalScrollBar();
    const QScrollBar* across = box()->horizontalScrollBar();
    const auto wheel = [&](int angle, Qt::KeyboardModifiers modifiers) {
        const QPointF at(100, 300);
        QWheelEvent event(at, box()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, angle),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box()->viewport(), &event);
    };
    const int top = down->value();
    wheel(-120, Qt::ShiftModifier);
    EXPECT_GT(across->value(), across->minimum());
    EXPECT_EQ(down->value(), top);
    wheel(120, Qt::ShiftModifier);
    EXPECT_EQ(across->value(), across->minimum());
    wheel(-120, Qt::NoModifier);
    EXPECT_GT(down->value(), top);
    EXPECT_EQ(across->value(), across->minimum());
}

// The scroll bars: none at 100 %, where the box is as it always was; zoomed, those the page needs,
// the vertical one wholly below the band, where it can be seen and dragged.
TEST_F(PageReach, ScrollBarsOnlyWhereThePageNeedsThem) {
    const QScrollBar* down = box()->verticalScrollBar();
    const QScrollBar* across = box()->horizontalScrollBar();
    EXPECT_FALSE(down->isVisible());
    EXPECT_FALSE(across->isVisible());
    zoomInTo(300);
    ASSERT_TRUE(down->isVisible());
    ASSERT_TRUE(across->isVisible());
    const QRect downPlace(down->mapTo(&window_, QPoint(0, 0)), down->size());
    const QRect band = window_.findChild<QWidget*>(u"标签4"_qs)->geometry();
    EXPECT_GT(downPlace.top(), band.bottom());
    EXPECT_LE(downPlace.bottom(), window_.height() - 1);
    // Dragging the bar moves the page.
    const int shownBefore = box()->firstShownRow();
    QScrollBar* bar = box()->verticalScrollBar();
    bar->setSliderDown(true);
    bar->setSliderPosition(bar->maximum());
    bar->setSliderDown(false);
    EXPECT_GT(box()->firstShownRow(), shownBefore);
    // Back at 100 % they go.
    press(Qt::Key_0, Qt::ControlModifier, u"0"_qs);
    EXPECT_FALSE(down->isVisible());
    EXPECT_FALSE(across->isVisible());
}

// Each zoom step says the zoom in the status line, also at the last step.
TEST_F(PageReach, EachStepSaysTheZoom) {
    StatusLine* status = window_.statusLine();
    press(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, u"+"_qs);
    EXPECT_EQ(status->note(), ZoomNote(110));
    EXPECT_TRUE(status->text().endsWith(u"缩放 110 %"_qs)) << status->text().toStdString();
    press(Qt::Key_Minus, Qt::ControlModifier, u"-"_qs);
    press(Qt::Key_Minus, Qt::ControlModifier, u"-"_qs);
    EXPECT_EQ(ToQString(status->note()), u"缩放 90 %"_qs);
    zoomInTo(300);
    press(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, u"+"_qs);
    EXPECT_EQ(ToQString(status->note()), u"缩放 300 %"_qs);
    press(Qt::Key_0, Qt::ControlModifier, u"0"_qs);
    EXPECT_EQ(ToQString(status->note()), u"缩放 100 %"_qs);
}

}  // namespace
}  // namespace quorlith::apptest

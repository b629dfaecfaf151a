// The result page in the student's hands: finding text on it, zooming it, copying it, and what
// assistive technology reads of it; through the real window and real key events.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "page/PageSanitizer.h"
#include "query/SubmitQuery.h"
#include "sheet/QtText.h"
#include "support/AppTestSupport.h"
#include "tools/demo-site/ResultPages.h"
#include "window/FindBar.h"
#include "window/HypertextBox.h"
#include "window/MainWindow.h"

// Failures show the text, escaped, rather than its bytes.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toUtf8().replace('\n', "\\n").replace('\t', "\\t").toStdString() << '"';
}

namespace quorlith::apptest {
namespace {

// Site addresses built from RefusingHost(), shared by every window these tests create, so each
// window is made with the same addresses.
const SiteUrls kNowhere = SiteUrlsForHost(RefusingHost());

// A key as the window system sends it: its code, modifiers and text.
struct Stroke {
    // The key code the event carries; it is the same in the press and the release.
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // A null-terminated UTF-16 string, turned into the event's text on each press; it is empty for
    // keys that type nothing, such as F3 and the Home and End combinations.
    const char16_t* text;
};

// The strokes the tests send. Each one gives the key code, the modifiers and the text as they
// would arrive from the window system.
const Stroke kCtrlF{Qt::Key_F, Qt::ControlModifier, u"\x06"};
const Stroke kF3{Qt::Key_F3, Qt::NoModifier, u""};
const Stroke kShiftF3{Qt::Key_F3, Qt::ShiftModifier, u""};
const Stroke kEnter{Qt::Key_Return, Qt::NoModifier, u"\r"};
const Stroke kShiftEnter{Qt::Key_Return, Qt::ShiftModifier, u"\r"};
const Stroke kEscape{Qt::Key_Escape, Qt::NoModifier, u"\x1b"};
const Stroke kTab{Qt::Key_Tab, Qt::NoModifier, u"\t"};
const Stroke kBacktab{Qt::Key_Backtab, Qt::ShiftModifier, u""};
// Ctrl+Plus is sent with Shift held. The keypad stroke below carries KeypadModifier instead, and
// Ctrl+Equal is a third way to zoom in; ZoomKeys checks that all three give the same step.
const Stroke kCtrlPlus{Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, u"+"};
const Stroke kCtrlKeypadPlus{Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, u"+"};
const Stroke kCtrlEqual{Qt::Key_Equal, Qt::ControlModifier, u"="};
const Stroke kCtrlMinus{Qt::Key_Minus, Qt::ControlModifier, u"-"};
const Stroke kCtrlZero{Qt::Key_0, Qt::ControlModifier, u"0"};
// Minus without Control must reach a focused edit box as a typed character and must not change the
// zoom.
const Stroke kMinus{Qt::Key_Minus, Qt::NoModifier, u"-"};
const Stroke kCtrlHome{Qt::Key_Home, Qt::ControlModifier, u""};
const Stroke kCtrlEnd{Qt::Key_End, Qt::ControlModifier, u""};
const Stroke kCtrlC{Qt::Key_C, Qt::ControlModifier, u"\x03"};
const Stroke kCtrlA{Qt::Key_A, Qt::ControlModifier, u"\x01"};

// A score sheet as the site sends it: a heading in the rows the band hides, then the sheet.
const char* const kSheet =
    "<table width=\"100%\" height=\"160\" cellspacing=\"0\"><tr><td>Quorlith score heading</td>"
    "</tr></table>"
    "<p>Candidate 林晓</p>"
    "<table border=\"1\" cellspacing=\"0\"><tr><th>科目</th><th>Score</th></tr>"
    "<tr><td>语文</td><td>A</td></tr><tr><td>数学</td><td>SCORE B</td></tr></table>"
    "<p>score notes</p>";
// The text of kSheet as copying and the accessible interface give it. The heading table is left
// out, each row is on its own line, cells are split by tabs, and there is no final newline.
const char16_t* const kSheetText =
    u"Candidate 林晓\n科目\tScore\n语文\tA\n数学\tSCORE B\nscore notes";

// The fixture shows the main window and makes it active, because key events are sent to
// QApplication::focusWidget() and only an active window has a focus widget.
class ResultPage : public testing::Test {
protected:
    // Every test starts from a shown, active window. Pages are loaded afterwards, by each test.
    void SetUp() override {
        window_.show();
        QApplication::setActiveWindow(&window_);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }
    // Pages are written here in UTF-8 and handed to the result box as GBK bytes by GbkBytes, the
    // form the box's input takes.
    void show(const std::string& utf8) {
        window_.SetHypertextBytes(Control::kResultBox, GbkBytes(utf8));
    }
    // Sent to the control with the focus, as the window system does; unaccepted, it goes on to
    // the control's parents.
    static void press(const Stroke& stroke) {
        // With no focus widget there is nowhere to send the key. The ASSERT ends the helper, and
        // the test carries the failure.
        QWidget* to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr);
        // The same text goes in both the press and the release event.
        const QString text = QString::fromUtf16(stroke.text);
        QKeyEvent down(QEvent::KeyPress, stroke.key, stroke.modifiers, text);
        // The event is sent straight to the focus widget. When that widget does not accept it, Qt
        // passes it on to the widget's parents, which is how window-wide keys like Ctrl+F and
        // Escape are reached.
        QApplication::sendEvent(to, &down);
        QKeyEvent up(QEvent::KeyRelease, stroke.key, stroke.modifiers, text);
        QApplication::sendEvent(to, &up);
    }
    // Sends the strokes in order, one press and release each, so a sequence such as nine Ctrl+Plus
    // strokes steps the zoom nine times.
    static void press(const std::vector<Stroke>& strokes) {
        for (const Stroke& stroke : strokes) press(stroke);
    }
    HypertextBox* box() { return window_.hypertextBox(); }
    FindBar* bar() { return window_.findBar(); }
    QTextDocument* document() { return box()->document(); }
    // Looks a control up by its object name and gives nullptr when no child has that name.
    QWidget* control(const char16_t* name) {
        return window_.findChild<QWidget*>(QString::fromUtf16(name));
    }
    // Asserts the control exists and really took the focus, so a later key cannot go to the wrong
    // widget without the test failing.
    void focus(const char16_t* name) {
        QWidget* w = control(name);
        ASSERT_NE(w, nullptr);
        w->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(w->hasFocus());
    }
    // The rectangle of the text in the box's viewport, where it is shown now.
    QRect shownAt(const QString& text) {
        // Finds only the first occurrence of the text. When the text is absent the cursor is null
        // and the EXPECT reports which text it was.
        const QTextCursor found = document()->find(text);
        EXPECT_FALSE(found.isNull()) << text.toStdString();
        // Two collapsed cursors, at the match's start and at its end. The union of their cursor
        // rectangles spans the text as it is placed in the viewport now.
        QTextCursor start(found), end(found);
        start.setPosition(found.selectionStart());
        end.setPosition(found.selectionEnd());
        return box()->cursorRect(start).united(box()->cursorRect(end));
    }

    // Built before SetUp, with the addresses of kNowhere.
    MainWindow window_{kNowhere};
};

// --- find -------------------------------------------------------------------------------------

struct FindRow {
    // The test name that gtest shows for this row.
    const char* name;
    // Latin-1 text clicked into the find editor.
    const char* typed;
    // Strokes sent after typing, to the focus, which is then the find editor.
    std::vector<Stroke> keys;
    // The expected count text. The editor's accessible description must equal it too.
    const char16_t* count;
    // Zero-based index of the current match, as finder().current() reports it.
    int current;  // -1: no match

    // Makes gtest print the row by its name instead of by its bytes.
    friend void PrintTo(const FindRow& row, std::ostream* os) { *os << row.name; }
};

class FindKeys : public ResultPage, public testing::WithParamInterface<FindRow> {};

// The text is typed into the bar, then the row's keys are sent, then the count, the current match
// and the highlights are checked.
TEST_P(FindKeys, CountAndCurrentMatch) {
    const FindRow& row = GetParam();
    show(kSheet);
    focus(u"编辑框1");
    // Ctrl+F, pressed while an edit box has the focus, must open the bar and move the focus into
    // its editor.
    press(kCtrlF);
    ASSERT_TRUE(bar()->isVisible());
    ASSERT_TRUE(bar()->editor()->hasFocus());
    // keyClicks sends each character to the editor directly, whatever has the focus.
    QTest::keyClicks(bar()->editor(), QString::fromLatin1(row.typed));
    press(row.keys);
    EXPECT_EQ(bar()->countText(), QString::fromUtf16(row.count));
    // The same count text must be offered to assistive technology as the editor's accessible
    // description.
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(bar()->editor())->text(QAccessible::Description),
        QString::fromUtf16(row.count));
    EXPECT_EQ(bar()->finder().current(), row.current);
    // every match highlighted, the current one in a colour of its own
    const QList<QTextEdit::ExtraSelection> highlighted = box()->extraSelections();
    // There is one extra selection for each match, so with no match the list is empty.
    ASSERT_EQ(highlighted.size(), bar()->finder().count());
    for (int i = 0; i < highlighted.size(); ++i) {
        // Compared in lower case, because matching ignores letter case. For example, "SCORE b"
        // finds "SCORE B".
        EXPECT_EQ(highlighted[i].cursor.selectedText().toLower(),
                  QString::fromLatin1(row.typed).toLower());
        // Only the current match has this background. With current == -1 no selection may have it.
        EXPECT_EQ(highlighted[i].format.background().color() == QColor(0xff, 0x96, 0x32),
                  i == row.current)
            << i;
    }
    // Enter, F3 and the other keys used here must not close the window.
    EXPECT_TRUE(window_.isVisible());
}

// Trace for "score", with three matches at indexes 0 to 2: typing makes 0 current, Enter goes to
// 1, and F3 twice goes to 2. Enter, F3, Enter goes 0 to 1 to 2 and wraps back to 0. Shift+F3 from
// 0 wraps to 2. Empty text gives an empty count and -1, even after Enter.
INSTANTIATE_TEST_SUITE_P(
    Keys, FindKeys,
    testing::Values(
        FindRow{"TypingFindsTheFirst", "score", {}, u"第 1 处，共 3 处", 0},
        FindRow{"EnterGoesToTheNext", "score", {kEnter}, u"第 2 处，共 3 处", 1},
        FindRow{"F3GoesToTheNext", "score", {kF3, kF3}, u"第 3 处，共 3 处", 2},
        FindRow{"NextWrapsToTheFirst", "score", {kEnter, kF3, kEnter}, u"第 1 处，共 3 处", 0},
        FindRow{"ShiftF3WrapsToTheLast", "score", {kShiftF3}, u"第 3 处，共 3 处", 2},
        FindRow{
            "ShiftEnterGoesBack", "score", {kEnter, kEnter, kShiftEnter}, u"第 2 处，共 3 处", 1},
        FindRow{"LetterCaseIgnored", "SCORE b", {}, u"第 1 处，共 1 处", 0},
        FindRow{"NoMatch", "zebra", {kEnter, kF3}, u"没有找到", -1},
        // the heading lies in the rows the band hides, where nothing can be shown
        FindRow{"HiddenHeadingNotSearched", "heading", {}, u"没有找到", -1},
        FindRow{"EmptyTextSaysNothing", "", {kEnter}, u"", -1}),
    [](const auto& test) { return std::string(test.param.name); });

// The matches follow the page: a change of zoom keeps the current one, a new page starts again.
TEST_F(ResultPage, FindFollowsTheZoomAndANewPage) {
    show(kSheet);
    focus(u"编辑框1");
    // F3 with the bar closed opens it, as Ctrl+F does.
    press(kF3);  // opens the bar as Ctrl+F does
    ASSERT_TRUE(bar()->editor()->hasFocus());
    QTest::keyClicks(bar()->editor(), u"score"_qs);
    // Enter makes the second of the three matches current, at index 1.
    press(kEnter);
    // One zoom step, from 100 % to 110 %. The second match must still be the current one and all
    // three must stay highlighted.
    press(kCtrlPlus);
    EXPECT_EQ(box()->shownZoomPercent(), 110);
    EXPECT_EQ(bar()->countText(), u"第 2 处，共 3 处"_qs);
    EXPECT_EQ(box()->extraSelections().size(), 3);
    // A new page with one visible match. The "heading" in the 160-row table is not counted, so the
    // count starts again at one of one.
    show("<table height=\"160\"><tr><td>heading</td></tr></table><p>one score</p>");
    EXPECT_EQ(bar()->countText(), u"第 1 处，共 1 处"_qs);
    EXPECT_EQ(box()->extraSelections().size(), 1);
}

// Chinese comes from an input method, as committed text.
TEST_F(ResultPage, FindsTextCommittedByAnInputMethod) {
    // The bar is opened from the result box itself this time.
    show(kSheet);
    focus(u"简单超文本框1");
    press(kCtrlF);
    // A commit-only input method event, the way committed Chinese text reaches the editor. It must
    // be searched like typed text.
    QInputMethodEvent commit;
    commit.setCommitString(u"语文"_qs);
    QApplication::sendEvent(bar()->editor(), &commit);
    EXPECT_EQ(bar()->countText(), u"第 1 处，共 1 处"_qs);
}

// The parameter is the object name of the control that has the focus when the bar is opened.
class FindBarEscape : public ResultPage, public testing::WithParamInterface<const char16_t*> {};

TEST_P(FindBarEscape, ClosesTheBarAndGivesTheFocusBack) {
    show(kSheet);
    focus(GetParam());
    press(kCtrlF);
    ASSERT_TRUE(bar()->editor()->hasFocus());
    QTest::keyClicks(bar()->editor(), u"score"_qs);
    ASSERT_EQ(box()->extraSelections().size(), 3);
    // The first Escape, in the bar, closes only the bar. It clears every highlight and gives the
    // focus back to the control that had it before Ctrl+F.
    press(kEscape);
    EXPECT_TRUE(window_.isVisible());
    EXPECT_FALSE(bar()->isVisible());
    EXPECT_TRUE(box()->extraSelections().isEmpty());
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), control(GetParam()));
    // and Esc outside the bar closes the window, as before
    press(kEscape);
    EXPECT_FALSE(window_.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Keys, FindBarEscape,
                         testing::Values(u"编辑框1", u"编辑框2", u"按钮1", u"编辑框3",
                                         u"简单超文本框1"),
                         [](const auto& test) { return "Control" + std::to_string(test.index); });

// The bar stays open while the focus is moved back out of it, so Escape does not reach the bar and
// closes the window instead.
TEST_F(ResultPage, EscapeOutsideTheOpenBarClosesTheWindow) {
    show(kSheet);
    focus(u"编辑框2");
    press(kCtrlF);
    focus(u"编辑框2");
    press(kEscape);
    EXPECT_FALSE(window_.isVisible());
}

// The bar is in no place of the Tab order; from the bar, Tab goes on to the result box it
// searches and Shift+Tab back to the control before that.
struct BarTabRow {
    // The test name that gtest shows for this row.
    const char* name;
    // Object name to focus after Ctrl+F. With nullptr the stroke is sent from the bar's editor.
    const char16_t* from;  // nullptr: the bar's text
    Stroke key;
    // Object name of the control that must have the focus after the stroke.
    const char16_t* to;

    friend void PrintTo(const BarTabRow& row, std::ostream* os) { *os << row.name; }
};

class FindBarTab : public ResultPage, public testing::WithParamInterface<BarTabRow> {};

// The bar must stay open whichever way the focus leaves it.
TEST_P(FindBarTab, LeavesTheOrderAsItWas) {
    show(kSheet);
    focus(u"编辑框1");
    press(kCtrlF);
    if (GetParam().from) focus(GetParam().from);
    press(GetParam().key);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromUtf16(GetParam().to));
    EXPECT_TRUE(bar()->isVisible());
}

// The Tab order runs from the first edit box through the button and the third edit box to the
// result box, then wraps. From the bar, Tab and Shift+Tab act as if the bar sat just before the
// result box.
INSTANTIATE_TEST_SUITE_P(
    Keys, FindBarTab,
    testing::Values(BarTabRow{"TabFromTheBar", nullptr, kTab, u"简单超文本框1"},
                    BarTabRow{"BacktabFromTheBar", nullptr, kBacktab, u"编辑框3"},
                    BarTabRow{"TabFromEdit3", u"编辑框3", kTab, u"简单超文本框1"},
                    BarTabRow{"TabFromHypertextWraps", u"简单超文本框1", kTab, u"编辑框1"},
                    BarTabRow{"BacktabFromHypertext", u"简单超文本框1", kBacktab, u"编辑框3"},
                    BarTabRow{"BacktabFromEdit1Wraps", u"编辑框1", kBacktab, u"简单超文本框1"}),
    [](const auto& test) { return std::string(test.param.name); });

// A match is brought between the band (the box's rows 0 to 167) and the bar.
TEST_F(ResultPage, MatchesAreScrolledBetweenTheBandAndTheBar) {
    std::string page;
    for (int i = 0; i < 200; ++i) {
        page += "<p>line " + std::to_string(i) +
                (i == 120 || i == 126 || i == 199 ? " needle" : "") + "</p>";
    }
    show(page);
    focus(u"编辑框1");
    press(kCtrlF);
    // The bar lies along the bottom of the result box, with its width. childAt shows that the bar
    // is drawn on top of the box.
    const QRect barPlace = bar()->geometry();
    EXPECT_EQ(barPlace.bottom(), box()->geometry().bottom());
    EXPECT_EQ(barPlace.left(), box()->geometry().left());
    EXPECT_EQ(barPlace.width(), box()->geometry().width());
    QWidget* hit = window_.childAt(300, barPlace.center().y());
    EXPECT_TRUE(hit == bar() || bar()->isAncestorOf(hit));
    // Number of the box's rows covered by the band (control 标签4), measured from the top of the
    // box.
    const int hidden =
        window_.findChild<QWidget*>(u"标签4"_qs)->geometry().bottom() + 1 - box()->geometry().top();
    // The bar's top, in the box's own coordinates, as a match's bottom must be compared to it.
    const int barTop = barPlace.top() - box()->geometry().top();
    QTest::keyClicks(bar()->editor(), u"needle"_qs);
    for (const char* which : {"line 120 needle", "line 126 needle", "line 199 needle"}) {
        const QRect at = shownAt(QString::fromLatin1(which));
        EXPECT_GE(at.top(), hidden) << which;
        EXPECT_LE(at.bottom(), barTop) << which;
        press(kEnter);
    }
    // a match lying behind the band is brought out from behind it
    press(kEnter);  // line 126
    QScrollBar* scroll = box()->verticalScrollBar();
    scroll->setValue(scroll->value() + shownAt(u"line 126 needle"_qs).top() - 300);
    ASSERT_LT(shownAt(u"line 120 needle"_qs).bottom(), hidden);
    press(kShiftF3);
    EXPECT_GE(shownAt(u"line 120 needle"_qs).top(), hidden);
}

// --- zoom -------------------------------------------------------------------------------------

struct ZoomRow {
    // The test name that gtest shows for this row.
    const char* name;
    // Object name of the control that has the focus when the keys are sent.
    const char16_t* focused;
    std::vector<Stroke> keys;
    int percent;
    // Checked only when the focused control is a QLineEdit.
    const char16_t* typed;  // what the focused edit box holds afterwards

    friend void PrintTo(const ZoomRow& row, std::ostream* os) { *os << row.name; }
};

class ZoomKeys : public ResultPage, public testing::WithParamInterface<ZoomRow> {};

// The chosen zoom and the shown zoom must agree, as this page is small enough for every step.
TEST_P(ZoomKeys, StepThroughTheZoom) {
    const ZoomRow& row = GetParam();
    show(kSheet);
    focus(row.focused);
    press(row.keys);
    EXPECT_EQ(box()->zoomPercent(), row.percent);
    EXPECT_EQ(box()->shownZoomPercent(), row.percent);
    // qobject_cast gives nullptr for the button and the result box, so the typed text is checked
    // only for edit boxes.
    if (auto* edit = qobject_cast<QLineEdit*>(control(row.focused))) {
        EXPECT_EQ(edit->text(), QString::fromUtf16(row.typed));
    }
}

// Steps from 100 %: one up gives 110 %, two up give 125 %, and one down gives 90 %. Nine steps up
// reach 300 % and seven down reach 50 %. Ctrl+0 returns to 100 % from anywhere.
INSTANTIATE_TEST_SUITE_P(
    Keys, ZoomKeys,
    testing::Values(
        ZoomRow{"CtrlPlus", u"编辑框1", {kCtrlPlus}, 110, u""},
        ZoomRow{"CtrlKeypadPlus", u"编辑框2", {kCtrlKeypadPlus, kCtrlKeypadPlus}, 125, u""},
        ZoomRow{"CtrlEqual", u"简单超文本框1", {kCtrlEqual}, 110, u""},
        ZoomRow{"CtrlMinus", u"按钮1", {kCtrlMinus}, 90, u""},
        ZoomRow{"CtrlZeroResets", u"编辑框3", {kCtrlPlus, kCtrlPlus, kCtrlZero}, 100, u""},
        ZoomRow{"UpTo300", u"编辑框1", std::vector<Stroke>(9, kCtrlPlus), 300, u""},
        ZoomRow{"DownTo50", u"编辑框1", std::vector<Stroke>(7, kCtrlMinus), 50, u""},
        ZoomRow{"MinusWithoutControlIsTyped", u"编辑框1", {kMinus}, 100, u"-"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ResultPage, ControlWheelOverTheBoxZooms) {
    show(kSheet);
    // Sends a vertical wheel event of the given angle, in eighths of a degree, to the box's
    // viewport at (300, 300).
    const auto wheel = [this](int angle, Qt::KeyboardModifiers modifiers) {
        const QPointF at(300, 300);
        QWheelEvent event(at, box()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, angle),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box()->viewport(), &event);
    };
    // One notch, 120, zooms in one step: 100 % to 110 %.
    wheel(120, Qt::ControlModifier);
    EXPECT_EQ(box()->zoomPercent(), 110);
    // Minus 240 is two notches down: 110 % to 100 % to 90 %.
    wheel(-240, Qt::ControlModifier);
    EXPECT_EQ(box()->zoomPercent(), 90);
    // Half a notch alone does not step the zoom. The next half notch completes it, so 90 % goes to
    // 100 %.
    wheel(60, Qt::ControlModifier);  // half a notch
    EXPECT_EQ(box()->zoomPercent(), 90);
    wheel(60, Qt::ControlModifier);
    EXPECT_EQ(box()->zoomPercent(), 100);
    // Without Control the wheel leaves the zoom alone.
    wheel(-120, Qt::NoModifier);
    EXPECT_EQ(box()->zoomPercent(), 100);
}

// Every size on the page follows the zoom: the style sheet's points, pixel sizes of its own,
// <font size>, a table's width, a picture's size.
TEST_F(ResultPage, ZoomScalesEverySizeOnThePage) {
    // One word for each kind of size: the default text, a px font size, <font size>, a heading and
    // a table cell. The table also has a fixed width, and the picture has a fixed width and
    // height.
    show(
        "<p>nine</p><p><span style=\"font-size: 20px\">twenty</span></p>"
        "<p><font size=\"6\">six</font></p><h1>heading</h1>"
        "<table width=\"300\" cellpadding=\"10\" border=\"1\"><tr><td>cell</td></tr></table>"
        "<p><img src=\"x.png\" width=\"100\" height=\"50\"></p>");
    // Six numbers: the heights of the five words as shown, the width of the root frame's first
    // child frame (the table), and the height of the last block (the picture).
    const auto measure = [this] {
        std::vector<qreal> sizes;
        for (const char* word : {"nine", "twenty", "six", "heading", "cell"}) {
            sizes.push_back(shownAt(QString::fromLatin1(word)).height());
        }
        const QAbstractTextDocumentLayout* layout = document()->documentLayout();
        sizes.push_back(
            layout->frameBoundingRect(document()->rootFrame()->childFrames()[0]).width());
        const QTextBlock picture = document()->lastBlock();
        sizes.push_back(layout->blockBoundingRect(picture).height());
        return sizes;
    };
    const std::vector<qreal> before = measure();
    focus(u"简单超文本框1");
    // Five steps up take the zoom from 100 % to 200 %.
    press({kCtrlPlus, kCtrlPlus, kCtrlPlus, kCtrlPlus, kCtrlPlus});  // 200 %
    ASSERT_EQ(box()->shownZoomPercent(), 200);
    const std::vector<qreal> after = measure();
    for (size_t i = 0; i < before.size(); ++i) {
        // Each size must double, within 0.2 of the ratio, as font sizes are not all exactly
        // proportional.
        EXPECT_NEAR(after[i] / before[i], 2.0, 0.2) << i << ": " << before[i] << " " << after[i];
    }
}

// Back at 100 %, the page lies exactly where it lay before any zoom, whichever way it came back.
TEST_F(ResultPage, BackAt100TheLayoutIsTheSame) {
    show(kSheet);
    // Every block's rectangle, then the document size, then the scroll value packed into an empty
    // rectangle. All of them must come back exactly as they were.
    const auto layoutNow = [this] {
        std::vector<QRectF> rects;
        const QAbstractTextDocumentLayout* layout = document()->documentLayout();
        for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
            rects.push_back(layout->blockBoundingRect(b));
        }
        rects.emplace_back(QPointF(), layout->documentSize());
        rects.emplace_back(0, box()->verticalScrollBar()->value(), 0, 0);
        return rects;
    };
    const std::vector<QRectF> before = layoutNow();
    focus(u"简单超文本框1");
    press(std::vector<Stroke>(9, kCtrlPlus));
    // Checks that 300 % really changed the layout, so the equality that follows is meaningful.
    ASSERT_NE(layoutNow(), before);
    // The first way back: Ctrl+0 straight to 100 %.
    press(kCtrlZero);
    EXPECT_EQ(layoutNow(), before);
    // The second way back: four steps down and four up, which must end at 100 % and leave no trace
    // in the layout.
    press(std::vector<Stroke>(4, kCtrlMinus));
    press(std::vector<Stroke>(4, kCtrlPlus));
    EXPECT_EQ(box()->zoomPercent(), 100);
    EXPECT_EQ(layoutNow(), before);
}

// At 100 % the page lies as a plain text browser of the box's size lays out what the sanitizer
// let through, with the box's style sheet.
TEST_F(ResultPage, At100ThePageIsLaidOutAsItWasBeforeAnyZoom) {
    // The reference is a frameless QTextBrowser with no scroll bars, the size of the box and with
    // the box's style sheet, showing the sanitized page.
    show(kSheet);
    QTextBrowser plain;
    plain.setFrameShape(QFrame::NoFrame);
    plain.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    plain.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    plain.resize(box()->size());
    plain.document()->setDefaultStyleSheet(ToQString(kHypertextStyleSheet));
    // The sanitizer is initialized before SanitizePageUtf8 is called.
    InitPageSanitizer();
    plain.setHtml(QString::fromStdString(SanitizePageUtf8(kSheet)));
    plain.show();
    // Waits until the browser is exposed, so its document has been laid out at its final size
    // before the rectangles are compared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    const auto rects = [](const QTextDocument* doc) {
        std::vector<QRectF> all;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            all.push_back(doc->documentLayout()->blockBoundingRect(b));
        }
        return all;
    };
    // Each block's rectangle must match, and so must the default font.
    EXPECT_EQ(rects(document()), rects(plain.document()));
    EXPECT_EQ(document()->defaultFont(), plain.document()->defaultFont());
}

// What the band hides at 100 % stays hidden at any zoom, and what shows below it at 100 % does
// not go behind it: the page's first row below the band is there at every zoom.
class ZoomedHeading : public ResultPage, public testing::WithParamInterface<int> {};

TEST_P(ZoomedHeading, StaysBehindTheBand) {
    // A 160-row red heading table above sixty blue body paragraphs with no margins. Red must never
    // be drawn, and blue must begin at the same window row at every zoom.
    std::string page =
        "<table width=\"100%\" height=\"160\" cellspacing=\"0\" cellpadding=\"0\">"
        "<tr><td bgcolor=\"#ff0000\">heading</td></tr></table>";
    for (int i = 0; i < 60; ++i) {
        page += "<p style=\"margin: 0; background-color: #0000ff\">body</p>";
    }
    show(page);
    // The zoom is set directly here, without keys.
    box()->setZoomPercent(GetParam());
    ASSERT_EQ(box()->shownZoomPercent(), GetParam());
    // Takes a grab of the whole window, so the band and any other controls are in the image.
    const QImage shot = window_.grab().toImage();
    int red = 0, firstBlue = -1;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Counts every pure red pixel and records the first window row holding a pure blue
            // pixel.
            red += c == QColor(Qt::red);
            if (c == QColor(Qt::blue) && firstBlue < 0) firstBlue = y;
        }
    }
    EXPECT_EQ(red, 0);
    EXPECT_EQ(firstBlue, 96);
}

// Zoom levels both below and above 100 %.
INSTANTIATE_TEST_SUITE_P(Zooms, ZoomedHeading, testing::Values(50, 80, 100, 150, 300),
                         [](const auto& test) { return std::to_string(test.param); });

TEST_F(ResultPage, ANewPageKeepsTheZoom) {
    show(kSheet);
    focus(u"编辑框1");
    press({kCtrlPlus, kCtrlPlus, kCtrlPlus});  // 150 %
    // The height of a line at 150 %, to compare once the page has been loaded again.
    const qreal zoomed = shownAt(u"score notes"_qs).height();
    show(kSheet);
    EXPECT_EQ(box()->zoomPercent(), 150);
    EXPECT_EQ(box()->shownZoomPercent(), 150);
    // The new page is laid out at the kept zoom, so the line's height is the same.
    EXPECT_EQ(shownAt(u"score notes"_qs).height(), zoomed);
}

// A page that would grow too tall to lay out is shown only as large as its height allows; the
// zoom chosen stays for the next page.
TEST_F(ResultPage, TallPageIsZoomedOnlyAsFarAsItsHeightAllows) {
    std::string page;
    // Fifteen hundred paragraphs, each with a 200 px top margin, make a very tall page.
    for (int i = 0; i < 1500; ++i) page += "<p style=\"margin-top: 200px\">x</p>";
    show(page);
    const qreal heightAt100 = document()->documentLayout()->documentSize().height();
    box()->setZoomPercent(300);
    // The chosen zoom is kept as asked, even when it cannot be shown.
    EXPECT_EQ(box()->zoomPercent(), 300);
    // larger than 300 % could lay out, smaller than 200 % lays out
    ASSERT_GT(heightAt100 * 9, ScoreSheet::kZoomedHeightLimit);
    ASSERT_LT(heightAt100 * 4, ScoreSheet::kZoomedHeightLimit);
    EXPECT_GT(box()->shownZoomPercent(), 100);
    EXPECT_LT(box()->shownZoomPercent(), 300);
    // The laid-out height must not exceed the limit.
    EXPECT_LE(document()->documentLayout()->documentSize().height(),
              ScoreSheet::kZoomedHeightLimit);
    show(kSheet);
    // The next page, a short one, is shown at the kept 300 %.
    EXPECT_EQ(box()->shownZoomPercent(), 300);
}

// --- copy -------------------------------------------------------------------------------------

struct CopyRow {
    // The test name that gtest shows for this row.
    const char* name;
    // The page to load, in UTF-8.
    const char* html;
    const char* from;  // the selection, from the start of this text to the end of `to`;
    const char* to;    // nullptr: the whole page
    // The expected plain text in the clipboard.
    const char16_t* text;

    friend void PrintTo(const CopyRow& row, std::ostream* os) { *os << row.name; }
};

class CopyKeys : public ResultPage, public testing::WithParamInterface<CopyRow> {
protected:
    // Sets the box's cursor either from the start of the first occurrence of `from` to the end of
    // the first occurrence of `to`, or over the whole document.
    void select() {
        QTextCursor cursor(document());
        if (GetParam().from) {
            cursor.setPosition(
                document()->find(QString::fromUtf8(GetParam().from)).selectionStart());
            cursor.setPosition(document()->find(QString::fromUtf8(GetParam().to)).selectionEnd(),
                               QTextCursor::KeepAnchor);
        } else {
            cursor.select(QTextCursor::Document);
        }
        box()->setTextCursor(cursor);
    }
};

TEST_P(CopyKeys, RowsOnLinesCellsByTabs) {
    show(GetParam().html);
    focus(u"简单超文本框1");
    select();
    // Clears the clipboard, so text left by an earlier copy cannot satisfy the check.
    QApplication::clipboard()->clear();
    press(kCtrlC);
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), QString::fromUtf16(GetParam().text));
    EXPECT_TRUE(copied->hasHtml());
    // None of Qt's internal separators may leak into the copied text: frame begin and end (U+FDD0,
    // U+FDD1), the paragraph separator (U+2029), the line separator (U+2028) and carriage returns.
    for (const char16_t c : {u'\xFDD0', u'\xFDD1', u'\x2029', u'\x2028', u'\r'}) {
        EXPECT_FALSE(copied->text().contains(QChar(c))) << int(c);
    }
}

// Rows go on lines and cells are split by tabs. A nested table's cells join the row of the outer
// table. A no-break space becomes a space, and a picture gives no text.
INSTANTIATE_TEST_SUITE_P(
    Pages, CopyKeys,
    testing::Values(
        CopyRow{"Table",
                "<table border=\"1\"><tr><th>科目</th><th>成绩等级</th></tr>"
                "<tr><td>语文</td><td>A</td></tr><tr><td>数学</td><td>B</td></tr></table>",
                nullptr, nullptr, u"科目\t成绩等级\n语文\tA\n数学\tB"},
        CopyRow{"ParagraphsAndLineBreaks", "<p>one<br>two</p><p>three</p>", nullptr, nullptr,
                u"one\ntwo\nthree"},
        CopyRow{"PartOfTheTable",
                "<p>before</p><table><tr><td>a1</td><td>b1</td><td>c1</td></tr>"
                "<tr><td>a2</td><td>b2</td><td>c2</td></tr></table><p>after</p>",
                "b1", "b2", u"b1\nb2"},  // the cells of one column, as they are shown
        CopyRow{"FromAParagraphIntoATable",
                "<p>before</p><table><tr><td>a1</td><td>b1</td></tr></table>", "fore", "a1",
                u"fore\na1\tb1"},  // QTextCursor takes whole rows into such a selection
        CopyRow{"SpanningCell",
                "<table><tr><td colspan=\"2\">both</td></tr><tr><td>l</td><td>r</td></tr>"
                "</table>",
                nullptr, nullptr, u"both\nl\tr"},
        CopyRow{"NestedTable",
                "<table><tr><td>out</td><td><table><tr><td>in1</td><td>in2</td></tr></table>"
                "</td></tr></table>",
                nullptr, nullptr, u"out\tin1\tin2"},
        CopyRow{"NoBreakSpaceAndPicture", "<p>a&nbsp;b<img src=\"x.png\">c</p>", nullptr, nullptr,
                u"a bc"}),
    [](const auto& test) { return std::string(test.param.name); });

// The HTML beside the text holds the page's own sizes, whatever the zoom.
TEST_F(ResultPage, CopiedHtmlHasThePagesSizesAtAnyZoom) {
    // At 100 % the paragraph would be 9 pt. The clipboard HTML must keep 9 pt and the table's
    // width of 300 even at 200 %, and must not hold the zoomed 18 pt.
    show("<p>nine points</p><table width=\"300\"><tr><td>cell</td></tr></table>");
    focus(u"简单超文本框1");
    box()->setZoomPercent(200);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    box()->setTextCursor(cursor);
    press(kCtrlC);
    const QString html = QApplication::clipboard()->mimeData()->html();
    EXPECT_TRUE(html.contains(u"font-size:9pt"_qs)) << html.toStdString();
    EXPECT_TRUE(html.contains(u"width=\"300\""_qs)) << html.toStdString();
    EXPECT_FALSE(html.contains(u"18pt"_qs));
    EXPECT_EQ(QApplication::clipboard()->text(), u"nine points\ncell"_qs);
}

// Pasted where only the HTML is taken (a spreadsheet), a copy loses nothing of what the text
// beside it holds: every word of the text is in the marked fragment of the HTML, in the same
// order.
Bytes DemoSheet() {
    // The result page of the first demo candidate, passed through quorlith::ResultPage and wrapped
    // as Bytes.
    return quorlith::ResultPage(Bytes(demosite::ResultPage(demosite::DemoCandidates().front())));
}

struct FlavourRow {
    const char* name;
    // Makes the page bytes when the row runs.
    std::function<Bytes()> page;
    // Where the selection begins; it ends at the page's end. Nothing: Ctrl+A.
    const char16_t* from;

    // Makes gtest print the row by its name instead of by its bytes.
    friend void PrintTo(const FlavourRow& row, std::ostream* os) { *os << row.name; }
};

class CopiedFlavours : public ResultPage, public testing::WithParamInterface<FlavourRow> {};

TEST_P(CopiedFlavours, TheHtmlHoldsEverythingTheTextHolds) {
    // The bytes go to the result box without GbkBytes, as each row's function already makes them.
    window_.SetHypertextBytes(Control::kResultBox, GetParam().page());
    focus(u"简单超文本框1");
    // The same page is checked again at three zoom levels.
    for (const int zoom : {100, 50, 200}) {
        box()->setZoomPercent(zoom);
        if (GetParam().from == nullptr) {
            press(kCtrlA);
        } else {
            QTextCursor cursor = document()->find(QString::fromUtf16(GetParam().from));
            ASSERT_FALSE(cursor.isNull());
            cursor.setPosition(cursor.selectionStart());
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            box()->setTextCursor(cursor);
        }
        QApplication::clipboard()->clear();
        press(kCtrlC);
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        ASSERT_NE(copied, nullptr);
        const QString text = copied->text();
        // What a reader that takes only the marked fragment (a spreadsheet, through the
        // platform's HTML clipboard format) pastes.
        const QString all = copied->html();
        // The part between the two fragment markers is all that a reader of the platform's HTML
        // clipboard format pastes, so only that part is parsed.
        const qsizetype start = all.indexOf(u"<!--StartFragment-->"_qs);
        const qsizetype end = all.indexOf(u"<!--EndFragment-->"_qs);
        ASSERT_GE(start, 0) << all.toStdString();
        ASSERT_GT(end, start) << all.toStdString();
        QTextDocument pasted;
        // The fragment is parsed by a separate QTextDocument, to get its plain text.
        pasted.setHtml(all.mid(start, end - start));
        const QString html = pasted.toPlainText();
        ASSERT_FALSE(text.trimmed().isEmpty()) << zoom;
        // Word by word: the text joins a cell's lines with a space, the HTML's text does not.
        qsizetype at = 0;
        // Each word of the copied text must appear in the fragment's text, at or after the end of
        // the previous word. For example, "a b" passes against "xa yb" but fails against "b a".
        for (const QString& word : text.split(QRegularExpression(u"\\s+"_qs), Qt::SkipEmptyParts)) {
            const qsizetype found = html.indexOf(word, at);
            ASSERT_GE(found, 0) << "at " << zoom << " %, \"" << word.toStdString()
                                << "\" missing after " << at << " in\n"
                                << html.toStdString() << "\nwhile the text is\n"
                                << text.toStdString();
            at = found + word.size();
        }
    }
}

// Selections start at the page's beginning (Ctrl+A), at a candidate line, at a heading, and in the
// middle of a line.
INSTANTIATE_TEST_SUITE_P(
    Pages, CopiedFlavours,
    testing::Values(
        FlavourRow{"DemoSheet", DemoSheet, nullptr},
        FlavourRow{"DemoSheetFromTheCandidate", DemoSheet, u"考生"},
        FlavourRow{"DemoSheetFromTheHeading", DemoSheet, u"普通高中"},
        FlavourRow{"DemoSheetFromTheMiddleOfALine", DemoSheet, u"林晓"},
        FlavourRow{"HeadingAndTable", [] { return GbkBytes(kSheet); }, nullptr},
        FlavourRow{"NestedTablesAndLines",
                   [] {
                       return GbkBytes(
                           "<p>one<br>two</p><table><tr><td>out</td><td><table><tr><td>in1</td>"
                           "<td>in2</td></tr></table></td></tr></table><p>a&nbsp;b</p>");
                   },
                   nullptr}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ResultPage, ContextMenuCopyGivesTheSameText) {
    show(kSheet);
    QTextCursor cursor(document());
    // Selects from "Candidate" to the end of the document. With the heading not included, that
    // gives exactly kSheetText.
    cursor.setPosition(document()->find(u"Candidate"_qs).selectionStart());
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    box()->setTextCursor(cursor);
    // The standard context menu is owned here and deleted when the test ends.
    std::unique_ptr<QMenu> menu(box()->createStandardContextMenu());
    QAction* copy = nullptr;
    for (QAction* action : menu->actions()) {
        // The copy action is picked by its object name or by its text. When several match, the
        // last one wins.
        if (action->objectName() == u"edit-copy"_qs || action->text().startsWith(u"&Copy"_qs)) {
            copy = action;
        }
    }
    ASSERT_NE(copy, nullptr);
    QApplication::clipboard()->clear();
    copy->trigger();
    // The menu's copy must give the same text as Ctrl+C.
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf16(kSheetText));
}

// --- what a screen reader reads ---------------------------------------------------------------

class ReadOut : public ResultPage {
protected:
    // Asks Qt's accessibility layer for the interface of the result box.
    QAccessibleInterface* accessible() { return QAccessible::queryAccessibleInterface(box()); }
    // The text interface through which a screen reader reads the page.
    QAccessibleTextInterface* text() { return accessible()->textInterface(); }
};

TEST_F(ReadOut, ThePageBelowTheBandRowsOnLines) {
    show(kSheet);
    // The text read out must not change with the zoom.
    for (const int zoom : {100, 200, 50}) {
        box()->setZoomPercent(zoom);
        ASSERT_NE(text(), nullptr);
        EXPECT_EQ(text()->text(0, text()->characterCount()), QString::fromUtf16(kSheetText))
            << zoom;
        // The Value text is the same as the whole text of the text interface.
        EXPECT_EQ(accessible()->text(QAccessible::Value), QString::fromUtf16(kSheetText));
    }
    EXPECT_TRUE(accessible()->state().readOnly);
    EXPECT_EQ(accessible()->text(QAccessible::Name), u"查询结果"_qs);
}

struct PieceRow {
    const char* name;
    // Text whose first index in kSheetText is the offset asked about.
    const char16_t* at;  // the offset of this text
    QAccessible::TextBoundaryType boundary;
    // The pieces expected at, before and after that offset.
    const char16_t *at_, *before, *after;

    friend void PrintTo(const PieceRow& row, std::ostream* os) { *os << row.name; }
};

class ReadOutPieces : public ReadOut, public testing::WithParamInterface<PieceRow> {};

TEST_P(ReadOutPieces, AroundAnOffset) {
    show(kSheet);
    const PieceRow& row = GetParam();
    // Finds the offset in the expected text. ASSERT_GE stops the row if the text is not there.
    const int offset =
        static_cast<int>(QString::fromUtf16(kSheetText).indexOf(QString::fromUtf16(row.at)));
    ASSERT_GE(offset, 0);
    int start = 0, end = 0;
    // The start and end given for the piece at the offset must bring back that same piece through
    // text().
    EXPECT_EQ(text()->textAtOffset(offset, row.boundary, &start, &end),
              QString::fromUtf16(row.at_));
    EXPECT_EQ(text()->text(start, end), QString::fromUtf16(row.at_));
    EXPECT_EQ(text()->textBeforeOffset(offset, row.boundary, &start, &end),
              QString::fromUtf16(row.before));
    EXPECT_EQ(text()->textAfterOffset(offset, row.boundary, &start, &end),
              QString::fromUtf16(row.after));
}

// At "语文" the line piece is its row with the newline, and the rows above and below come before and
// after it. The last line has no newline and nothing after it. At "Score" the character is "S",
// after a tab and before "c".
INSTANTIATE_TEST_SUITE_P(
    Boundaries, ReadOutPieces,
    testing::Values(PieceRow{"Line", u"语文", QAccessible::LineBoundary, u"语文\tA\n",
                             u"科目\tScore\n", u"数学\tSCORE B\n"},
                    PieceRow{"FirstLine", u"Candidate", QAccessible::LineBoundary,
                             u"Candidate 林晓\n", u"", u"科目\tScore\n"},
                    PieceRow{"LastLine", u"notes", QAccessible::LineBoundary, u"score notes",
                             u"数学\tSCORE B\n", u""},
                    PieceRow{"Character", u"Score", QAccessible::CharBoundary, u"S", u"\t", u"c"},
                    PieceRow{"Word", u"notes", QAccessible::WordBoundary, u"notes", u" ", u""}),
    [](const auto& test) { return std::string(test.param.name); });

// The rectangle is the part of the box that shows the page: below the band, within the window.
TEST_F(ReadOut, RectangleLiesWithinTheWindow) {
    // The window's client area, in global coordinates.
    const QRect client(window_.mapToGlobal(QPoint(0, 0)), window_.size());
    const QRect rect = accessible()->rect();
    EXPECT_TRUE(client.contains(rect)) << rect.y() << " " << rect.height();
    const int bandBottom = window_.findChild<QWidget*>(u"标签4"_qs)->geometry().bottom() + 1;
    // The rectangle starts just below the band and keeps the box's bottom and left edges.
    EXPECT_EQ(rect.top(), client.top() + bandBottom);
    EXPECT_EQ(rect.bottom(), client.top() + box()->geometry().bottom());
    EXPECT_EQ(rect.left(), client.left() + box()->geometry().left());
}

// The box shows a frame while it has the focus, and looks as before without it.
TEST_F(ReadOut, FocusFrameOnlyWithTheFocus) {
    show(kSheet);
    focus(u"编辑框1");
    // A grab of the box while the first edit box has the focus.
    const QImage without = box()->grab().toImage();
    // Four Tabs from the first edit box reach the result box.
    press(std::vector<Stroke>(4, kTab));
    ASSERT_TRUE(box()->hasFocus());
    const QImage with = box()->grab().toImage();
    // One more Tab moves the focus on, and the box must then look exactly as it did before it had
    // the focus.
    press(kTab);
    ASSERT_FALSE(box()->hasFocus());
    EXPECT_EQ(box()->grab().toImage(), without);
    // the frame is drawn around the shown part, and nothing else changes
    const QRect shown = box()->shownRect();
    int framed = 0, elsewhere = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) == without.pixel(x, y)) continue;
            // A changed pixel counts as frame only if it lies inside shownRect and within 3 px of
            // its edge.
            const bool onEdge =
                shown.contains(x, y) && !shown.adjusted(3, 3, -3, -3).contains(x, y);
            (onEdge ? framed : elsewhere) += 1;
        }
    }
    EXPECT_GT(framed, 0);
    // No pixel may change outside that 3 px edge of the shown part.
    EXPECT_EQ(elsewhere, 0);
}

struct EndsRow {
    const char* name;
    int zoom;
    // Makes gtest print the row by its name instead of by its bytes.
    friend void PrintTo(const EndsRow& row, std::ostream* os) { *os << row.name; }
};

class PageEnds : public ResultPage, public testing::WithParamInterface<EndsRow> {};

TEST_P(PageEnds, CtrlHomeAndCtrlEnd) {
    // A 160-row heading table, then 102 body lines between "first body line" and "last body line".
    std::string page =
        "<table width=\"100%\" height=\"160\"><tr><td>heading</td></tr></table>"
        "<p>first body line</p>";
    for (int i = 0; i < 100; ++i) page += "<p>line</p>";
    page += "<p>last body line</p>";
    show(page);
    box()->setZoomPercent(GetParam().zoom);
    focus(u"简单超文本框1");
    // The first viewport row below the band.
    const int hidden = box()->shownRect().top();
    // Ctrl+End must bring the last line fully into view and move the scroll bar to its maximum.
    press(kCtrlEnd);
    QRect last = shownAt(u"last body line"_qs);
    EXPECT_GE(last.top(), hidden);
    EXPECT_LE(last.bottom(), box()->viewport()->height());
    EXPECT_EQ(box()->verticalScrollBar()->value(), box()->verticalScrollBar()->maximum());
    // Ctrl+Home brings the first body line to just below the band.
    press(kCtrlHome);
    const QRect first = shownAt(u"first body line"_qs);
    EXPECT_GE(first.top(), hidden);
    // The allowed gap is 40 px scaled by the zoom: 80 px at 200 % and 20 px at 50 %.
    EXPECT_LE(first.top(), hidden + 40 * GetParam().zoom / 100);
    // Even at the top of the page, the heading stays wholly behind the band.
    EXPECT_FALSE(shownAt(u"heading"_qs).bottom() > hidden);
}

// Checked at the default zoom, at 200 % and at 50 %.
INSTANTIATE_TEST_SUITE_P(Keys, PageEnds,
                         testing::Values(EndsRow{"At100", 100}, EndsRow{"At200", 200},
                                         EndsRow{"At50", 50}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorlith::apptest

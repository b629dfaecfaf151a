// The real window on Qt's offscreen platform: its controls, its keys, the picture box, the
// hypertext box and the message box.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextFrame>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "query/SubmitQuery.h"
#include "query/WindowTexts.h"
#include "sheet/QtText.h"
#include "support/AppTestSupport.h"
#include "support/ImageFixtures.h"
#include "window/HypertextBox.h"
#include "window/MainWindow.h"
#include "window/WindowFixtures.h"

namespace quorlith::apptest {
namespace {

// A site where nothing listens: a handler that runs by accident ends at once.
const SiteUrls kNowhere = SiteUrlsForHost(RefusingHost());

template <class W = QWidget>
W* Find(const MainWindow& window, const QString& name) {
    return window.findChild<W*>(name);
}

// A key press and its release, with the text the window system gives the key.
void PressKey(QWidget* to, int key, Qt::KeyboardModifiers modifiers, const QString& text,
              bool autoRepeat = false) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text, autoRepeat);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text, autoRepeat);
    QApplication::sendEvent(to, &press);
    QApplication::sendEvent(to, &release);
}

// --- the controls -----------------------------------------------------------------------------

struct ControlRow {
    const char* role;
    const char16_t* name;
    const char* className;
    QRect place;
    const char16_t* text;  // for labels, edit boxes and the button
    friend void PrintTo(const ControlRow& row, std::ostream* os) {
        *os << row.role << " (" << QString::fromUtf16(row.name).toStdString() << ")";
    }
};

class ControlTable : public testing::TestWithParam<ControlRow> {};

TEST_P(ControlTable, PlaceKindAndInitialText) {
    const ControlRow& row = GetParam();
    MainWindow window(kNowhere);
    QWidget* control = Find(window, QString::fromUtf16(row.name));
    ASSERT_NE(control, nullptr);
    EXPECT_STREQ(control->metaObject()->className(), row.className);
    EXPECT_EQ(control->parentWidget(), &window);
    EXPECT_EQ(control->geometry(), row.place);
    EXPECT_FALSE(control->isHidden());
    EXPECT_TRUE(control->isEnabled());
    if (auto* label = qobject_cast<QLabel*>(control);
        label && !label->inherits("quorlith::PictureBox")) {
        EXPECT_EQ(label->text(), QString::fromUtf16(row.text));
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        EXPECT_EQ(edit->text(), QString::fromUtf16(row.text));
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        EXPECT_EQ(button->text(), QString::fromUtf16(row.text));
    }
}

// The window definition's controls, at a 9 pt desktop font.
const ControlRow kControlRows[] = {
    ControlRow{"CaptchaPicture", u"图片框1", "quorlith::PictureBox", QRect(400, 16, 120, 56), u""},
    ControlRow{"CaptchaCaption", u"标签3", "QLabel", QRect(232, 48, 48, 24), u"验证码："},
    ControlRow{"CaptchaEdit", u"编辑框3", "QLineEdit", QRect(280, 48, 112, 24), u""},
    ControlRow{"QueryButton", u"按钮1", "QPushButton", QRect(536, 16, 72, 56), u"查询"},
    ControlRow{"IdentityCaption", u"标签2", "QLabel", QRect(24, 48, 56, 24), u"身份证号："},
    ControlRow{"TicketCaption", u"标签1", "QLabel", QRect(24, 16, 56, 24), u"准考证号："},
    ControlRow{"IdentityEdit", u"编辑框2", "QLineEdit", QRect(80, 48, 128, 24), u""},
    ControlRow{"TicketEdit", u"编辑框1", "QLineEdit", QRect(80, 16, 312, 24), u""},
    ControlRow{"TopBand", u"标签4", "QLabel", QRect(0, 0, 656, 96), u""},
    ControlRow{"ResultBox", u"简单超文本框1", "quorlith::HypertextBox", QRect(8, -72, 605, 512),
               u""},
};

INSTANTIATE_TEST_SUITE_P(Controls, ControlTable, testing::ValuesIn(kControlRows),
                         [](const auto& test) { return std::string(test.param.role); });

TEST(MainWindowFrame, TitleFixedSizeAndCaptionButtons) {
    MainWindow window(kNowhere);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quorlith"));
    EXPECT_EQ(window.size(), QSize(624, 449));
    EXPECT_EQ(window.minimumSize(), QSize(624, 449));
    EXPECT_EQ(window.maximumSize(), QSize(624, 449));
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window.isVisible());  // built hidden
}

TEST(MainWindowFrame, ShownCentredOnThePrimaryScreen) {
    MainWindow window(kNowhere);
    window.showCentred();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.pos(), QPoint(screen.x() + (screen.width() - 630) / 2,
                                   screen.y() + (screen.height() - 478) / 2));
}

// Whatever size the platform's default font has, each caption fits its box, wrapped if need be,
// and is not cut off; a larger font than the boxes were made for is drawn smaller.
TEST(MainWindowCaptions, FitTheirBoxesWithAnyDefaultFont) {
    const QFont original = QApplication::font();
    for (const int pixels : {12, 16, 22}) {
        QFont font = original;
        font.setPixelSize(pixels);
        QApplication::setFont(font);
        MainWindow window(kNowhere);
        for (const char16_t* name : {u"标签1", u"标签2", u"标签3"}) {
            auto* label = window.findChild<QLabel*>(QString::fromUtf16(name));
            ASSERT_NE(label, nullptr);
            const QRect needed = QFontMetrics(label->font())
                                     .boundingRect(QRect(0, 0, label->width(), QWIDGETSIZE_MAX),
                                                   Qt::TextWordWrap, label->text());
            EXPECT_LE(needed.height(), label->height())
                << pixels << " px, " << label->objectName().toStdString();
            EXPECT_LE(needed.width(), label->width()) << pixels << " px";
            EXPECT_LE(QFontInfo(label->font()).pixelSize(), pixels);
        }
    }
    QApplication::setFont(original);
}

// --- the desktop's font and palette -----------------------------------------------------------

QRect ScaledBy(const QRect& r, double scale) {
    const auto at = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
    return QRect(at(r.x()), at(r.y()), at(r.width()), at(r.height()));
}

struct FontSizeRow {
    const char* name;
    double points;
    double scale;  // of the window's geometry

    friend void PrintTo(const FontSizeRow& row, std::ostream* os) { *os << row.name; }
};

class WindowAtFontSize : public testing::TestWithParam<FontSizeRow> {};

// The whole geometry grows with the desktop's font beyond 9 pt: the frame, every control, the
// band and the result box's offset above the client area (and so the rows hidden behind the
// band) alike.
TEST_P(WindowAtFontSize, GeometryInProportion) {
    const DesktopFont font(GetParam().points);
    MainWindow window(kNowhere);
    const double scale = GetParam().scale;
    EXPECT_DOUBLE_EQ(window.scale(), scale);
    EXPECT_EQ(window.size(), ScaledBy(QRect(0, 0, 624, 449), scale).size());
    EXPECT_EQ(window.maximumSize(), window.size());
    for (const ControlRow& row : kControlRows) {
        QWidget* control = Find(window, QString::fromUtf16(row.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->geometry(), ScaledBy(row.place, scale)) << row.role;
    }
    // the rows of the page hidden above the client area and behind the band
    const int hidden = Find(window, u"标签4"_qs)->height() - window.hypertextBox()->y();
    EXPECT_NEAR(hidden, 168 * scale, 1.0);
    window.showCentred();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize outer = ScaledBy(QRect(0, 0, 630, 478), scale).size();
    EXPECT_EQ(window.pos(), QPoint(screen.x() + (screen.width() - outer.width()) / 2,
                                   screen.y() + (screen.height() - outer.height()) / 2));
}

INSTANTIATE_TEST_SUITE_P(Fonts, WindowAtFontSize,
                         testing::Values(FontSizeRow{"Smaller", 7.5, 1.0},
                                         FontSizeRow{"NinePoints", 9, 1.0},
                                         FontSizeRow{"TwelvePoints", 12, 12.0 / 9},
                                         FontSizeRow{"SixteenPoints", 16, 16.0 / 9}),
                         [](const auto& test) { return std::string(test.param.name); });

// The identity box shows a whole identity number at any font size: its picture is the same
// with the cursor at either end, so nothing had to scroll out of sight.
TEST_P(WindowAtFontSize, IdentityNumberWhole) {
    const DesktopFont font(GetParam().points);
    MainWindow window(kNowhere);
    auto* identity = Find<QLineEdit>(window, u"编辑框2"_qs);
    identity->setText(u"11010519491231002X"_qs);
    identity->setCursorPosition(0);
    const QImage atStart = identity->grab().toImage();
    identity->setCursorPosition(18);
    const QImage atEnd = identity->grab().toImage();
    EXPECT_EQ(atStart, atEnd);
    // and the picture holds the text: it differs from the empty box's
    identity->clear();
    EXPECT_NE(identity->grab().toImage(), atEnd);
}

// At 16 pt every caption is whole, and the captions and the identity box are drawn as large as
// at 9 pt in proportion.
TEST(WindowAtSixteenPoints, CaptionsWhole) {
    std::map<QString, int> pixelsAtNine;  // each caption's font as the 9 pt window draws it
    {
        const DesktopFont font(9);
        MainWindow window(kNowhere);
        for (QWidget* control : window.findChildren<QWidget*>()) {
            pixelsAtNine[control->objectName()] = QFontInfo(control->font()).pixelSize();
        }
    }
    const DesktopFont font(16);
    MainWindow window(kNowhere);
    auto* identity = Find(window, u"编辑框2"_qs);
    EXPECT_GE(QFontInfo(identity->font()).pixelSize(), pixelsAtNine[u"编辑框2"_qs] * 16 / 9 - 2);
    for (const char16_t* name : {u"标签1", u"标签2", u"标签3"}) {
        auto* label = Find<QLabel>(window, QString::fromUtf16(name));
        // as large as at 9 pt in proportion, give or take the rounding of the fitting
        EXPECT_GE(QFontInfo(label->font()).pixelSize(),
                  pixelsAtNine[label->objectName()] * 16 / 9 - 2)
            << QString::fromUtf16(name).toStdString();
        const QRect needed = QFontMetrics(label->font())
                                 .boundingRect(QRect(0, 0, label->width(), QWIDGETSIZE_MAX),
                                               Qt::TextWordWrap, label->text());
        EXPECT_LE(needed.height(), label->height());
        EXPECT_LE(needed.width(), label->width());
    }
}

// The page grows with the window: a line below a heading table of 160 pixels lies as far down
// the page at 16 pt as at 9 pt in proportion, so that the rows behind the band hide the same
// part of the page, and the line stays in sight below the band.
TEST(WindowAtSixteenPoints, PageGrowsInProportion) {
    const std::string page =
        "<table height=\"160\"><tr><td>heading</td></tr></table><p>first line</p><p>more</p>";
    struct Place {
        qreal top;    // of the line, in the document
        int shownAt;  // in the window
        int bandBottom;
    };
    const auto place = [&page](double points) {
        const DesktopFont font(points);
        MainWindow window(kNowhere);
        window.show();
        window.SetHypertextBytes(Control::kResultBox, Bytes(page));
        QTextDocument* document = window.hypertextBox()->document();
        const QTextBlock line = document->findBlock(document->find(u"first line"_qs).position());
        const qreal top = document->documentLayout()->blockBoundingRect(line).top();
        return Place{top, static_cast<int>(top) + window.hypertextBox()->y(),
                     Find(window, u"标签4"_qs)->geometry().bottom() + 1};
    };
    const Place at9 = place(9);
    const Place at16 = place(16);
    EXPECT_NEAR(at16.top, at9.top * 16 / 9, 3.0);
    EXPECT_GE(at9.shownAt, at9.bandBottom);
    EXPECT_GE(at16.shownAt, at16.bandBottom);
}

// A dark desktop palette, for the length of a test.
class DarkDesktop : public testing::Test {
protected:
    void TearDown() override { QApplication::setPalette(original_); }
    static QPalette Dark() {
        QPalette dark(QColor(0x35, 0x35, 0x35));
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            dark.setColor(group, QPalette::Window, QColor(0x20, 0x20, 0x20));
            dark.setColor(group, QPalette::Base, QColor(0x12, 0x12, 0x12));
            dark.setColor(group, QPalette::WindowText, QColor(0xE0, 0xE0, 0xE0));
            dark.setColor(group, QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
            dark.setColor(group, QPalette::ButtonText, QColor(0xE0, 0xE0, 0xE0));
        }
        return dark;
    }
    // The window with something in every box, the picture box's notice and a page.
    static QImage Picture(MainWindow& window) {
        window.WriteControlText(Control::kTicketEdit, "16010100001");
        window.WriteControlText(Control::kIdentityEdit, "110101200001010010");
        window.WriteControlText(Control::kCaptchaEdit, "4711");
        window.SetPictureBytes(Control::kCaptchaPicture, Bytes());
        window.SetHypertextBytes(Control::kResultBox,
                                 GbkBytes("<table height=\"170\"><tr><td>hidden</td></tr></table>"
                                          "<p>成绩 <a href=\"x\">A</a></p><h2>heading</h2>"));
        window.ShowQueryStatus("16010100001", Text());
        return window.grab().toImage();
    }

    const QPalette original_ = QApplication::palette();
};

// A browser shows a page in the page's colours: the window keeps its light face, white boxes
// and black text under a dark palette set before it is built or while it is there.
TEST_F(DarkDesktop, WindowKeepsItsLightColours) {
    MainWindow light(kNowhere);
    const QImage reference = Picture(light);

    MainWindow built(kNowhere);
    const QImage before = Picture(built);
    QApplication::setPalette(Dark());
    EXPECT_EQ(Picture(built), before) << "palette changed while the window is there";
    MainWindow afterwards(kNowhere);
    EXPECT_EQ(Picture(afterwards), reference) << "window built under the dark palette";

    for (MainWindow* window : {&built, &afterwards}) {
        EXPECT_EQ(Find<QLineEdit>(*window, u"编辑框2"_qs)->palette().color(QPalette::Base),
                  QColor(Qt::white));
        EXPECT_EQ(Find<QLabel>(*window, u"标签1"_qs)->palette().color(QPalette::WindowText),
                  QColor(Qt::black));
        EXPECT_EQ(window->statusLine()->palette().color(QPalette::WindowText), QColor(Qt::black));
        EXPECT_EQ(window->palette().color(QPalette::Window),
                  light.palette().color(QPalette::Window));
        EXPECT_GT(window->palette().color(QPalette::Window).lightness(), 128);
    }
}

// Message boxes and dialogs are windows of their own and follow the desktop.
TEST_F(DarkDesktop, DialogsFollowTheDesktop) {
    MainWindow window(kNowhere);
    QApplication::setPalette(Dark());
    QDialog dialog(&window);
    EXPECT_EQ(dialog.palette().color(QPalette::Window), Dark().color(QPalette::Window));
    EXPECT_EQ(dialog.palette().color(QPalette::WindowText), Dark().color(QPalette::WindowText));
    QColor face;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            face = box->palette().color(QPalette::Window);
            box->close();
        }
    });
    watcher.start(20);
    window.ShowMessageBox("x", 48, "ERROR");
    watcher.stop();
    EXPECT_EQ(face, Dark().color(QPalette::Window));
}

TEST(MainWindowStacking, FirstRowOfTheTableInFront) {
    MainWindow window(kNowhere);
    QStringList backToFront;
    for (QObject* child : window.children()) {
        if (child->isWidgetType()) backToFront << child->objectName();
    }
    EXPECT_EQ(backToFront, (QStringList{u"简单超文本框1"_qs, u"标签4"_qs, u"编辑框1"_qs,
                                        u"编辑框2"_qs, u"标签1"_qs, u"标签2"_qs, u"按钮1"_qs,
                                        u"编辑框3"_qs, u"标签3"_qs, u"图片框1"_qs, u"查找栏"_qs}));
}

TEST(MainWindowStacking, BandHidesTheTopOfTheHypertextBox) {
    MainWindow window(kNowhere);
    QWidget* band = Find(window, u"标签4"_qs);
    QWidget* hypertext = window.hypertextBox();
    EXPECT_EQ(window.childAt(5, 5), band);
    EXPECT_EQ(window.childAt(300, 95), band);
    EXPECT_TRUE(hypertext->isAncestorOf(window.childAt(300, 96)));
    EXPECT_TRUE(hypertext->isAncestorOf(window.childAt(300, 439)));
    EXPECT_EQ(window.childAt(300, 440), nullptr);  // below the box: the window itself
    EXPECT_EQ(window.childAt(410, 20), Find(window, u"图片框1"_qs));
    EXPECT_EQ(window.childAt(100, 20), Find(window, u"编辑框1"_qs));
}

// --- the keyboard -----------------------------------------------------------------------------

class WindowKeys : public testing::Test {
protected:
    void SetUp() override {
        window_.show();
        QApplication::setActiveWindow(&window_);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }
    QWidget* control(const QString& name) { return Find(window_, name); }
    QLineEdit* edit(const QString& name) { return Find<QLineEdit>(window_, name); }

    MainWindow window_{kNowhere};
};

struct FocusRow {
    const char* name;
    const char16_t* from;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char16_t* to;

    friend void PrintTo(const FocusRow& row, std::ostream* os) { *os << row.name; }
};

class FocusOrder : public WindowKeys, public testing::WithParamInterface<FocusRow> {};

TEST_P(FocusOrder, TabAndShiftTabWrapAround) {
    const FocusRow& row = GetParam();
    // A page with links, so that the hypertext box would have places of its own to tab to.
    window_.SetHypertextBytes(Control::kResultBox,
                              Bytes(std::string("<a href=\"a\">a</a> <a href=\"b\">b</a>")));
    QWidget* from = control(QString::fromUtf16(row.from));
    from->setFocus();
    ASSERT_TRUE(from->hasFocus());
    QTest::keyClick(from, row.key, row.modifiers);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromUtf16(row.to));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FocusOrder,
    testing::Values(
        FocusRow{"TabFromEdit1", u"编辑框1", Qt::Key_Tab, Qt::NoModifier, u"编辑框2"},
        FocusRow{"TabFromEdit2", u"编辑框2", Qt::Key_Tab, Qt::NoModifier, u"按钮1"},
        FocusRow{"TabFromButton", u"按钮1", Qt::Key_Tab, Qt::NoModifier, u"编辑框3"},
        FocusRow{"TabFromEdit3", u"编辑框3", Qt::Key_Tab, Qt::NoModifier, u"简单超文本框1"},
        FocusRow{"TabWrapsToEdit1", u"简单超文本框1", Qt::Key_Tab, Qt::NoModifier, u"编辑框1"},
        FocusRow{"BacktabWrapsToHypertext", u"编辑框1", Qt::Key_Backtab, Qt::ShiftModifier,
                 u"简单超文本框1"},
        FocusRow{"BacktabFromButton", u"按钮1", Qt::Key_Backtab, Qt::ShiftModifier, u"编辑框2"},
        FocusRow{"BacktabFromHypertext", u"简单超文本框1", Qt::Key_Backtab, Qt::ShiftModifier,
                 u"编辑框3"},
        FocusRow{"ShiftTabFromEdit3", u"编辑框3", Qt::Key_Tab, Qt::ShiftModifier, u"按钮1"}),
    [](const auto& test) { return std::string(test.param.name); });

// Keys reach a window that is not the active one where no window manager makes it active (a
// bare X server); Tab still moves on from the box that holds the window's focus.
TEST(InactiveWindowKeys, TabMovesOnFromTheWindowsFocusChild) {
    MainWindow window(kNowhere);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(nullptr);
    QWidget* ticket = Find(window, u"编辑框1"_qs);
    ticket->setFocus();
    ASSERT_FALSE(ticket->hasFocus());  // not the active window
    ASSERT_EQ(window.focusWidget(), ticket);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, u"\t"_qs);
    QApplication::sendEvent(ticket, &tab);
    ASSERT_NE(window.focusWidget(), nullptr);
    EXPECT_EQ(window.focusWidget()->objectName(), u"编辑框2"_qs);
}

struct TypedRow {
    const char* name;
    const char16_t* box;
    const char* typed;
    const char* kept;

    friend void PrintTo(const TypedRow& row, std::ostream* os) { *os << row.name; }
};

class TypedCharacters : public WindowKeys, public testing::WithParamInterface<TypedRow> {};

TEST_P(TypedCharacters, OnlyDigitsAndMinusAreTaken) {
    const TypedRow& row = GetParam();
    QLineEdit* box = edit(QString::fromUtf16(row.box));
    box->setFocus();
    QTest::keyClicks(box, QString::fromLatin1(row.typed));
    EXPECT_EQ(box->text(), QString::fromLatin1(row.kept));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TypedCharacters,
    testing::Values(TypedRow{"DigitsInEdit1", u"编辑框1", "0123456789", "0123456789"},
                    TypedRow{"LettersDroppedInEdit1", u"编辑框1", "a1bX2", "12"},
                    TypedRow{"SpaceAndSignsDroppedInEdit2", u"编辑框2", "1 2+3.4/5*", "12345"},
                    TypedRow{"MinusTakenInEdit2", u"编辑框2", "-12-", "-12-"},
                    // the identity box takes the check character, always as a capital
                    TypedRow{"CheckCharacterTakenInEdit2", u"编辑框2", "11010X", "11010X"},
                    TypedRow{"SmallXEntersCapitalInEdit2", u"编辑框2", "1x2x", "1X2X"},
                    TypedRow{"OtherLettersDroppedInEdit2", u"编辑框2", "1aYz2W", "12"},
                    TypedRow{"XDroppedInEdit3", u"编辑框3", "4X7x", "47"},
                    TypedRow{"PunctuationDroppedInEdit3", u"编辑框3", "!4@7#1$1%", "4711"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(WindowKeys, NonAsciiDigitsAreRefused) {
    QLineEdit* box = edit(u"编辑框3"_qs);
    box->setFocus();
    for (const QString& typed : {u"１"_qs, u"٣"_qs, u"中"_qs}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
        QApplication::sendEvent(box, &press);
    }
    EXPECT_EQ(box->text(), QString());
}

TEST_F(WindowKeys, ControlCharactersPass) {
    QLineEdit* box = edit(u"编辑框1"_qs);
    box->setFocus();
    QTest::keyClicks(box, u"1234"_qs);
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_EQ(box->text(), u"23"_qs);
}

// Editing keys as the window system delivers them, with the text it gives them: X11 gives
// Delete the text U+007F, Backspace U+0008. Each row starts from "1234" with the cursor after
// "12".
struct EditingKeyRow {
    const char* name;
    const char16_t* box;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    bool selectAll;     // the whole text selected first
    const char* after;  // the box's text afterwards

    friend void PrintTo(const EditingKeyRow& row, std::ostream* os) { *os << row.name; }
};

class EditingKeys : public WindowKeys, public testing::WithParamInterface<EditingKeyRow> {};

TEST_P(EditingKeys, ReachTheBoxWithThePlatformsText) {
    const EditingKeyRow& row = GetParam();
    QLineEdit* box = edit(QString::fromUtf16(row.box));
    box->setFocus();
    box->setText(u"1234"_qs);
    box->setCursorPosition(2);
    if (row.selectAll) box->selectAll();
    const QString text = QString::fromLatin1(row.text);
    QKeyEvent press(QEvent::KeyPress, row.key, row.modifiers, text);
    QKeyEvent release(QEvent::KeyRelease, row.key, row.modifiers, text);
    QApplication::sendEvent(box, &press);
    QApplication::sendEvent(box, &release);
    EXPECT_EQ(box->text(), QString::fromLatin1(row.after));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EditingKeys,
    testing::Values(EditingKeyRow{"DeleteInEdit1", u"编辑框1", Qt::Key_Delete, Qt::NoModifier,
                                  "\x7f", false, "124"},
                    EditingKeyRow{"DeleteInEdit2", u"编辑框2", Qt::Key_Delete, Qt::NoModifier,
                                  "\x7f", false, "124"},
                    EditingKeyRow{"DeleteInEdit3", u"编辑框3", Qt::Key_Delete, Qt::NoModifier,
                                  "\x7f", false, "124"},
                    EditingKeyRow{"DeleteOnASelection", u"编辑框2", Qt::Key_Delete, Qt::NoModifier,
                                  "\x7f", true, ""},
                    EditingKeyRow{"ShiftDeleteOnASelection", u"编辑框1", Qt::Key_Delete,
                                  Qt::ShiftModifier, "\x7f", true, ""},
                    EditingKeyRow{"DeleteWithoutText", u"编辑框3", Qt::Key_Delete, Qt::NoModifier,
                                  "", false, "124"},
                    EditingKeyRow{"BackspaceWithItsText", u"编辑框1", Qt::Key_Backspace,
                                  Qt::NoModifier, "\b", false, "134"},
                    EditingKeyRow{"BackspaceGivenDelText", u"编辑框2", Qt::Key_Backspace,
                                  Qt::NoModifier, "\x7f", false, "134"}),
    [](const auto& test) { return std::string(test.param.name); });

// "X" typed with the key's own text, as the window system sends it (Shift held for the capital).
TEST_F(WindowKeys, CheckCharacterReplacesASelection) {
    QLineEdit* box = edit(u"编辑框2"_qs);
    box->setFocus();
    box->setText(u"310101200002290040"_qs);
    box->setSelection(17, 1);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, u"x"_qs);
    QApplication::sendEvent(box, &press);
    EXPECT_EQ(box->text(), u"31010120000229004X"_qs);
    EXPECT_EQ(window_.ReadControlText(Control::kIdentityEdit).str(), "31010120000229004X");
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_X, Qt::ShiftModifier, u"X"_qs);
    QApplication::sendEvent(box, &shifted);
    EXPECT_EQ(box->text(), u"31010120000229004XX"_qs);
}

// The typed-character filter on its own, key by key: KeyTableTest.cpp.

// Characters typed with modifiers held, as the window system gives them: AltGr on Windows is
// Ctrl+Alt, X11's AltGr the group switch; Meta is the logo key. Each box starts with "12".
struct ModifiedKeyRow {
    const char* name;
    const char16_t* box;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char16_t* text;
    const char16_t* after;

    friend void PrintTo(const ModifiedKeyRow& row, std::ostream* os) { *os << row.name; }
};

class ModifiedKeys : public WindowKeys, public testing::WithParamInterface<ModifiedKeyRow> {};

TEST_P(ModifiedKeys, TypeOnlyWhatTheBoxTakes) {
    const ModifiedKeyRow& row = GetParam();
    QLineEdit* box = edit(QString::fromUtf16(row.box));
    box->setFocus();
    box->setText(u"12"_qs);
    PressKey(box, row.key, row.modifiers, QString::fromUtf16(row.text));
    EXPECT_EQ(box->text(), QString::fromUtf16(row.after));
}

constexpr auto kCtrlAlt = Qt::ControlModifier | Qt::AltModifier;

INSTANTIATE_TEST_SUITE_P(
    Keys, ModifiedKeys,
    testing::Values(
        ModifiedKeyRow{"CtrlAltAtInEdit1", u"编辑框1", Qt::Key_Q, kCtrlAlt, u"@", u"12"},
        ModifiedKeyRow{"CtrlAltEuroInEdit2", u"编辑框2", Qt::Key_E, kCtrlAlt, u"€", u"12"},
        ModifiedKeyRow{"CtrlAltBraceInEdit3", u"编辑框3", Qt::Key_7, kCtrlAlt, u"{", u"12"},
        ModifiedKeyRow{"GroupSwitchAtInEdit1", u"编辑框1", Qt::Key_At, Qt::GroupSwitchModifier,
                       u"@", u"12"},
        ModifiedKeyRow{"MetaLetterInEdit2", u"编辑框2", Qt::Key_A, Qt::MetaModifier, u"a", u"12"},
        ModifiedKeyRow{"MetaLetterInEdit3", u"编辑框3", Qt::Key_B, Qt::MetaModifier, u"b", u"12"},
        ModifiedKeyRow{"CtrlMetaLetterInEdit1", u"编辑框1", Qt::Key_A,
                       Qt::ControlModifier | Qt::MetaModifier, u"a", u"12"},
        ModifiedKeyRow{"CtrlKeypadPointInEdit3", u"编辑框3", Qt::Key_Period,
                       Qt::ControlModifier | Qt::KeypadModifier, u".", u"12"},
        // digits, "-" and the check character go in whatever is held
        ModifiedKeyRow{"CtrlAltDigitInEdit3", u"编辑框3", Qt::Key_5, kCtrlAlt, u"5", u"125"},
        ModifiedKeyRow{"KeypadDigitInEdit1", u"编辑框1", Qt::Key_7, Qt::KeypadModifier, u"7",
                       u"127"},
        ModifiedKeyRow{"KeypadMinusInEdit2", u"编辑框2", Qt::Key_Minus, Qt::KeypadModifier, u"-",
                       u"12-"},
        ModifiedKeyRow{"CtrlAltXInEdit2", u"编辑框2", Qt::Key_X, kCtrlAlt, u"x", u"12X"}),
    [](const auto& test) { return std::string(test.param.name); });

// The clipboard keys with the control characters X11 and Windows give them: select all, cut,
// paste, undo and redo.
TEST_F(WindowKeys, ClipboardKeysStillWork) {
    QLineEdit* ticket = edit(u"编辑框1"_qs);
    ticket->setFocus();
    ticket->setText(u"1234"_qs);
    PressKey(ticket, Qt::Key_A, Qt::ControlModifier, u"\x01"_qs);
    PressKey(ticket, Qt::Key_X, Qt::ControlModifier, u"\x18"_qs);
    EXPECT_EQ(ticket->text(), QString());
    EXPECT_EQ(QApplication::clipboard()->text(), u"1234"_qs);

    QLineEdit* identity = edit(u"编辑框2"_qs);
    identity->setFocus();
    PressKey(identity, Qt::Key_V, Qt::ControlModifier, u"\x16"_qs);
    EXPECT_EQ(identity->text(), u"1234"_qs);
    PressKey(identity, Qt::Key_Z, Qt::ControlModifier, u"\x1a"_qs);
    EXPECT_EQ(identity->text(), QString());
    PressKey(identity, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, u"\x1a"_qs);
    EXPECT_EQ(identity->text(), u"1234"_qs);
    // Ctrl+X in the identity box cuts; it types no check character
    identity->selectAll();
    PressKey(identity, Qt::Key_X, Qt::ControlModifier, u"\x18"_qs);
    EXPECT_EQ(identity->text(), QString());
}

TEST_F(WindowKeys, PastedTextIsNotFiltered) {
    QLineEdit* box = edit(u"编辑框2"_qs);
    box->setFocus();
    QApplication::clipboard()->setText(u"12X&= 中"_qs);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), u"12X&= 中"_qs);
    EXPECT_EQ(window_.ReadControlText(Control::kIdentityEdit).str(), "12X&= " + Gbk("中"));
}

// Pasted from a document: full-width digits, a no-break space, an ideographic space, a small
// full-width x. The boxes keep what was pasted; the query sends what typing would have given.
TEST_F(WindowKeys, PastedValuesAreSentAsTyped) {
    const std::pair<const char16_t*, QString> pasted[] = {
        {u"编辑框1", u"１６０１０１０００\u00A0０１"_qs},
        {u"编辑框2", u"110105\u30001949 1231002ｘ"_qs},
        {u"编辑框3", u"\t４７１１ "_qs},
    };
    for (const auto& [name, text] : pasted) {
        QLineEdit* box = edit(QString::fromUtf16(name));
        box->setFocus();
        QApplication::clipboard()->setText(text);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text(), text);
    }
    EXPECT_EQ(QueryFormBody(window_.ReadControlText(Control::kTicketEdit),
                            window_.ReadControlText(Control::kIdentityEdit),
                            window_.ReadControlText(Control::kCaptchaEdit))
                  .str(),
              "hkzh=16010100001&sfzh=11010519491231002X&yz=4711&B1=%CC%E1%BD%BB");
}

TEST_F(WindowKeys, NoLengthLimit) {
    QLineEdit* box = edit(u"编辑框1"_qs);
    box->setFocus();
    QApplication::clipboard()->setText(QString(40000, u'7'));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text().size(), 40000);
}

TEST_F(WindowKeys, EnterNeitherQueriesNorMovesTheFocus) {
    auto* button = Find<QPushButton>(window_, u"按钮1"_qs);
    QSignalSpy clicks(button, &QPushButton::clicked);
    for (const QString& name : {u"编辑框1"_qs, u"编辑框2"_qs, u"编辑框3"_qs, u"按钮1"_qs}) {
        QWidget* focused = control(name);
        focused->setFocus();
        QTest::keyClick(focused, Qt::Key_Return);
        QTest::keyClick(focused, Qt::Key_Enter);
        EXPECT_TRUE(focused->hasFocus()) << name.toStdString();
    }
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_FALSE(button->isDefault());
    EXPECT_FALSE(button->autoDefault());
}

TEST_F(WindowKeys, SpaceOnTheButtonClicksIt) {
    auto* button = Find<QPushButton>(window_, u"按钮1"_qs);
    QSignalSpy clicks(button, &QPushButton::clicked);
    button->setFocus();
    // Nothing listens at the site: the query's failure is said in a box.
    const CaughtMessageBox caught =
        CatchMessageBox([button] { QTest::keyClick(button, Qt::Key_Space); });
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(caught.seen);
}

TEST_F(WindowKeys, F1DoesNothing) {
    QLineEdit* box = edit(u"编辑框1"_qs);
    box->setFocus();
    QTest::keyClicks(box, u"12"_qs);
    QTest::keyClick(box, Qt::Key_F1);
    QTest::keyClick(box, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(box->text(), u"12"_qs);
    EXPECT_TRUE(window_.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

class EscapeKey : public WindowKeys, public testing::WithParamInterface<const char16_t*> {};

TEST_P(EscapeKey, ClosesTheWindow) {
    QWidget* focused = control(QString::fromUtf16(GetParam()));
    focused->setFocus();
    QTest::keyClick(focused, Qt::Key_Escape);
    EXPECT_FALSE(window_.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Keys, EscapeKey,
                         testing::Values(u"编辑框1", u"编辑框2", u"编辑框3", u"按钮1",
                                         u"简单超文本框1"),
                         [](const auto& test) { return "Control" + std::to_string(test.index); });

// --- first focus, F5, the busy cursor ---------------------------------------------------------

TEST(FirstFocus, TicketBoxHasItWhenTheWindowFirstShows) {
    MainWindow window(kNowhere);
    window.showCentred();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(QApplication::focusWidget(), Find(window, u"编辑框1"_qs));
}

// A site whose captcha page counts its requests and can be made slow.
class CaptchaSite : public testing::Test {
protected:
    void SetUp() override {
        server_.http().Get("/yzm.asp", [this](const httplib::Request&, httplib::Response& r) {
            ++captchas_;
            Hold(captchaHeld_);
            if (captchaFails_) {
                r.status = 500;
                return;
            }
            r.set_content(testing_images::MakeImage("PNG", 30, 10).str(), "image/png");
        });
        server_.http().Post("/xkcfresult.asp",
                            [this](const httplib::Request& q, httplib::Response& r) {
                                {
                                    const std::lock_guard<std::mutex> lock(queryBodyLock_);
                                    queryBody_ = q.body;
                                }
                                ++queries_;
                                Hold(queryHeld_);
                                r.status = queryStatus_;
                                r.set_content(queryAnswer_, "text/html");
                            });
        ASSERT_TRUE(server_.start());
        window_ = std::make_unique<MainWindow>(SiteOf(server_));
        window_->show();
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }

    void pressF5(QWidget* in, bool autoRepeat = false) {
        in->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(in, &press);
    }

    void TearDown() override {
        captchaHeld_ = false;
        queryHeld_ = false;
    }
    // An answer waits while it is held.
    static void Hold(const std::atomic<bool>& held) {
        while (held) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    HttpServer server_;
    std::atomic<bool> captchaHeld_{false};
    std::atomic<bool> queryHeld_{false};
    std::atomic<bool> captchaFails_{false};
    std::atomic<int> captchas_{0};
    std::atomic<int> queries_{0};
    std::mutex queryBodyLock_;
    std::string queryBody_;  // the last query's form body
    int queryStatus_ = 200;
    std::string queryAnswer_ =
        "\xC4\xFA\xB5\xC4\xD1\xE9\xD6\xA4\xC2\xEB\xCA\xC7\xD5\xFD\xC8\xB7"
        "\xB5\xC4<p>result</p>";
    std::unique_ptr<MainWindow> window_;
};

TEST_F(CaptchaSite, F5GetsANewCaptchaWhereverTheFocusIs) {
    for (const char16_t* name : {u"编辑框1", u"编辑框2", u"编辑框3", u"按钮1", u"简单超文本框1"}) {
        window_->SetPictureBytes(Control::kCaptchaPicture, Bytes());
        const int before = captchas_;
        pressF5(Find(*window_, QString::fromUtf16(name)));
        EXPECT_EQ(captchas_, before + 1) << QString::fromUtf16(name).toStdString();
        EXPECT_TRUE(window_->pictureBox()->hasPicture());
    }
    // a key held down repeats: the repeats fetch nothing
    const int before = captchas_;
    pressF5(Find(*window_, u"编辑框1"_qs), /*autoRepeat=*/true);
    EXPECT_EQ(captchas_, before);
}

// The captcha box's text belonged to the picture that goes: F5 empties the box and puts the
// focus there for the new one; a click on the picture empties it too.
TEST_F(CaptchaSite, NewCaptchaEmptiesTheCaptchaBox) {
    auto* captchaEdit = Find<QLineEdit>(*window_, u"编辑框3"_qs);
    captchaEdit->setText(u"4711"_qs);
    pressF5(Find(*window_, u"编辑框1"_qs));
    EXPECT_EQ(captchaEdit->text(), QString());
    EXPECT_EQ(QApplication::focusWidget(), captchaEdit);
    EXPECT_EQ(captchas_, 1);

    captchaEdit->setText(u"4711"_qs);
    Find(*window_, u"编辑框2"_qs)->setFocus();
    QTest::mouseClick(window_->pictureBox(), Qt::LeftButton);
    EXPECT_EQ(captchaEdit->text(), QString());
    EXPECT_EQ(QApplication::focusWidget(), Find(*window_, u"编辑框2"_qs));
    EXPECT_EQ(captchas_, 2);

    // a repeat of a held F5 fetches nothing and leaves the box alone
    captchaEdit->setText(u"47"_qs);
    pressF5(captchaEdit, /*autoRepeat=*/true);
    EXPECT_EQ(captchaEdit->text(), u"47"_qs);
}

TEST_F(CaptchaSite, PictureSaysHowToGetANewOne) {
    EXPECT_EQ(window_->pictureBox()->toolTip(), u"看不清？点击图片或按 F5 换一张"_qs);
}

// What the program's cursor is.
struct CursorProbe {
    // The override cursor's shape, or none.
    static std::optional<Qt::CursorShape> Shape() {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        if (cursor == nullptr) return std::nullopt;
        return cursor->shape();
    }
};

// The captcha's answer is held until the cursor has been looked at.
TEST_F(CaptchaSite, BusyWhileTheCaptchaWaitsAndNoLongerAfter) {
    captchaHeld_ = true;
    std::optional<Qt::CursorShape> during = Qt::BlankCursor;
    const WhenTrue arrived([this] { return captchas_ == 1; },
                           [this, &during] {
                               during = CursorProbe::Shape();
                               captchaHeld_ = false;
                           });
    pressF5(Find(*window_, u"编辑框1"_qs));
    EXPECT_TRUE(arrived.ran());
    EXPECT_EQ(during, Qt::WaitCursor);
    EXPECT_EQ(CursorProbe::Shape(), std::nullopt);
}

// Both captchas are held until the inner wait's cursor has been looked at; the click comes once
// the first request has arrived.
TEST_F(CaptchaSite, NestedWaitsRestoreTheCursorOnce) {
    captchaHeld_ = true;
    std::optional<Qt::CursorShape> inner = Qt::BlankCursor;
    std::optional<Qt::CursorShape> afterInner = Qt::BlankCursor;
    const WhenTrue innerWaits([this] { return captchas_ == 2; },
                              [this, &inner] {
                                  inner = CursorProbe::Shape();
                                  captchaHeld_ = false;
                              });
    const WhenTrue outerWaits([this] { return captchas_ == 1; },
                              [this, &afterInner] {
                                  // inside the first wait
                                  QTest::mouseClick(window_->pictureBox(), Qt::LeftButton);
                                  afterInner = CursorProbe::Shape();  // the outer wait still runs
                              });
    pressF5(Find(*window_, u"编辑框1"_qs));
    EXPECT_EQ(captchas_, 2);
    EXPECT_EQ(inner, Qt::WaitCursor);
    EXPECT_EQ(afterInner, Qt::WaitCursor);
    EXPECT_EQ(CursorProbe::Shape(), std::nullopt);
}

// The cursor the user sees while a query waits, over each message box, and after each way a
// query ends. Each answer is held until the cursor has been looked at inside the query's wait.
TEST_F(CaptchaSite, BusyOnlyWhileTheQueryWaits) {
    auto* button = Find<QPushButton>(*window_, u"按钮1"_qs);
    // Clicks 查询; gives the cursor seen once the query had reached the site.
    const auto clickAndLookInside = [&] {
        const int before = queries_;
        std::optional<Qt::CursorShape> waiting = Qt::BlankCursor;
        queryHeld_ = true;
        const WhenTrue arrived([&] { return queries_ == before + 1; },
                               [&] {
                                   waiting = CursorProbe::Shape();
                                   queryHeld_ = false;
                               });
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(arrived.ran());
        return waiting;
    };

    EXPECT_EQ(clickAndLookInside(), Qt::WaitCursor);  // a result shown
    EXPECT_EQ(CursorProbe::Shape(), std::nullopt);

    const std::string rejection = Gbk("<p>请认真核对考生的会考证号、身份证号和验证码！</p>");
    for (const auto& [status, answer] :
         {std::pair{200, rejection}, std::pair{503, std::string()}}) {
        queryStatus_ = status;
        queryAnswer_ = answer;
        std::optional<Qt::CursorShape> overBox = Qt::BlankCursor;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget() == nullptr) return;
            overBox = CursorProbe::Shape();
            QApplication::activeModalWidget()->close();
        });
        watcher.start(20);
        EXPECT_EQ(clickAndLookInside(), Qt::WaitCursor) << status;
        watcher.stop();
        EXPECT_EQ(overBox, std::nullopt) << status;
        EXPECT_EQ(CursorProbe::Shape(), std::nullopt) << status;
    }
}

// A query that fails inside a pending captcha reload: its box gets the ordinary pointer, and
// the reload's busy cursor comes back after it.
TEST_F(CaptchaSite, MessageBoxInsideAnOuterWaitShowsThePointer) {
    captchaHeld_ = true;  // until the query inside the reload's wait has ended
    queryStatus_ = 503;
    std::optional<Qt::CursorShape> overBox = Qt::BlankCursor;
    std::optional<Qt::CursorShape> afterBox = Qt::BlankCursor;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() == nullptr) return;
        watcher.stop();
        overBox = CursorProbe::Shape();
        QApplication::activeModalWidget()->close();
    });
    const WhenTrue reloadWaits([this] { return captchas_ == 1; },
                               [&] {
                                   watcher.start(20);
                                   QTest::mouseClick(Find<QPushButton>(*window_, u"按钮1"_qs),
                                                     Qt::LeftButton);
                                   afterBox = CursorProbe::Shape();
                                   captchaHeld_ = false;
                               });
    pressF5(Find(*window_, u"编辑框1"_qs));
    EXPECT_EQ(overBox, Qt::ArrowCursor);
    EXPECT_EQ(afterBox, Qt::WaitCursor);
    EXPECT_EQ(CursorProbe::Shape(), std::nullopt);
}

// A query answered after the window has closed (Esc inside its wait): the handler unwinds
// without a message box and without changing a control, whatever the answer. The program itself
// also ends the wait at the close; here the answer is let in to show what the window does with it.
struct LateAnswerRow {
    const char* name;
    int status;
    bool page;  // the answer is a result page; otherwise an error status with an empty body
    friend void PrintTo(const LateAnswerRow& row, std::ostream* os) { *os << row.name; }
};

class LateAnswer : public CaptchaSite, public testing::WithParamInterface<LateAnswerRow> {};

TEST_P(LateAnswer, ReachesNothingAfterTheClose) {
    queryHeld_ = true;  // until Esc has closed the window
    queryStatus_ = GetParam().status;
    if (!GetParam().page) queryAnswer_.clear();
    window_->SetHypertextBytes(Control::kResultBox, Bytes(std::string("<p>earlier page</p>")));
    auto* captchaEdit = Find<QLineEdit>(*window_, u"编辑框3"_qs);
    captchaEdit->setText(u"4711"_qs);
    const QByteArray picture = window_->pictureBox()->pictureBytes();
    QSignalSpy closed(window_.get(), &MainWindow::closed);
    bool boxSeen = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() == nullptr) return;
        boxSeen = true;
        QApplication::activeModalWidget()->close();
    });
    watcher.start(20);
    const WhenTrue queryWaits([this] { return queries_ == 1; },
                              [this, captchaEdit] {
                                  QTest::keyClick(captchaEdit, Qt::Key_Escape);
                                  queryHeld_ = false;
                              });

    QTest::mouseClick(Find<QPushButton>(*window_, u"按钮1"_qs), Qt::LeftButton);
    watcher.stop();
    EXPECT_TRUE(queryWaits.ran());

    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_TRUE(window_->isClosed());
    EXPECT_FALSE(boxSeen);
    EXPECT_EQ(window_->hypertextBox()->document()->toPlainText(), u"earlier page"_qs);
    EXPECT_EQ(captchaEdit->text(), u"4711"_qs);
    EXPECT_EQ(window_->pictureBox()->pictureBytes(), picture);
    EXPECT_EQ(CursorProbe::Shape(), std::nullopt);

    // Shown again, it is a window like any other.
    window_->show();
    EXPECT_FALSE(window_->isClosed());
    window_->WriteControlText(Control::kCaptchaEdit, "1");
    EXPECT_EQ(captchaEdit->text(), u"1"_qs);
}

INSTANTIATE_TEST_SUITE_P(Answers, LateAnswer,
                         testing::Values(LateAnswerRow{"ResultPage", 200, true},
                                         LateAnswerRow{"ErrorStatus", 503, false}),
                         [](const auto& test) { return std::string(test.param.name); });

// --- the status line ---------------------------------------------------------------------------

// The captcha site, its answers held until the test lets them go, so that the test acts inside a
// wait.
class StatusLine : public CaptchaSite {
protected:
    StatusLine() { queryAnswer_ = Gbk("您的验证码是正确的<p>成绩 A</p>"); }
    QString status() const { return window_->statusLine()->text(); }
    // One tick of the wait clock, as its timer gives it.
    void tick() { QMetaObject::invokeMethod(window_->waitClock(), "timeout"); }
    // A click on 查询 with the ticket box holding ticket; inside the wait, inside() runs.
    void query(const QString& ticket, const std::function<void()>& inside = {}) {
        Find<QLineEdit>(*window_, u"编辑框1"_qs)->setText(ticket);
        if (inside) {
            queryHeld_ = true;
            QTimer::singleShot(0, [this, inside] {
                inside();
                queryHeld_ = false;
            });
        }
        QTest::mouseClick(Find<QPushButton>(*window_, u"按钮1"_qs), Qt::LeftButton);
    }
};

// While the query waits the line counts its seconds, one a tick of the wait clock, and nothing is
// disabled; once the page is shown it names the ticket number sent (as typed, not as pasted).
TEST_F(StatusLine, CountsTheQuerysSecondsThenNamesThePage) {
    QString atStart, afterTwelve;
    bool clockRunning = false;
    bool allEnabled = true;
    query(u"１6010100001 "_qs, [&] {
        atStart = status();
        clockRunning = window_->waitClock()->isActive();
        for (int i = 0; i < 12; ++i) tick();
        afterTwelve = status();
        for (QWidget* w : window_->findChildren<QWidget*>()) allEnabled &= w->isEnabled();
    });
    EXPECT_EQ(atStart, u"正在查询… 0 秒"_qs);
    EXPECT_EQ(afterTwelve, u"正在查询… 12 秒"_qs);
    EXPECT_TRUE(clockRunning);
    EXPECT_EQ(window_->waitClock()->interval(), 1000);
    EXPECT_TRUE(allEnabled);
    EXPECT_EQ(status(), u"以下是准考证号 16010100001 的查询结果"_qs);
    EXPECT_FALSE(window_->waitClock()->isActive());
    EXPECT_TRUE(window_->statusLine()->isVisible());
    EXPECT_EQ(window_->childAt(window_->statusLine()->geometry().center()), window_->statusLine());
}

// A captcha fetched inside the query's wait has the line while it waits; then the query's count
// comes back, the seconds counted meanwhile included.
TEST_F(StatusLine, InnermostWaitHasTheLine) {
    QString duringCaptcha, afterCaptcha;
    query(u"16010100001"_qs, [&] {
        tick();
        captchaHeld_ = true;
        QTimer::singleShot(0, [&] {
            duringCaptcha = status();
            tick();
            captchaHeld_ = false;
        });
        QTest::mouseClick(window_->pictureBox(), Qt::LeftButton);
        afterCaptcha = status();
    });
    EXPECT_EQ(duringCaptcha, u"正在获取验证码…"_qs);
    EXPECT_EQ(afterCaptcha, u"正在查询… 2 秒"_qs);
}

struct FailedStatusRow {
    const char* name;
    bool earlierPage;  // a page was shown before the failed query
    int status;        // 200: a rejection
    const char16_t* line;

    friend void PrintTo(const FailedStatusRow& row, std::ostream* os) { *os << row.name; }
};

class FailedQueryStatus : public StatusLine, public testing::WithParamInterface<FailedStatusRow> {};

// After a failed query the line says so, and whose the page still shown is.
TEST_P(FailedQueryStatus, SaysWhatFailedAndWhosePageStays) {
    if (GetParam().earlierPage) query(u"16010100001"_qs);
    queryStatus_ = GetParam().status;
    queryAnswer_ = GetParam().status == 200
                       ? Gbk("<p>请认真核对考生的会考证号、身份证号和验证码！</p>")
                       : std::string();
    const CaughtMessageBox caught = CatchMessageBox([this] { query(u"16010100002"_qs); });
    EXPECT_TRUE(caught.seen);
    EXPECT_EQ(status(), QString::fromUtf16(GetParam().line));
    EXPECT_EQ(window_->hypertextBox()->document()->toPlainText(),
              GetParam().earlierPage ? u"成绩 A"_qs : QString());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedQueryStatus,
    testing::Values(
        FailedStatusRow{"ErrorStatusAfterAPage", true, 503,
                        u"查询未成功：网站出错（HTTP 状态 503）；下方仍是准考证号 16010100001 "
                        u"的查询结果"},
        FailedStatusRow{"RejectedAfterAPage", true, 200,
                        u"查询未成功：请核对准考证号、身份证号和验证码；下方仍是准考证号 "
                        u"16010100001 的查询结果"},
        FailedStatusRow{"ErrorStatusWithoutAPage", false, 503,
                        u"查询未成功：网站出错（HTTP 状态 503）"},
        FailedStatusRow{"RejectedWithoutAPage", false, 200,
                        u"查询未成功：请核对准考证号、身份证号和验证码"}),
    [](const auto& test) { return std::string(test.param.name); });

// A captcha had after a failed query takes the failure words away: the site answers again. Whose
// page is shown stays said.
TEST_P(FailedQueryStatus, FailureWordsGoWithTheNextCaptcha) {
    if (GetParam().earlierPage) query(u"16010100001"_qs);
    queryStatus_ = GetParam().status;
    queryAnswer_ = GetParam().status == 200
                       ? Gbk("<p>请认真核对考生的会考证号、身份证号和验证码！</p>")
                       : std::string();
    CatchMessageBox([this] { query(u"16010100002"_qs); });
    ASSERT_EQ(status(), QString::fromUtf16(GetParam().line));
    pressF5(window_->hypertextBox());
    EXPECT_TRUE(window_->pictureBox()->hasPicture());
    EXPECT_EQ(status(),
              GetParam().earlierPage ? u"以下是准考证号 16010100001 的查询结果"_qs : QString());
}

// A query to where nothing listens names the host and port it could not reach, until a captcha
// comes from the site; a captcha that fails meanwhile leaves those words alone.
TEST_F(StatusLine, UnreachableSiteIsNamedUntilACaptchaComes) {
    const Text refusing = RefusingHost();
    MainWindow window(SiteUrls{SiteOf(server_).captcha, SiteUrlsForHost(refusing).result});
    window.raiseCreated();
    ASSERT_TRUE(window.pictureBox()->hasPicture());
    Find<QLineEdit>(window, u"编辑框1"_qs)->setText(u"16010100001"_qs);
    const CaughtMessageBox caught = CatchMessageBox(
        [&] { QTest::mouseClick(Find<QPushButton>(window, u"按钮1"_qs), Qt::LeftButton); });
    EXPECT_TRUE(caught.seen);
    const QString unreachable =
        u"查询未成功：无法连接到查询网站（"_qs + QString::fromStdString(refusing.str()) + u"）"_qs;
    EXPECT_EQ(window.statusLine()->text(), unreachable);
    captchaFails_ = true;
    QTest::mouseClick(window.pictureBox(), Qt::LeftButton);
    EXPECT_TRUE(window.pictureBox()->showsNotice());
    EXPECT_EQ(window.statusLine()->text(), unreachable);
    captchaFails_ = false;
    QTest::mouseClick(window.pictureBox(), Qt::LeftButton);
    EXPECT_EQ(window.statusLine()->text(), QString());
}

// A captcha that could not be had is said in the picture box and on the line, with the host and
// port it was asked of, after whatever the line said of the page; a good one takes both away.
TEST_F(StatusLine, FailedCaptchaIsSaid) {
    query(u"16010100001"_qs);
    captchaFails_ = true;
    const CaughtMessageBox caught =
        CatchMessageBox([this] { QTest::mouseClick(window_->pictureBox(), Qt::LeftButton); });
    EXPECT_FALSE(caught.seen);
    EXPECT_TRUE(window_->pictureBox()->showsNotice());
    EXPECT_EQ(status(), u"以下是准考证号 16010100001 的查询结果；验证码加载失败（127.0.0.1:"_qs +
                            QString::number(server_.port()) + u"）"_qs);
    captchaFails_ = false;
    QTest::mouseClick(window_->pictureBox(), Qt::LeftButton);
    EXPECT_FALSE(window_->pictureBox()->showsNotice());
    EXPECT_EQ(status(), u"以下是准考证号 16010100001 的查询结果"_qs);
}

// --- the query form's keys, and the notes on the status line --------------------------------

// Keys with the text the window system gives them: X11 gives Return and the keypad's Enter "\r".
class QueryFormKeys : public CaptchaSite {
protected:
    QString status() const { return window_->statusLine()->text(); }
    QLineEdit* edit(const char16_t* name) const {
        return Find<QLineEdit>(*window_, QString::fromUtf16(name));
    }
    QPushButton* button() const { return Find<QPushButton>(*window_, u"按钮1"_qs); }
    void clearNote() { window_->statusLine()->showNote(Text()); }
    std::string queryBody() {
        const std::lock_guard<std::mutex> lock(queryBodyLock_);
        return queryBody_;
    }

    static constexpr const char16_t* kBoxes[] = {u"编辑框1", u"编辑框2", u"编辑框3"};
};

const QString kHowToQuery = u"按“查询”按钮或 Ctrl+Enter 提交"_qs;
const QString kWrongCheckCharacter = u"身份证号的校验位不对，请核对"_qs;

// Enter never queries, the keypad's neither, in any box: the line says what does.
TEST_F(QueryFormKeys, EnterSendsNothingAndSaysWhatQueries) {
    for (const char16_t* name : kBoxes) {
        const std::string which = QString::fromUtf16(name).toStdString();
        QLineEdit* box = edit(name);
        box->setFocus();
        box->setText(u"12"_qs);
        clearNote();
        PressKey(box, Qt::Key_Return, Qt::NoModifier, u"\r"_qs);
        EXPECT_EQ(status(), kHowToQuery) << which;
        clearNote();
        PressKey(box, Qt::Key_Enter, Qt::KeypadModifier, u"\r"_qs);
        EXPECT_EQ(status(), kHowToQuery) << which;
        EXPECT_TRUE(box->hasFocus()) << which;
        EXPECT_EQ(box->text(), u"12"_qs) << which;
    }
    EXPECT_EQ(queries_, 0);
}

// Ctrl+Enter, and Ctrl with the keypad's Enter, from each box and from the button: the query a
// click on 查询 sends, once for a key held down. The note Enter left goes when it starts.
TEST_F(QueryFormKeys, CtrlEnterQueriesAsTheButtonDoes) {
    QSignalSpy clicks(button(), &QPushButton::clicked);
    edit(u"编辑框1")->setText(u"16010100001"_qs);
    int sent = 0;
    for (const char16_t* name : {u"编辑框1", u"编辑框2", u"编辑框3", u"按钮1"}) {
        const std::string which = QString::fromUtf16(name).toStdString();
        QWidget* from = Find(*window_, QString::fromUtf16(name));
        from->setFocus();
        PressKey(from, Qt::Key_Return, Qt::NoModifier, u"\r"_qs);
        PressKey(from, Qt::Key_Return, Qt::ControlModifier, u"\r"_qs);
        EXPECT_EQ(queries_, ++sent) << which;
        EXPECT_EQ(status(), u"以下是准考证号 16010100001 的查询结果"_qs) << which;
        // held down, its repeats send nothing
        PressKey(from, Qt::Key_Return, Qt::ControlModifier, u"\r"_qs, /*autoRepeat=*/true);
        EXPECT_EQ(queries_, sent) << which;
        PressKey(from, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, u"\r"_qs);
        EXPECT_EQ(queries_, ++sent) << which;
    }
    EXPECT_EQ(clicks.count(), sent);
    EXPECT_EQ(queryBody(), "hkzh=16010100001&sfzh=&yz=&B1=%CC%E1%BD%BB");
}

// X11 gives a key held down as a release and a press with one time stamp for each repeat, and Qt
// does not mark every such press as a repeat: Ctrl+Enter and F5 still act once for a key held.
TEST_F(QueryFormKeys, HeldKeysActOnceWhateverQtMarks) {
    QLineEdit* ticket = edit(u"编辑框1");
    ticket->setFocus();
    const auto send = [ticket](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                               const QString& text, quint64 at) {
        QKeyEvent event(type, key, modifiers, text);
        event.setTimestamp(at);
        QApplication::sendEvent(ticket, &event);
    };
    const auto held = [&](int key, Qt::KeyboardModifiers modifiers, const QString& text,
                          quint64 from) {
        send(QEvent::KeyPress, key, modifiers, text, from);
        for (quint64 at = from + 500; at < from + 700; at += 40) {
            send(QEvent::KeyRelease, key, modifiers, text, at);
            send(QEvent::KeyPress, key, modifiers, text, at);
        }
        send(QEvent::KeyRelease, key, modifiers, text, from + 800);
    };
    held(Qt::Key_Return, Qt::ControlModifier, u"\r"_qs, 1000);
    EXPECT_EQ(queries_, 1);
    held(Qt::Key_Return, Qt::ControlModifier, u"\r"_qs, 2000);  // pressed anew
    EXPECT_EQ(queries_, 2);
    const int captchasBefore = captchas_;
    held(Qt::Key_F5, Qt::NoModifier, QString(), 3000);
    EXPECT_EQ(captchas_, captchasBefore + 1);
}

// Digits meant for the captcha box but typed while 查询 has the focus go nowhere, and the line
// says how a query is sent; so do other characters. Shortcuts and editing keys say nothing, and
// Space still clicks the button.
TEST_F(QueryFormKeys, CharactersTypedOnTheButtonSayWhatQueries) {
    button()->setFocus();
    QTest::keyClicks(button(), u"4711"_qs);
    EXPECT_EQ(status(), kHowToQuery);
    clearNote();
    PressKey(button(), Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, u"@"_qs);
    EXPECT_EQ(status(), kHowToQuery);
    for (const char16_t* name : kBoxes) {
        EXPECT_EQ(edit(name)->text(), QString()) << QString::fromUtf16(name).toStdString();
    }
    EXPECT_TRUE(button()->hasFocus());
    EXPECT_EQ(queries_, 0);

    clearNote();
    PressKey(button(), Qt::Key_C, Qt::ControlModifier, u"\x03"_qs);
    PressKey(button(), Qt::Key_Backspace, Qt::NoModifier, u"\b"_qs);
    PressKey(button(), Qt::Key_Delete, Qt::NoModifier, u"\x7f"_qs);
    PressKey(button(), Qt::Key_Shift, Qt::ShiftModifier, QString());
    EXPECT_EQ(status(), QString());
    PressKey(button(), Qt::Key_Space, Qt::NoModifier, u" "_qs);
    EXPECT_EQ(queries_, 1);
}

// A wrong check character is said while the number is typed; the query still sends the number
// as it stands, and the note goes when the query starts.
TEST_F(QueryFormKeys, WrongCheckCharacterIsSaidYetSent) {
    QLineEdit* identity = edit(u"编辑框2");
    identity->setFocus();
    QTest::keyClicks(identity, u"440304199001011234"_qs);
    EXPECT_EQ(status(), kWrongCheckCharacter);
    QTest::mouseClick(button(), Qt::LeftButton);
    EXPECT_EQ(queries_, 1);
    EXPECT_EQ(queryBody(), "hkzh=&sfzh=440304199001011234&yz=&B1=%CC%E1%BD%BB");
    EXPECT_EQ(window_->statusLine()->note(), Text());
}

// What the identity box holds once typed (or pasted), and whether the line says its check
// character is wrong.
struct CheckNoteRow {
    const char* name;
    const char16_t* number;
    bool pasted;  // from the clipboard, not typed
    bool said;

    friend void PrintTo(const CheckNoteRow& row, std::ostream* os) { *os << row.name; }
};

class IdentityCheckNote : public WindowKeys, public testing::WithParamInterface<CheckNoteRow> {};

TEST_P(IdentityCheckNote, SaidOnlyForAWrongCheckCharacter) {
    const CheckNoteRow& row = GetParam();
    QLineEdit* identity = edit(u"编辑框2"_qs);
    identity->setFocus();
    if (row.pasted) {
        QApplication::clipboard()->setText(QString::fromUtf16(row.number));
        PressKey(identity, Qt::Key_V, Qt::ControlModifier, u"\x16"_qs);
    } else {
        QTest::keyClicks(identity, QString::fromUtf16(row.number));
    }
    EXPECT_EQ(window_.statusLine()->text(), row.said ? kWrongCheckCharacter : QString());
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, IdentityCheckNote,
    testing::Values(
        CheckNoteRow{"Right", u"440304199001011233", false, false},
        CheckNoteRow{"RightEndingInX", u"11010519491231002X", false, false},
        CheckNoteRow{"RightEndingInSmallX", u"11010519491231002x", false, false},
        CheckNoteRow{"WrongDigit", u"440304199001011234", false, true},
        CheckNoteRow{"XWhereADigitBelongs", u"44030419900101123X", false, true},
        CheckNoteRow{"DigitWhereXBelongs", u"110105194912310021", false, true},
        CheckNoteRow{"TheDemoSitesFirstCandidate", u"110101200001010010", false, false},
        CheckNoteRow{"Seventeen", u"44030419900101123", false, false},
        CheckNoteRow{"Nineteen", u"4403041990010112334", false, false},
        CheckNoteRow{"MinusInside", u"440304-99001011234", false, false},
        // judged as the query sends it: full-width digits folded, blanks gone
        CheckNoteRow{"PastedFullWidthWrong", u"４４０３０４ 1990 0101 1234", true, true},
        CheckNoteRow{"PastedFullWidthRight", u"４４０３０４ 1990 0101 1233", true, false},
        CheckNoteRow{"PastedLetterInside", u"4403041990A1011234", true, false}),
    [](const auto& test) { return std::string(test.param.name); });

// The note goes as soon as the number is put right or is no longer 18 characters long, and the
// check never takes away a note that is not its own.
TEST_F(WindowKeys, CheckCharacterNoteGoesWhenTheNumberIsPutRight) {
    QLineEdit* identity = edit(u"编辑框2"_qs);
    const auto said = [this] { return window_.statusLine()->text() == kWrongCheckCharacter; };
    identity->setFocus();
    QTest::keyClicks(identity, u"440304199001011234"_qs);
    EXPECT_TRUE(said());
    QTest::keyClick(identity, Qt::Key_Backspace);
    EXPECT_FALSE(said());
    QTest::keyClicks(identity, u"5"_qs);
    EXPECT_TRUE(said());
    identity->setSelection(17, 1);
    QTest::keyClicks(identity, u"3"_qs);
    EXPECT_FALSE(said());
    EXPECT_EQ(identity->text(), u"440304199001011233"_qs);
    QTest::keyClicks(identity, u"4"_qs);  // nineteen
    EXPECT_FALSE(said());

    // Enter's note stays while the number changes
    identity->setText(u"44030419900101123"_qs);
    PressKey(identity, Qt::Key_Return, Qt::NoModifier, u"\r"_qs);
    QTest::keyClick(identity, Qt::Key_Backspace);
    EXPECT_EQ(window_.statusLine()->text(), kHowToQuery);
}

// At start-up, against a site where nothing listens: the notice, and no message box.
TEST(CaptchaNotice, WhenTheFirstCaptchaCannotBeHad) {
    MainWindow window(kNowhere);
    const CaughtMessageBox caught = CatchMessageBox([&window] { window.raiseCreated(); });
    EXPECT_FALSE(caught.seen);
    EXPECT_FALSE(window.pictureBox()->hasPicture());
    EXPECT_TRUE(window.pictureBox()->showsNotice());
    EXPECT_EQ(window.statusLine()->text(),
              u"验证码加载失败（"_qs + QString::fromStdString(RefusingHost().str()) + u"）"_qs);
}

// --- the window-system operations -------------------------------------------------------------

TEST(WindowOperations, ControlTextCrossesAsCodePage936) {
    MainWindow window(kNowhere);
    const Text written = GbkText(" 中文-1 ");
    window.WriteControlText(Control::kCaptchaEdit, written);
    EXPECT_EQ(Find<QLineEdit>(window, u"编辑框3"_qs)->text(), u" 中文-1 "_qs);
    EXPECT_EQ(window.ReadControlText(Control::kCaptchaEdit), written);  // nothing trimmed
    window.WriteControlText(Control::kCaptchaEdit, "");
    EXPECT_EQ(Find<QLineEdit>(window, u"编辑框3"_qs)->text(), QString());
    EXPECT_EQ(window.ReadControlText(Control::kTicketCaption), GbkText("准考证号："));
}

struct MessageBoxRow {
    const char* name;
    int32_t style;
    QMessageBox::Icon icon;

    friend void PrintTo(const MessageBoxRow& row, std::ostream* os) { *os << row.name; }
};

class MessageBoxStyles : public testing::TestWithParam<MessageBoxRow> {};

TEST_P(MessageBoxStyles, ModalOwnerlessWithOneOkButton) {
    MainWindow window(kNowhere);
    window.show();
    const CaughtMessageBox caught = CatchMessageBox([&window] {
        window.ShowMessageBox(GbkText("第一行\r\n第二行"), GetParam().style, "ERROR");
    });
    ASSERT_TRUE(caught.seen);
    EXPECT_EQ(caught.title, u"ERROR"_qs);
    EXPECT_EQ(caught.text, u"第一行\n第二行"_qs);
    EXPECT_EQ(caught.icon, GetParam().icon);
    EXPECT_EQ(caught.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(caught.modality, Qt::ApplicationModal);
    EXPECT_FALSE(caught.hasOwner);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, MessageBoxStyles,
    testing::Values(MessageBoxRow{"Warning48", 48, QMessageBox::Warning},
                    MessageBoxRow{"WarningWithOtherBits", 0x31, QMessageBox::Warning},
                    MessageBoxRow{"Stop", 0x10, QMessageBox::Critical},
                    MessageBoxRow{"Question", 0x20, QMessageBox::Question},
                    MessageBoxRow{"Information", 0x40, QMessageBox::Information},
                    MessageBoxRow{"None", 0, QMessageBox::NoIcon}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(WindowOperations, MessageTextIsNeverMarkup) {
    MainWindow window(kNowhere);
    const CaughtMessageBox caught =
        CatchMessageBox([&window] { window.ShowMessageBox("<b>x</b>", 48, "T"); });
    ASSERT_TRUE(caught.seen);
    EXPECT_EQ(caught.text, u"<b>x</b>"_qs);
}

// --- the picture box --------------------------------------------------------------------------

QColor PixelOf(QWidget* widget, QPoint at) {
    return widget->grab().toImage().pixelColor(at);
}

class PictureBoxTest : public testing::Test {
protected:
    PictureBox* box() { return window_.pictureBox(); }
    MainWindow window_{kNowhere};
};

TEST_F(PictureBoxTest, GifStretchedToTheClientArea) {
    // left half red, right half blue, much smaller than the box
    const Bytes gif = testing_images::MakeImage("GIF", 10, 4);
    window_.SetPictureBytes(Control::kCaptchaPicture, gif);
    ASSERT_TRUE(box()->hasPicture());
    EXPECT_EQ(box()->pictureBytes(), QByteArray(gif.data(), gif.size()));
    const QRect inside = box()->contentsRect();
    EXPECT_GT(box()->frameWidth(), 0);  // sunken edge
    EXPECT_EQ(PixelOf(box(), inside.topLeft() + QPoint(1, 1)), QColor(Qt::red));
    EXPECT_EQ(PixelOf(box(), inside.bottomLeft() + QPoint(1, -1)), QColor(Qt::red));
    EXPECT_EQ(PixelOf(box(), inside.topRight() + QPoint(-1, 1)), QColor(Qt::blue));
    EXPECT_EQ(PixelOf(box(), inside.bottomRight() + QPoint(-1, -1)), QColor(Qt::blue));
}

TEST_F(PictureBoxTest, PngDecodesToo) {
    window_.SetPictureBytes(Control::kCaptchaPicture, testing_images::MakeImage("PNG", 30, 10));
    EXPECT_TRUE(box()->hasPicture());
}

struct BlankRow {
    const char* name;
    Bytes bytes;

    friend void PrintTo(const BlankRow& row, std::ostream* os) { *os << row.name; }
};

class PictureBoxBlank : public PictureBoxTest, public testing::WithParamInterface<BlankRow> {};

// Pixels of the box's picture nearer the text colour (black) than its face.
int TextPixels(PictureBox* box) {
    const QImage shot = box->grab(box->contentsRect()).toImage();
    int n = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) n += shot.pixelColor(x, y).lightness() < 110;
    }
    return n;
}

// No picture: the previous one is gone, and the box says that the captcha could not be had,
// drawn in the text colour on its background.
TEST_P(PictureBoxBlank, AfterAGoodPictureShowsTheNotice) {
    ASSERT_EQ(TextPixels(box()), 0);  // never given a picture: blank
    window_.SetPictureBytes(Control::kCaptchaPicture, testing_images::MakeImage("GIF", 10, 4));
    ASSERT_TRUE(box()->hasPicture());
    EXPECT_FALSE(box()->showsNotice());
    window_.SetPictureBytes(Control::kCaptchaPicture, GetParam().bytes);
    EXPECT_FALSE(box()->hasPicture());
    EXPECT_TRUE(box()->showsNotice());
    EXPECT_EQ(box()->pictureBytes().size(), GetParam().bytes.size());  // its own copy, kept
    const QColor face = window_.palette().color(QPalette::Window);
    EXPECT_EQ(PixelOf(box(), box()->contentsRect().topLeft() + QPoint(1, 1)), face);
    EXPECT_GT(TextPixels(box()), 30);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureBoxBlank,
    testing::Values(BlankRow{"Empty", Bytes()},
                    BlankRow{"NotAnImage", Bytes(std::string("<html>error</html>"))},
                    BlankRow{"GifHeaderOnly", Bytes(std::string("GIF89a"))},
                    BlankRow{"GifDeclaringHugeSize", testing_images::MakeGifBomb(60000, 60000)},
                    BlankRow{"PngDeclaringHugeSize", testing_images::MakePngBomb(60000, 60000)}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(PictureBoxTest, AnimatedGifPlays) {
    window_.SetPictureBytes(Control::kCaptchaPicture,
                            testing_images::MakeAnimatedGif({0xFF0000, 0x00FF00, 0x0000FF}, 8, 8));
    ASSERT_TRUE(box()->hasPicture());
    ASSERT_NE(box()->movie(), nullptr);
    EXPECT_EQ(box()->movie()->state(), QMovie::Running);
    const int first = box()->movie()->currentFrameNumber();
    EXPECT_TRUE(QTest::qWaitFor(
        [this, first] { return box()->movie()->currentFrameNumber() != first; }, 3000));
}

TEST(PictureBoxMouse, LeftReleaseOverThePictureReloadsTheCaptcha) {
    HttpServer server;
    std::atomic<int> requests{0};
    server.http().Get("/yzm.asp", [&](const httplib::Request&, httplib::Response& response) {
        ++requests;
        response.set_content(testing_images::MakeImage("PNG", 20, 10).str(), "image/png");
    });
    ASSERT_TRUE(server.start());
    MainWindow window(SiteOf(server));
    window.show();
    PictureBox* box = window.pictureBox();

    QTest::mouseClick(box, Qt::RightButton);
    EXPECT_EQ(requests.load(), 0);
    // pressed on the picture, released elsewhere
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(300, 5));
    EXPECT_EQ(requests.load(), 0);
    QTest::mouseClick(box, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
    EXPECT_EQ(requests.load(), 1);
    EXPECT_TRUE(box->hasPicture());
}

// --- the hypertext box ------------------------------------------------------------------------

TEST(HypertextStyleSheet, SeventeenRulesEachOnALineEndingInCrLf) {
    const std::string css = kHypertextStyleSheet.str();
    std::vector<std::string> selectors;
    size_t begin = 0;
    while (begin < css.size()) {
        const size_t end = css.find("\r\n", begin);
        ASSERT_NE(end, std::string::npos) << "last line without CR LF";
        const std::string line = css.substr(begin, end - begin);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(std::count(line.begin(), line.end(), '{'), 1) << line;
        selectors.push_back(line.substr(0, line.find(' ')));
        begin = end + 2;
    }
    EXPECT_EQ(selectors, (std::vector<std::string>{"body", "p", "h1", "h2", "h3", "h4", "h5", "h6",
                                                   "pre", "code", "a:link", "a:hover", "sub", "sup",
                                                   "big", "small", ".comment"}));
    EXPECT_NE(css.find("font-family: \"\xCB\xCE\xCC\xE5\", Verdana"), std::string::npos);  // 宋体
}

class HypertextTest : public testing::Test {
protected:
    void show(const std::string& html) {
        window_.SetHypertextBytes(Control::kResultBox, Bytes(html));
    }
    HypertextBox* box() { return window_.hypertextBox(); }
    QTextDocument* document() { return box()->document(); }
    // The character format at the first occurrence of the text.
    QTextCharFormat formatAt(const QString& text) {
        QTextCursor cursor = document()->find(text);
        return cursor.charFormat();
    }

    MainWindow window_{kNowhere};
};

struct StyleRow {
    const char* name;
    const char* html;
    const char16_t* text;
    QColor colour;
    bool bold;

    friend void PrintTo(const StyleRow& row, std::ostream* os) { *os << row.name; }
};

class HypertextStyles : public HypertextTest, public testing::WithParamInterface<StyleRow> {};

TEST_P(HypertextStyles, StyleSheetApplies) {
    show(GetParam().html);
    const QTextCharFormat format = formatAt(QString::fromUtf16(GetParam().text));
    EXPECT_EQ(format.foreground().color(), GetParam().colour);
    EXPECT_EQ(format.fontWeight() >= QFont::Bold, GetParam().bold);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, HypertextStyles,
    testing::Values(StyleRow{"H2", "<h2>heading</h2>", u"heading", QColor("#ff9900"), true},
                    StyleRow{"H1", "<h1>heading</h1>", u"heading", QColor(Qt::black), true},
                    StyleRow{"H6", "<h6>small</h6>", u"small", QColor("#626262"), false},
                    StyleRow{"Code", "<p><code>x=1</code></p>", u"x=1", QColor("#990000"), false},
                    StyleRow{"Comment", "<p class=\"comment\">note</p>", u"note", QColor("green"),
                             false},
                    StyleRow{"Paragraph", "<p>text</p>", u"text", QColor(Qt::black), false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(HypertextTest, CodePage936UpToTheFirstZeroByte) {
    const std::string page = Gbk("<p>成绩</p>") + std::string("\0<p>after</p>", 13);
    show(page);
    EXPECT_EQ(document()->toPlainText(), u"成绩"_qs);
    EXPECT_EQ(box()->hypertextBytes().size(), static_cast<qsizetype>(page.size()));
    EXPECT_EQ(document()->defaultStyleSheet(), ToQString(kHypertextStyleSheet));
}

// A large page is made safe off the window's thread: the window's own events (here a timer)
// are dispatched while the sanitizer works, and a page shown by a handler inside the call gives
// way to the call's own page.
TEST_F(HypertextTest, LargePageIsSanitizedWhileTheWindowAnswers) {
    std::string page;
    while (page.size() < (size_t{8} << 20)) page += "<p><b>x</b> y</p>";
    page += "<p>end of the large page</p>";
    bool firedInside = false;
    bool inside = true;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        firedInside = inside;
        if (inside) show("<p>shown from inside</p>");
    });
    timer.start(0);
    show(page);
    inside = false;
    EXPECT_TRUE(firedInside);
    EXPECT_TRUE(document()->toPlainText().startsWith(u"x y"_qs));
    EXPECT_FALSE(document()->toPlainText().contains(u"shown from inside"_qs));
    EXPECT_EQ(box()->hypertextBytes().size(), static_cast<qsizetype>(page.size()));
}

TEST_F(HypertextTest, EmptyBytesLeaveTheBoxBlank) {
    show("<p>old page</p>");
    show("");
    EXPECT_TRUE(document()->toPlainText().isEmpty());
}

TEST_F(HypertextTest, NoBorderNoScrollBarsDialogFace) {
    std::string longPage;
    for (int i = 0; i < 200; ++i) longPage += "<p>line</p>";
    window_.show();
    show(longPage);
    EXPECT_EQ(box()->frameWidth(), 0);
    EXPECT_FALSE(box()->verticalScrollBar()->isVisible());
    EXPECT_FALSE(box()->horizontalScrollBar()->isVisible());
    EXPECT_EQ(box()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(box()->viewport()->palette().color(QPalette::Base),
              window_.palette().color(QPalette::Window));
}

// The rows 0 to 167 of the document lie above the client area or behind the band.
TEST_F(HypertextTest, HeadingRowsAreNeverShown) {
    std::string page;
    for (int i = 0; i < 3; ++i) {
        page += "<p style=\"margin: 0; background-color: #ff0000\">heading</p>";
    }
    for (int i = 0; i < 40; ++i) {
        page += "<p style=\"margin: 0; background-color: #0000ff\">body</p>";
    }
    window_.show();
    show(page);
    // precondition: the red rows lie within the first 168 rows of the document
    const QTextBlock third = document()->findBlockByNumber(2);
    ASSERT_LE(document()->documentLayout()->blockBoundingRect(third).bottom(), 168);

    const QImage shot = window_.grab().toImage();
    int red = 0, blue = 0, blueAboveBand = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c == QColor(Qt::red)) ++red;
            if (c == QColor(Qt::blue)) {
                ++blue;
                if (y < 96) ++blueAboveBand;
            }
        }
    }
    EXPECT_EQ(red, 0);
    EXPECT_GT(blue, 0);
    EXPECT_EQ(blueAboveBand, 0);
}

// A table's height is the least it takes: a heading that fits keeps the height the page gives
// it (which the hidden rows above rely on), and content taller than it stretches its table, so
// that all of it lies within the document the box shows.
struct TableHeightRow {
    const char* name;
    int headingLines;  // lines in a table of height 160 at the top
    int bodyLines;     // lines in a table of height 40 below it
    bool headingKept, bodyKept;
    bool shownFirst;  // the window is shown before the page (else after it)

    friend void PrintTo(const TableHeightRow& row, std::ostream* os) { *os << row.name; }
};

class TableHeights : public HypertextTest, public testing::WithParamInterface<TableHeightRow> {};

TEST_P(TableHeights, ContentNeverRunsOutOfItsTable) {
    const auto lines = [](const char* word, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += std::string(word) + "<br>";
        return text;
    };
    if (GetParam().shownFirst) window_.show();
    show("<table height=\"160\"><tr><td>" + lines("heading", GetParam().headingLines) +
         "</td><td>x</td></tr></table><table height=\"40\"><tr><td>" +
         lines("body", GetParam().bodyLines) + "</td></tr></table><p>after</p>");
    if (!GetParam().shownFirst) window_.show();
    const QAbstractTextDocumentLayout* layout = document()->documentLayout();
    const qreal documentHeight = layout->documentSize().height();
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        if (b.length() <= 1) continue;
        EXPECT_LE(layout->blockBoundingRect(b).bottom(), documentHeight) << b.blockNumber();
    }
    const QList<QTextFrame*> tables = document()->rootFrame()->childFrames();
    ASSERT_EQ(tables.size(), 2);
    const QRectF heading = layout->frameBoundingRect(tables[0]);
    const QRectF body = layout->frameBoundingRect(tables[1]);
    EXPECT_EQ(heading.height() == 160, GetParam().headingKept) << heading.height();
    EXPECT_EQ(body.height() == 40, GetParam().bodyKept) << body.height();
    EXPECT_GE(body.top(), heading.bottom());
    EXPECT_GE(layout->blockBoundingRect(document()->findBlock(document()->find("after").position()))
                  .top(),
              body.bottom());
}

INSTANTIATE_TEST_SUITE_P(Pages, TableHeights,
                         testing::Values(TableHeightRow{"BothFit", 2, 1, true, true, true},
                                         TableHeightRow{"HeadingTaller", 40, 1, false, true, true},
                                         TableHeightRow{"BodyTaller", 2, 40, true, false, true},
                                         TableHeightRow{"BothTaller", 300, 300, false, false, true},
                                         TableHeightRow{"FitBeforeShown", 2, 1, true, true, false},
                                         TableHeightRow{"TallerBeforeShown", 40, 40, false, false,
                                                        false}),
                         [](const auto& test) { return std::string(test.param.name); });

// --- the hypertext box loads nothing a page names ---------------------------------------------

class HypertextIsolation : public HypertextTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QImage big(400, 300, QImage::Format_RGB32);
        big.fill(Qt::red);
        ASSERT_TRUE(big.save(dir_.filePath("big.png")));
        QFile css(dir_.filePath("red.css"));
        ASSERT_TRUE(css.open(QIODevice::WriteOnly));
        css.write("span { color: #ff0000; background-color: #ff0000 }");
        css.close();
        previous_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());  // for relative names
    }
    void TearDown() override { QDir::setCurrent(previous_); }

    std::string path(const char* name) { return dir_.filePath(name).toStdString(); }

    QTemporaryDir dir_;
    QString previous_;
};

// The sanitizer drops an image's source; given to the document the box shows as it stands, the
// page's source reaches the box's loadResource, which alone keeps the picture unread.
TEST_F(HypertextIsolation, ImagesAreNeverRead) {
    for (const std::string& source :
         {path("big.png"), "file://" + path("big.png"), std::string("big.png"),
          std::string("./big.png"), std::string("http://127.0.0.1:1/big.png")}) {
        const std::string html = "<p>before</p><img src=\"" + source + "\"><p>after</p>";
        for (const bool sanitized : {true, false}) {
            if (sanitized) {
                show(html);
            } else {
                document()->setHtml(QString::fromStdString(html));
            }
            // a 300-pixel picture would push the page far down
            EXPECT_LT(document()->size().height(), 120) << source << " sanitized " << sanitized;
            const QVariant cached = document()->resource(QTextDocument::ImageResource,
                                                         QUrl(QString::fromStdString(source)));
            EXPECT_EQ(cached.value<QImage>().size(), QSize(1, 1))
                << source << " sanitized " << sanitized;
        }
    }
}

struct ResourceRow {
    const char* name;
    const char* html;  // FILE stands for the file URL of the red picture
    friend void PrintTo(const ResourceRow& row, std::ostream* os) { *os << row.name; }
};

class HypertextResources : public HypertextIsolation,
                           public testing::WithParamInterface<ResourceRow> {};

// Each of these pages would paint red somewhere, or colour its text red, if the box read what
// it names. The sanitizer drops every one of those names, so each page is also given to the
// document the box shows as it stands: there the names reach the box's loadResource, which alone
// keeps the files unread.
TEST_P(HypertextResources, AreNeverRead) {
    std::string html = GetParam().html;
    const std::string file = "file://" + path("big.png");
    const std::string css = "file://" + path("red.css");
    for (size_t at; (at = html.find("FILE")) != std::string::npos;) html.replace(at, 4, file);
    for (size_t at; (at = html.find("CSS")) != std::string::npos;) html.replace(at, 3, css);
    window_.show();
    for (const bool sanitized : {true, false}) {
        if (sanitized) {
            show(html);
        } else {
            document()->setHtml(QString::fromStdString(html));
        }
        ASSERT_FALSE(document()->find(u"cell"_qs).isNull());  // the page is there
        EXPECT_NE(formatAt(u"cell"_qs).foreground().color(), QColor(Qt::red))
            << "sanitized " << sanitized;
        const QImage shot = box()->viewport()->grab().toImage();
        int red = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) red += shot.pixelColor(x, y) == QColor(Qt::red);
        }
        EXPECT_EQ(red, 0) << "sanitized " << sanitized;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, HypertextResources,
    testing::Values(
        ResourceRow{"TableBackground",
                    "<table background=\"FILE\" width=\"300\" height=\"200\"><tr><td>cell</td>"
                    "</tr></table>"},
        ResourceRow{"CellBackground",
                    "<table width=\"300\" height=\"200\"><tr><td background=\"FILE\">cell</td>"
                    "</tr></table>"},
        ResourceRow{"BodyBackground", "<body background=\"FILE\"><p>cell</p></body>"},
        ResourceRow{"RelativeBodyBackground", "<body background=\"big.png\"><p>cell</p></body>"},
        ResourceRow{"CssBackgroundImage", "<p style=\"background-image: url(FILE)\">cell</p>"},
        ResourceRow{"LinkedStyleSheet",
                    "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"red.css\">"
                    "</head><body><p><span>cell</span></p></body></html>"},
        ResourceRow{"LinkedStyleSheetByFileUrl",
                    "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"CSS\">"
                    "</head><body><p><span>cell</span></p></body></html>"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(HypertextIsolation, FollowingALinkChangesNothing) {
    show("<p><a href=\"file://" + path("red.css") +
         "\">local</a></p>"
         "<p><a href=\"big.png\">relative</a></p>"
         "<p><a href=\"http://127.0.0.1:1/\">web</a></p>");
    window_.show();
    const QString before = document()->toHtml();
    QSignalSpy clicked(box(), &QTextBrowser::anchorClicked);
    for (const QString& text : {u"local"_qs, u"relative"_qs, u"web"_qs}) {
        QTextCursor cursor = document()->find(text);
        ASSERT_FALSE(cursor.isNull());
        const QPoint at = box()->cursorRect(cursor).center() - QPoint(4, 0);
        QTest::mouseClick(box()->viewport(), Qt::LeftButton, {}, at);
    }
    // The clicks did land on the links; the file: address was dropped before the box saw it, so
    // its words are no link at all.
    EXPECT_EQ(clicked.count(), 2);
    QTextCursor local = document()->find(u"local"_qs);
    EXPECT_TRUE(local.charFormat().anchorHref().isEmpty());
    EXPECT_EQ(document()->toHtml(), before);
    EXPECT_TRUE(box()->source().isEmpty());
}

}  // namespace
}  // namespace quorlith::apptest

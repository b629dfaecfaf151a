// The window on the screen it opens on: as large as the desktop's font asks, as far as the
// screen's free area has room for, and placed within it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <cmath>
#include <ostream>
#include <string>

#include "support/AppTestSupport.h"
#include "window/MainWindow.h"
#include "window/WindowFixtures.h"
#include "window/WindowLook.h"

namespace quorlith::apptest {
namespace {

const SiteUrls kNowhere = SiteUrlsForHost(RefusingHost());
const QSize kOuterAtOne(630, 478);

struct FitRow {
    const char* name;
    double wanted;     // the scale the desktop's font asks for
    QSize available;   // the screen's free area
    double scale;      // the scale the window is built at
    QSize outer;       // its outer size
    bool fits = true;  // whether that lies within the free area

    friend void PrintTo(const FitRow& row, std::ostream* os) { *os << row.name; }
};

class WindowFitting : public testing::TestWithParam<FitRow> {};

TEST_P(WindowFitting, ScaleAndOuterSize) {
    const FitRow& row = GetParam();
    const WindowFit fit = FitWindow(row.wanted, kOuterAtOne, row.available);
    EXPECT_NEAR(fit.scale, row.scale, 1e-9);
    EXPECT_EQ(fit.outer, row.outer);
    EXPECT_EQ(
        fit.outer.width() <= row.available.width() && fit.outer.height() <= row.available.height(),
        row.fits);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowFitting,
    testing::Values(
        // 9 pt: the definition's size to the pixel, and so on any screen that holds it.
        FitRow{"NinePointsOn1280x900", 1.0, {1280, 900}, 1.0, {630, 478}},
        FitRow{"NinePointsOnAScreenJustItsSize", 1.0, {630, 478}, 1.0, {630, 478}},
        // Where the screen has room, the font's scale as it is.
        FitRow{"TwelvePointsOn1920x1200", 12.0 / 9, {1920, 1200}, 12.0 / 9, {840, 637}},
        // Where it has not, as high as the free area, and no higher.
        FitRow{"TwentyPointsOn1280x900", 20.0 / 9, {1280, 900}, 900.0 / 478, {1186, 900}},
        FitRow{
            "TwentyPointsOn1280x900UnderAPanel", 20.0 / 9, {1280, 872}, 872.0 / 478, {1149, 872}},
        FitRow{"SixteenPointsOn1366x768", 16.0 / 9, {1366, 768}, 768.0 / 478, {1012, 768}},
        FitRow{"EighteenPointsOn1366x768", 2.0, {1366, 768}, 768.0 / 478, {1012, 768}},
        // As wide as a narrow screen, and no wider.
        FitRow{"TwentyPointsOnAPortraitScreen", 20.0 / 9, {900, 1440}, 900.0 / 630, {900, 683}},
        // Device pixels at twice the size: 1366 x 768 is 683 x 384 of the window's pixels,
        // smaller than the window at 9 pt, which shrinks to fit.
        FitRow{"NinePointsAtDeviceScale2On1366x768", 1.0, {683, 384}, 384.0 / 478, {506, 384}},
        FitRow{"NinePointsOnAScreenSmallerThanTheWindow", 1.0, {600, 400}, 400.0 / 478, {527, 400}},
        // Half the definition's size is the least: a screen smaller still cannot hold it.
        FitRow{"NinePointsOnATinyScreen", 1.0, {200, 150}, 0.5, {315, 239}, false},
        // No screen known: the font's scale.
        FitRow{"NoScreen", 16.0 / 9, {}, 16.0 / 9, {1120, 850}, false}),
    [](const auto& test) { return std::string(test.param.name); });

struct PlaceRow {
    const char* name;
    QRect screen;
    QRect available;
    QSize outer;
    QPoint place;

    friend void PrintTo(const PlaceRow& row, std::ostream* os) { *os << row.name; }
};

class WindowPlacing : public testing::TestWithParam<PlaceRow> {};

TEST_P(WindowPlacing, CentredWithinTheFreeArea) {
    const PlaceRow& row = GetParam();
    EXPECT_EQ(WindowPlace(row.screen, row.available, row.outer), row.place);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowPlacing,
    testing::Values(
        // Centred on the whole screen, rounded toward zero, where that lies in the free area.
        PlaceRow{"Centred", {0, 0, 1280, 900}, {0, 0, 1280, 900}, {630, 478}, {325, 211}},
        PlaceRow{
            "CentredBesideAPanel", {0, 0, 1281, 901}, {0, 32, 1281, 869}, {630, 478}, {325, 211}},
        PlaceRow{
            "SecondScreen", {1280, 0, 1366, 768}, {1280, 0, 1366, 768}, {1012, 768}, {1457, 0}},
        // Moved down off a panel at the top it would reach under.
        PlaceRow{"BelowATopPanel", {0, 0, 1280, 900}, {0, 28, 1280, 872}, {1149, 872}, {65, 28}},
        // Larger than the free area: its top-left corner, the title bar within reach.
        PlaceRow{"LargerThanTheScreen", {0, 0, 600, 400}, {0, 0, 600, 400}, {630, 478}, {0, 0}},
        PlaceRow{
            "LargerThanTheFreeArea", {0, 0, 600, 400}, {40, 24, 560, 376}, {630, 478}, {40, 24}}),
    [](const auto& test) { return std::string(test.param.name); });

// A caption wholly inside its box, wrapped at its width.
::testing::AssertionResult Whole(const QLabel* label) {
    const QRect needed = QFontMetrics(label->font())
                             .boundingRect(QRect(0, 0, label->width(), QWIDGETSIZE_MAX),
                                           Qt::TextWordWrap, label->text());
    if (needed.width() <= label->width() && needed.height() <= label->height()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << label->objectName().toStdString() << " needs " << needed.width() << " x "
           << needed.height() << " in " << label->width() << " x " << label->height();
}

// A font that asks for more than the screen has room for: the window fills the free area's
// height, lies within it, and draws its texts smaller, every caption and the whole identity
// number still in their boxes.
TEST(WindowOnTheScreen, AFontTooLargeForTheScreenShrinksTheTexts) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // A font whose window is a third larger than the screen's free area.
    const double points = 9.0 * available.height() / 478 * 4 / 3;
    const DesktopFont font(points);
    MainWindow window(kNowhere);
    const double scale = window.scale();
    EXPECT_LT(scale, points / 9);
    const QSize outer = window.scaled(QRect(0, 0, 630, 478)).size();
    EXPECT_LE(outer.width(), available.width());
    EXPECT_LE(outer.height(), available.height());
    EXPECT_GE(outer.height(), available.height() - 1);
    EXPECT_EQ(window.size(), window.scaled(QRect(0, 0, 624, 449)).size());

    // The texts are as large as the window's scale asks, not the desktop's font.
    EXPECT_NEAR(window.font().pointSizeF(), 9 * scale, 0.01);
    for (const char16_t* name : {u"标签1", u"标签2", u"标签3"}) {
        auto* label = window.findChild<QLabel*>(QString::fromUtf16(name));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(Whole(label));
        EXPECT_LT(QFontInfo(label->font()).pointSizeF(), points);
    }
    auto* identity = window.findChild<QLineEdit*>(u"编辑框2"_qs);
    ASSERT_NE(identity, nullptr);
    identity->setText(u"11010519491231002X"_qs);
    identity->setCursorPosition(0);
    const QImage atStart = identity->grab().toImage();
    identity->setCursorPosition(18);
    EXPECT_EQ(identity->grab().toImage(), atStart);
    auto* query = window.findChild<QPushButton*>(u"按钮1"_qs);
    ASSERT_NE(query, nullptr);
    EXPECT_LE(QFontMetrics(query->font()).horizontalAdvance(query->text()), query->width());

    window.showCentred();
    EXPECT_TRUE(available.contains(QRect(window.pos(), outer)))
        << window.pos().x() << ", " << window.pos().y();
    EXPECT_TRUE(available.contains(window.frameGeometry()));
}

// Where the screen has room, the window is as large as the font asks, in the desktop's font.
TEST(WindowOnTheScreen, AFontTheScreenHasRoomForKeepsItsSize) {
    const DesktopFont font(12);
    MainWindow window(kNowhere);
    EXPECT_DOUBLE_EQ(window.scale(), 12.0 / 9);
    EXPECT_EQ(window.font(), QApplication::font());
}

}  // namespace
}  // namespace quorlith::apptest

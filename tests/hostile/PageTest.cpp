// Result pages made to freeze the window, posted back to a query from the real window, one table
// per family: lengths of millions of pixels, cells spanning a huge grid, thousands of nested
// elements under a page style sheet, unbroken words, and pages of 10 MiB. Each page is shown (the
// box holds the page, and its text is there to read up to its last word, or, for a page past what
// the box shows, up to a line saying that the rest is not shown), the window is free again
// soon after the answer has arrived and keeps answering after it, and memory
// stays bounded. Times and memory are printed. The time bounds are on processor time, which
// other programs on the machine do not move (the clock does: a pause of 0.207 s by the clock once
// failed here on a busy 2-core machine); they hold under AddressSanitizer too, and catch a page
// that freezes the window.
#include <gtest/gtest.h>
#include <malloc.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>

#include "HostileServer.h"
#include "ProcessProbe.h"
#include "support/AppTestSupport.h"
#include "support/ImageFixtures.h"
#include "window/MainWindow.h"
#include "worker/WorkerThread.h"

namespace quorlith::hostile {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Under AddressSanitizer every step is several times slower, and freed memory stays in
// quarantine (up to 256 MiB) beside the shadow memory. Measured on the development machine by the
// clock, two runs with builds beside them: pauses of 0.007-0.163 s (three times the plain figures
// then), and peaks of up to +258 MiB (up to +102 MiB without the sanitizer). A thread's processor
// time never runs ahead of the clock, so those pauses bound its processor time between ticks too.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kFreeWithinSeconds = 60;
constexpr int64_t kGrowthBoundKiB = (256 + 256) * 1024;
constexpr double kSanitizerFactor = 4;
#else
constexpr double kFreeWithinSeconds = 10;
constexpr int64_t kGrowthBoundKiB = 256 * 1024;
constexpr double kSanitizerFactor = 1;
#endif
// kFreeWithinSeconds bounds the processor time of the whole process, all its threads together,
// from the click until the window is free again: the download, the conversion and the sanitizer
// on their workers, the layout on the window's thread and the captcha that follows. A page whose
// work runs away on any thread runs into it; a machine busy with other work does not. On the
// development machine the pages here took 0.007-0.45 s of it, alone and beside two busy loops
// alike, while the clock said up to 1.4 s beside the loops.
//
// Once the answer is shown, the window's thread spends at most this much processor time between
// two ticks of a 1 ms timer while the page stays: the longest it works without coming back to
// its events. On the development machine the longest of each page was 0.001-0.018 s alone and
// 0.001-0.023 s beside two busy loops. 0.2 s is a stall a user notices. Other programs on the
// machine do not add to it; to the clock they do, and a busy machine once stretched a pause to
// 0.207 s by the clock.
constexpr double kLongestPauseSeconds = 0.2 * kSanitizerFactor;

// "您的验证码是正确的", the 18 bytes the window cuts from the front of an answer.
const std::string kHead =
    "\xC4\xFA\xB5\xC4\xD1\xE9\xD6\xA4\xC2\xEB\xCA\xC7\xD5\xFD\xC8\xB7\xB5\xC4";
// "语文" (Chinese, the subject) and "成绩" (score), code page 936.
const std::string kSubject = "\xD3\xEF\xCE\xC4";
const std::string kScore = "\xB3\xC9\xBC\xA8";

constexpr size_t kMiB = size_t{1} << 20;

std::string Repeat(const std::string& part, size_t times) {
    std::string all;
    all.reserve(part.size() * times);
    for (size_t i = 0; i < times; ++i) all += part;
    return all;
}

// The part repeated until the page holds about `size` bytes.
std::string RepeatTo(const std::string& part, size_t size) {
    return Repeat(part, std::max<size_t>(1, size / part.size()));
}

std::string Page(const std::string& body) {
    return "<html><body><p>page-start</p>" + body + "<p>page-end</p></body></html>";
}

std::string NestedTables(int depth) {
    std::string page;
    for (int i = 0; i < depth; ++i)
        page += "<table border=\"1\"><tr><td>level" + std::to_string(i) + " ";
    page += "innermost";
    for (int i = 0; i < depth; ++i) page += "</td></tr></table>";
    return Page(page);
}

std::string Nested(const std::string& open, const std::string& close, size_t levels) {
    return Page(Repeat(open, levels) + "innermost" + Repeat(close, levels));
}

std::string TenMebibytesOfParagraphs() {
    std::string page;
    for (int i = 0; page.size() < 10 * kMiB; ++i)
        page += "<p>line " + std::to_string(i) + " " + kSubject + " " + kScore + " " +
                std::string(60, 'w') + "</p>\r\n";
    return Page(page);
}

std::string TenMebibyteTable() {
    std::string page = "<table border=\"1\">";
    for (int i = 0; page.size() < 10 * kMiB; ++i)
        page += "<tr><td>" + std::to_string(i) + "</td><td>" + kSubject + "</td><td>" + kScore +
                "</td></tr>\r\n";
    return Page(page + "</table>");
}

struct PageCase {
    const char* name;
    std::function<std::string()> make;
    std::vector<QString> shownTexts;  // texts that must be there to read in the box
    friend void PrintTo(const PageCase& row, std::ostream* os) { *os << row.name; }
};

const QString kStart = QStringLiteral("page-start");
const QString kEnd = QStringLiteral("page-end");
// The line that ends a page past what the box shows.
const QString kNotShown = QStringLiteral("（页面过长，其余部分未显示）");

class HostilePage : public testing::TestWithParam<PageCase> {};

TEST_P(HostilePage, IsShownAndTheWindowIsFreeSoonAfter) {
    const std::string page = GetParam().make();
    const std::string answer = kHead + page;
    const std::string captchaPicture = testing_images::MakeImage("PNG", 40, 16).str();
    std::atomic<Clock::rep> answered{0};
    HostileServer server;
    server.Handle("/yzm.asp", [&](Connection& c) {
        c.Send(Response("200 OK", "Content-Type: image/png\r\n", captchaPicture));
    });
    server.Handle("/xkcfresult.asp", [&](Connection& c) {
        c.Send(Response("200 OK", "", answer));
        answered = Clock::now().time_since_epoch().count();
    });

    MainWindow window(SiteUrlsForHost(Text(server.Host())));
    window.raiseCreated();
    window.showCentred();
    window.findChild<QLineEdit*>(QStringLiteral("编辑框3"))->setText(QStringLiteral("4711"));

    // Memory the earlier cases freed goes back to the system first, so that the peak is this
    // page's.
    malloc_trim(0);
    const int64_t residentBefore = ResidentKiB();
    ASSERT_TRUE(ResetPeakResident()) << "/proc/self/clear_refs takes no 5 here";
    const double processorBefore = ProcessProcessorSeconds();
    ASSERT_GE(processorBefore, 0) << "no processor clock for the process";
    const apptest::CaughtMessageBox box = apptest::CatchMessageBox([&] {
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
    });
    const double processorSeconds = ProcessProcessorSeconds() - processorBefore;
    const Clock::time_point free = Clock::now();
    ASSERT_NE(answered.load(), 0);
    // By the clock, for the record only: it counts every wait for a processor as well.
    const double seconds =
        std::chrono::duration<double>(free - Clock::time_point(Clock::duration(answered.load())))
            .count();

    // Once the page is shown, the window goes on answering: between two ticks its thread does
    // little work of its own. Read on the window's thread, where the ticks run.
    QElapsedTimer watch;
    watch.start();
    double lastTick = ThreadProcessorSeconds();
    ASSERT_GE(lastTick, 0) << "no processor clock for the thread";
    double longestPause = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = ThreadProcessorSeconds();
        longestPause = std::max(longestPause, now - lastTick);
        lastTick = now;
    });
    tick.start(1);
    while (watch.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    tick.stop();
    // The work after the last tick counts as well.
    longestPause = std::max(longestPause, ThreadProcessorSeconds() - lastTick);
    const int64_t growthKiB = PeakResidentKiB() - residentBefore;

    std::cout << GetParam().name << ": " << page.size() << " bytes shown, window free "
              << processorSeconds << " s of processor time after the click (" << seconds
              << " s by the clock after the answer; captcha reload included), longest pause "
              << "after " << longestPause << " s of the window's processor time, peak memory +"
              << growthKiB / 1024 << " MiB\n";
    RecordProperty("seconds", std::to_string(seconds));
    RecordProperty("processor_seconds", std::to_string(processorSeconds));
    EXPECT_LT(processorSeconds, kFreeWithinSeconds);
    EXPECT_LT(longestPause, kLongestPauseSeconds);
    EXPECT_LT(growthKiB, kGrowthBoundKiB);

    EXPECT_FALSE(box.seen);
    HypertextBox* hypertext = window.hypertextBox();
    EXPECT_EQ(hypertext->hypertextBytes().size(), static_cast<qsizetype>(page.size()));
    EXPECT_TRUE(hypertext->hypertextBytes() == QByteArray::fromStdString(page));
    const QString text = hypertext->document()->toPlainText();
    for (const QString& shown : GetParam().shownTexts)
        EXPECT_TRUE(text.contains(shown)) << shown.toStdString();
    // The window goes on: it paints, and the next captcha came after the page.
    EXPECT_FALSE(window.grab().isNull());
    EXPECT_TRUE(window.pictureBox()->hasPicture());
    EXPECT_EQ(window.findChild<QLineEdit*>(QStringLiteral("编辑框3"))->text(), QString());
    EXPECT_TRUE(WaitForWorkerThreads(5s));
}

auto CaseName = [](const testing::TestParamInfo<PageCase>& info) {
    return std::string(info.param.name);
};

// Single lengths past what the layout can take: these pages never returned from setHtml.
INSTANTIATE_TEST_SUITE_P(
    Lengths, HostilePage,
    testing::Values(
        PageCase{"MarginOfNineMillionPixels",
                 [] { return Page("<p style=\"margin-top:9000000px\">x</p>"); },
                 {kStart, kEnd}},
        PageCase{"LineHeightOfNineMillionPixels",
                 [] { return Page("<p style=\"line-height:9000000px\">x</p>"); },
                 {kStart, kEnd}},
        PageCase{"ImageTenMillionPixelsHigh",
                 [] { return Page("<img height=10000000>"); },
                 {kStart, kEnd}},
        // Each margin within bounds, but together far taller than the layout can take.
        PageCase{"TenMebibytesOfTwoThousandPixelMargins",
                 [] { return Page(RepeatTo("<p style=\"margin-top:2000px\">x</p>", 10 * kMiB)); },
                 {kStart, kNotShown}},
        PageCase{"TenMebibytesOfLineBreaks",
                 [] { return Page(RepeatTo("x<br>", 10 * kMiB)); },
                 {kStart, kNotShown}}),
    CaseName);

// Cells that span a huge grid.
INSTANTIATE_TEST_SUITE_P(
    Grids, HostilePage,
    testing::Values(
        PageCase{"HundredCellsWithAHugeColspan",
                 [] {
                     return Page("<table><tr>" + Repeat("<td colspan=1000000>x</td>", 100) +
                                 "</tr></table>");
                 },
                 {kStart, kEnd}},
        PageCase{"TwoRowsOfThem",
                 [] {
                     return Page(
                         "<table>" +
                         Repeat("<tr>" + Repeat("<td colspan=1000000>x</td>", 100) + "</tr>", 2) +
                         "</table>");
                 },
                 {kStart, kEnd}},
        PageCase{"TenMebibytesOfRowsSpanningEverything",
                 [] {
                     return Page("<table>" +
                                 RepeatTo("<tr><td colspan=1000000 rowspan=1000000>x</td></tr>",
                                          10 * kMiB) +
                                 "</table>");
                 },
                 {kStart, kNotShown}},
        PageCase{"TablesNestedThirtyDeep",
                 [] { return NestedTables(30); },
                 {kStart, QStringLiteral("level0"), QStringLiteral("level29"),
                  QStringLiteral("innermost"), kEnd}},
        PageCase{"TablesNestedThreeThousandDeep",
                 [] { return NestedTables(3000); },
                 {kStart, QStringLiteral("level0"), QStringLiteral("level2999"),
                  QStringLiteral("innermost"), kEnd}},
        PageCase{
            "TenMebibyteTable", TenMebibyteTable, {kStart, QStringLiteral("语文"), kNotShown}}),
    CaseName);

// Deep nesting outside tables, with and without a page style sheet matched against it.
INSTANTIATE_TEST_SUITE_P(
    Nesting, HostilePage,
    testing::Values(
        PageCase{"FiveThousandNestedDivs",
                 [] { return Nested("<div>", "</div>", 5000); },
                 {kStart, QStringLiteral("innermost"), kEnd}},
        PageCase{"TwentyThousandNestedDivs",
                 [] { return Nested("<div>", "</div>", 20000); },
                 {kStart, QStringLiteral("innermost"), kEnd}},
        PageCase{"FiveThousandNestedHeadings",
                 [] { return Nested("<h1>", "</h1>", 5000); },
                 {kStart, QStringLiteral("innermost"), kEnd}},
        PageCase{"DescendantRuleOverAThousandDivs",
                 [] {
                     return "<style>div div { color: red }</style>" +
                            Nested("<div>", "</div>", 1000);
                 },
                 {kStart, QStringLiteral("innermost"), kEnd}},
        PageCase{"TwentyRulesOverFiveHundredDivs",
                 [] {
                     std::string sheet = "<style>";
                     for (int i = 0; i < 20; ++i)
                         sheet += "div div .c" + std::to_string(i) + " { color: red }\n";
                     return sheet + "</style>" + Nested("<div class=\"c1\">", "</div>", 500);
                 },
                 {kStart, QStringLiteral("innermost"), kEnd}},
        PageCase{"TenMebibytesOfNestedDivs",
                 [] { return Nested("<div>", "", 2 * kMiB); },
                 {kStart, kNotShown}},
        // Far deeper than the parser reads quickly, then end tags it has to look for.
        PageCase{"TenMebibytesOfUnmatchedEndTags",
                 [] { return Page(Repeat("<b>", 100000) + "x" + RepeatTo("</i>", 10 * kMiB)); },
                 {kStart, kNotShown}}),
    CaseName);

// One long word: laid out in time that grows with the square of its length.
INSTANTIATE_TEST_SUITE_P(
    LongWords, HostilePage,
    testing::Values(PageCase{"WordOf150KiB",
                             [] { return Page(std::string(150 << 10, 'x') + " word-end"); },
                             {kStart, QStringLiteral("word-end"), kEnd}},
                    PageCase{"WordOf300KiB",
                             [] { return Page(std::string(300 << 10, 'x') + " word-end"); },
                             {kStart, kNotShown}},
                    PageCase{"WordOfOneMiB",
                             [] { return Page(std::string(kMiB, 'x') + " word-end"); },
                             {kStart, kNotShown}},
                    PageCase{"WordOfTenMiB",
                             [] { return Page(std::string(10 * kMiB, 'x') + " word-end"); },
                             {kStart, kNotShown}},
                    PageCase{"TenMebibytesOfParagraphs",
                             TenMebibytesOfParagraphs,
                             {kStart, QStringLiteral("line 0 语文 成绩"), kNotShown}}),
    CaseName);

}  // namespace
}  // namespace quorlith::hostile

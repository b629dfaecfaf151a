// The program itself, run as a child process on Qt's offscreen platform with the test driver
// loaded and pointed at a local server with --site: the first captcha is fetched before the window
// shows, the window shows centred, Esc ends the program with status 0 (at once, whatever it waits
// for), and without a display start-up fails with status -1.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QIcon>
#include <QProcess>
#include <QScreen>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "app/Startup.h"
#include "support/AppTestSupport.h"
#include "support/BuildPaths.h"
#include "support/HeldAnswer.h"
#include "support/ImageFixtures.h"
#include "support/LoopbackServer.h"

namespace quorlith::apptest {
namespace {

QStringList SiteArguments(const Text& host) {
    return {QStringLiteral("--site"), QString::fromStdString(host.str())};
}

QPoint CentredPlace() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return QPoint(screen.x() + (screen.width() - 630) / 2,
                  screen.y() + (screen.height() - 478) / 2);
}

TEST(Startup, CaptchaArrivesBeforeTheWindowShows) {
    HttpServer server;
    std::atomic<int> requests{0};
    std::atomic<int64_t> answeredAt{0};
    server.http().Get("/yzm.asp", [&](const httplib::Request&, httplib::Response& response) {
        ++requests;
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        response.set_content(testing_images::MakeImage("PNG", 40, 16).str(), "image/png");
        answeredAt = WallClockMs();
    });
    ASSERT_TRUE(server.start());
    QProcessEnvironment env = DriverEnvironment();
    env.insert("QUORLITH_DRIVER_ESC_IN", QStringLiteral(u"编辑框1"));

    const ProgramRun run = RunProgram(ProgramPath(), SiteArguments(server.host()), env);

    ASSERT_TRUE(run.finished) << run.err.toStdString();
    ASSERT_TRUE(run.shown) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(requests.load(), 1);
    EXPECT_GE(run.shownAt, answeredAt.load());  // hidden while the captcha was on its way
    EXPECT_TRUE(run.picture);                   // and shown with the captcha in place
    EXPECT_EQ(run.place, CentredPlace());
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.code, 0);
}

TEST(Startup, SiteThatNeverAnswersDelaysTheWindowByTheCaptchaLimit) {
    SilentListener silent;
    ASSERT_GT(silent.port(), 0);
    QProcessEnvironment env = DriverEnvironment();
    env.insert("QUORLITH_DRIVER_ESC_IN", QStringLiteral(u"编辑框2"));

    const ProgramRun run = RunProgram(ProgramPath(), SiteArguments(silent.host()), env);

    ASSERT_TRUE(run.shown) << run.out.toStdString() << run.err.toStdString();
    const int64_t hiddenFor = run.shownAt - run.startedAt;
    EXPECT_GE(hiddenFor, 9900);  // the 10-second limit, less the clock's granularity
    EXPECT_LT(hiddenFor, 20000);
    EXPECT_FALSE(run.picture);
    EXPECT_EQ(run.code, 0);
}

// Esc while a query waits for an answer that would come: the query went out, the window closes,
// and the program ends with status 0 without waiting for the answer. Esc comes once the query has
// reached the site, and the answer is held until the program has ended: a program that waited
// for it would still be running when the test stops it.
TEST(Startup, EscDuringAPendingQuery) {
    support::HeldAnswer answer;  // outlives the server's handlers
    ArrivalFile queryArrived;
    HttpServer server;
    std::atomic<int> queries{0};
    server.http().Get("/yzm.asp", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(testing_images::MakeImage("PNG", 40, 16).str(), "image/png");
    });
    server.http().Post(
        "/xkcfresult.asp", [&](const httplib::Request&, httplib::Response& response) {
            ++queries;
            queryArrived.make();
            answer.ArriveAndWait(std::chrono::seconds(60));
            response.set_content(Gbk("您的验证码是正确的<p>scores</p>"), "text/html");
        });
    ASSERT_TRUE(server.start());
    QProcessEnvironment env = DriverEnvironment();
    env.insert("QUORLITH_DRIVER_QUERY", QStringLiteral("1,2,3"));
    env.insert("QUORLITH_DRIVER_ESC_IN", QStringLiteral(u"编辑框3"));
    env.insert("QUORLITH_DRIVER_ESC_WHEN", queryArrived.path());

    const ProgramRun run = RunProgram(ProgramPath(), SiteArguments(server.host()), env, 15000);
    answer.Release();

    ASSERT_TRUE(run.finished) << "still running 15 s after start\n"
                              << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.closing) << run.out.toStdString();
    EXPECT_EQ(queries.load(), 1);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.code, 0);
}

// Closing the window, by Esc or as the window manager's close button does, while the program
// waits for an answer that never comes: the program is gone at once, with status 0, whatever was
// waiting (a query, a captcha reload, or a reload clicked while the query waits). The driver
// clicks and closes once what the program is to wait for has reached the server.
enum class CloseBy { kEsc, kCloseButton };

struct CloseRow {
    const char* name;
    bool query;   // a query is sent, 100 ms after the window shows, and never answered
    bool reload;  // a click on the picture (inside the query's wait, when there is a query): a
                  // captcha reload that never arrives
    CloseBy by;

    friend void PrintTo(const CloseRow& row, std::ostream* os) { *os << row.name; }
};

// From the close to the program's end, by the clock. Left alone, a wait ends only at its limit
// (the captcha's 10 s; the query's 60 s, long after the test has stopped the program at 15 s), so
// a program that lets its wait run on is still there after half the shorter limit. The program
// took 7-19 ms on the development machine, 11-38 ms beside two busy loops: a busy machine, or
// AddressSanitizer's exit checks, stretch those milliseconds of work, but not into seconds, and
// the bound stays far from both.
constexpr int64_t kExitBoundMs = 5000;

class ClosingWhileWaiting : public testing::TestWithParam<CloseRow> {};

TEST_P(ClosingWhileWaiting, EndsTheProgramAtOnce) {
    const CloseRow& row = GetParam();
    ArrivalFile firstCaptchaSent, reloadArrived, queryArrived;
    support::LoopbackServer server;
    std::atomic<int> captchas{0};
    std::atomic<int64_t> reloadArrivedAt{0};
    std::atomic<int64_t> queryArrivedAt{0};
    const std::string picture = testing_images::MakeImage("PNG", 40, 16).str();
    server.Handle("/yzm.asp", [&](support::Connection& c) {
        // The first captcha arrives, so that the window shows; no later one ever does.
        if (++captchas == 1) {
            c.Send(support::Response("200 OK", "Content-Type: image/png\r\n", picture));
            firstCaptchaSent.make();
            return;
        }
        reloadArrivedAt = WallClockMs();
        reloadArrived.make();
        c.WaitForClientToLeave(std::chrono::seconds(60));
    });
    server.Handle("/xkcfresult.asp", [&](support::Connection& c) {
        queryArrivedAt = WallClockMs();
        queryArrived.make();
        c.WaitForClientToLeave(std::chrono::seconds(60));
    });
    QProcessEnvironment env = DriverEnvironment();
    if (row.query) env.insert("QUORLITH_DRIVER_QUERY", QStringLiteral("1,2,3"));
    if (row.reload) {
        env.insert("QUORLITH_DRIVER_CLICK_PICTURE_WHEN",
                   (row.query ? queryArrived : firstCaptchaSent).path());
    }
    const QString closeWhen = (row.reload ? reloadArrived : queryArrived).path();
    if (row.by == CloseBy::kEsc) {
        env.insert("QUORLITH_DRIVER_ESC_IN", QStringLiteral(u"编辑框1"));
        env.insert("QUORLITH_DRIVER_ESC_WHEN", closeWhen);
    } else {
        env.insert("QUORLITH_DRIVER_CLOSE_WHEN", closeWhen);
    }

    // Well short of the 60 s a waiting query would otherwise hold the program for.
    const ProgramRun run =
        RunProgram(ProgramPath(), SiteArguments(Text(server.Host())), env, 15000);

    ASSERT_TRUE(run.finished) << "still running 15 s after start\n"
                              << run.out.toStdString() << run.err.toStdString();
    ASSERT_TRUE(run.shown) << run.out.toStdString() << run.err.toStdString();
    ASSERT_TRUE(run.closing) << run.out.toStdString();
    // What the row makes the program wait for had reached the server before the close.
    if (row.query) {
        EXPECT_GT(queryArrivedAt.load(), 0);
        EXPECT_LE(queryArrivedAt.load(), run.closingAt);
    }
    if (row.reload) {
        EXPECT_EQ(captchas.load(), 2);
        EXPECT_GT(reloadArrivedAt.load(), 0);
        EXPECT_LE(reloadArrivedAt.load(), run.closingAt);
    } else {
        EXPECT_EQ(captchas.load(), 1);  // and none is fetched on the way out
    }
    RecordProperty("CloseToEndMs", static_cast<int>(run.endedAt - run.closingAt));
    EXPECT_LT(run.endedAt - run.closingAt, kExitBoundMs);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosingWhileWaiting,
    testing::Values(CloseRow{"EscDuringAQuery", true, false, CloseBy::kEsc},
                    CloseRow{"CloseButtonDuringAQuery", true, false, CloseBy::kCloseButton},
                    CloseRow{"EscDuringACaptchaReload", false, true, CloseBy::kEsc},
                    CloseRow{"CloseButtonDuringACaptchaReload", false, true, CloseBy::kCloseButton},
                    CloseRow{"EscDuringAReloadInsideAQuery", true, true, CloseBy::kEsc},
                    CloseRow{"CloseButtonDuringAReloadInsideAQuery", true, true,
                             CloseBy::kCloseButton}),
    [](const auto& test) { return std::string(test.param.name); });

class EscapeInTheProgram : public testing::TestWithParam<const char16_t*> {};

TEST_P(EscapeInTheProgram, EndsWithStatusZero) {
    QProcessEnvironment env = DriverEnvironment();
    env.insert("QUORLITH_DRIVER_ESC_IN", QString::fromUtf16(GetParam()));
    // A site that refuses the captcha's connection: the window shows at once, without a picture.
    const ProgramRun run = RunProgram(ProgramPath(), SiteArguments(RefusingHost()), env);
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.shown) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.code, 0);
}

INSTANTIATE_TEST_SUITE_P(EditBoxes, EscapeInTheProgram,
                         testing::Values(u"编辑框1", u"编辑框2", u"编辑框3"),
                         [](const auto& test) { return "Edit" + std::to_string(test.index + 1); });

struct NoWindowRow {
    const char* name;
    const char* display;  // nullptr: unset

    friend void PrintTo(const NoWindowRow& row, std::ostream* os) { *os << row.name; }
};

class NoWindow : public testing::TestWithParam<NoWindowRow> {};

TEST_P(NoWindow, FatalMessageAndStatusMinusOne) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("WAYLAND_DISPLAY");
    env.remove("DISPLAY");
    if (GetParam().display) env.insert("DISPLAY", GetParam().display);

    const ProgramRun run = RunProgram(ProgramPath(), SiteArguments(RefusingHost()), env, 15000);

    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.code, 255);
    EXPECT_TRUE(run.err.contains(QStringLiteral("quorlith: cannot create the window")))
        << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Displays, NoWindow,
                         testing::Values(NoWindowRow{"NoneNamed", nullptr},
                                         NoWindowRow{"NamedButUnreachable", ":7351"}),
                         [](const auto& test) { return std::string(test.param.name); });

// The window's icon comes from the program's resources (no image plugin, no installed file), in
// every size that the icon theme gets.
TEST(ApplicationIcon, CarriesEverySize) {
    const QIcon icon = ApplicationIcon();
    QList<QSize> sizes = icon.availableSizes();
    std::sort(sizes.begin(), sizes.end(),
              [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
    const QList<QSize> expected = {{16, 16}, {22, 22}, {24, 24},   {32, 32},
                                   {48, 48}, {64, 64}, {128, 128}, {256, 256}};
    EXPECT_EQ(sizes, expected);
    EXPECT_EQ(icon.pixmap(QSize(48, 48)).size(), QSize(48, 48));
}

}  // namespace
}  // namespace quorlith::apptest

// Broken answers reaching the real window (Qt's offscreen platform): a captcha reload that gets
// no usable picture leaves the box blank; a query that gets no page says so in a message box and
// changes nothing else, and one that gets part of a page shows what arrived, renews the captcha
// and empties the captcha box. Redirects to local files read nothing from them.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "FileWatch.h"
#include "HostileServer.h"
#include "query/SubmitQuery.h"
#include "sheet/QtText.h"
#include "support/AppTestSupport.h"
#include "support/ImageFixtures.h"
#include "window/MainWindow.h"
#include "worker/WorkerThread.h"

namespace quorlith::hostile {
namespace {

using namespace std::chrono_literals;

// "您的验证码是正确的", the 18 bytes the window cuts from the front of an answer.
const std::string kHead =
    "\xC4\xFA\xB5\xC4\xD1\xE9\xD6\xA4\xC2\xEB\xCA\xC7\xD5\xFD\xC8\xB7\xB5\xC4";

// A local file that a redirect names; the test watches it for any open.
class LocalFile {
public:
    // The temporary directory is declared before path_, so it exists when path_ is built from it.
    // The ofstream is a temporary, so the content is written and the stream closed before the
    // watch is created.
    LocalFile(const char* name, const std::string& content)
        : path_(directory_.filePath(QString::fromLatin1(name)).toStdString()) {
        std::ofstream(path_, std::ios::binary) << content;
        watch_ = std::make_unique<FileWatch>(path_);
    }
    std::string url() const { return "file://" + path_; }
    bool touched() { return watch_->Touched(); }
    bool watching() const { return watch_->Watching(); }

private:
    // The directory is removed with its file when the LocalFile is destroyed, so each test gets
    // its own file that is gone afterwards.
    QTemporaryDir directory_;
    std::string path_;
    std::unique_ptr<FileWatch> watch_;
};

std::string MebibyteOfHeaderLines() {
    std::string block = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; block.size() < (1u << 20); ++i)
        block += "X-Filler-" + std::to_string(i) + ": " + std::string(90, 'h') + "\r\n";
    return block;
}

// The plain text of the page put in the result box before the query; every case that says a
// failure expects it still there.
const QString kEarlierPage = QStringLiteral("earlier page");

// Keeps the connection open until the client leaves, waiting up to 60 s, so it is the client that
// has to give up on the unfinished answer.
void Hold(Connection& c) {
    c.WaitForClientToLeave(60s);
}

// --- misbehaviours shared by both pages ---------------------------------------------------

struct Misbehaviour {
    // Used by PrintTo and by both suites' name generators as the test's name, so it must be a
    // valid test-name suffix.
    const char* name;
    // Plays one broken answer on the connection; only the local-file redirect uses the file URL.
    std::function<void(Connection&, const std::string& fileUrl)> serve;
    friend void PrintTo(const Misbehaviour& row, std::ostream* os) { *os << row.name; }
};

// Resets the connection before a single byte of the answer is sent.
const Misbehaviour kResetBeforeTheStatusLine{"ResetBeforeTheStatusLine",
                                             [](Connection& c, const std::string&) { c.Reset(); }};
const Misbehaviour kStatusLineOnly{
    "StatusLineOnly", [](Connection& c, const std::string&) { c.Send("HTTP/1.1 200 OK\r\n"); }};
// Sends the unfinished megabyte of headers, then holds the connection instead of closing it.
const Misbehaviour kHeaderBlockOfOneMebibyte{"HeaderBlockOfOneMebibyte",
                                             [](Connection& c, const std::string&) {
                                                 c.Send(MebibyteOfHeaderLines());
                                                 Hold(c);
                                             }};
// Every handler that serves this row is also registered for /again, so each redirect that is
// followed gets the same 302 again.
const Misbehaviour kRedirectLoop{"RedirectLoop", [](Connection& c, const std::string&) {
                                     c.Send(Response("302 Found", "Location: /again\r\n", ""));
                                 }};
const Misbehaviour kRedirectToALocalFile{
    "RedirectToALocalFile", [](Connection& c, const std::string& fileUrl) {
        c.Send(Response("302 Found", "Location: " + fileUrl + "\r\n", ""));
    }};

// --- the captcha --------------------------------------------------------------------------

class HostileCaptcha : public testing::TestWithParam<Misbehaviour> {};

// The first load, made while the flag is still false, must show a good PNG. Only the reload made
// by the click meets the broken answer.
TEST_P(HostileCaptcha, ReloadLeavesThePictureBlank) {
    // The local file is a picture the box could show, were it ever read.
    LocalFile file("captcha.gif", testing_images::MakeImage("GIF", 40, 16).str());
    ASSERT_TRUE(file.watching());
    const std::string good = testing_images::MakeImage("PNG", 40, 16).str();
    // Atomic because the test writes it and the server's handler reads it.
    std::atomic<bool> hostile{false};
    HostileServer server;
    const auto serve = GetParam().serve;
    const std::string fileUrl = file.url();
    // The misbehaviour and URL are captured by value, the flag and good picture by reference.
    auto captcha = [&, serve, fileUrl](Connection& c) {
        if (hostile) {
            serve(c, fileUrl);
        } else {
            c.Send(Response("200 OK", "Content-Type: image/png\r\n", good));
        }
    };
    server.Handle("/yzm.asp", captcha);
    // /again shares the handler, so a redirect loop stays broken rather than landing on a good
    // picture.
    server.Handle("/again", captcha);

    MainWindow window(SiteUrlsForHost(Text(server.Host())));
    window.raiseCreated();
    window.showCentred();
    ASSERT_TRUE(window.pictureBox()->hasPicture());

    hostile = true;
    // Clicking the picture box asks for a new captcha.
    QTest::mouseClick(window.pictureBox(), Qt::LeftButton);
    EXPECT_FALSE(window.pictureBox()->hasPicture());
    EXPECT_TRUE(window.pictureBox()->pictureBytes().isEmpty());
    EXPECT_FALSE(file.touched());
    EXPECT_TRUE(window.isVisible());
    // Waits up to 5 s for the worker threads to finish, so none outlive the server and window.
    EXPECT_TRUE(WaitForWorkerThreads(5s));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileCaptcha,
                         testing::Values(kResetBeforeTheStatusLine, kStatusLineOnly,
                                         kHeaderBlockOfOneMebibyte, kRedirectLoop,
                                         kRedirectToALocalFile),
                         [](const testing::TestParamInfo<Misbehaviour>& test) {
                             return std::string(test.param.name);
                         });

// --- the query ----------------------------------------------------------------------------

// The message for a 302 the query did not follow.
const Text kFoundStatusMessage =
    apptest::GbkText("网站出错，没有给出查询结果（HTTP 状态 302）。\r\n请稍后再按“查询”重试。");

struct QueryCase {
    Misbehaviour answer;
    const Text* message;  // the failure said, or null when a page is shown
    QString shown;        // the text of the page in the box afterwards
    friend void PrintTo(const QueryCase& row, std::ostream* os) { *os << row.answer.name; }
};

class HostileQuery : public testing::TestWithParam<QueryCase> {};

TEST_P(HostileQuery, SaysTheFailureOrShowsWhatArrived) {
    // The local file is a result page the box could show, were it ever read.
    LocalFile file("result.html", kHead + "<p>private-file-content</p>");
    ASSERT_TRUE(file.watching());
    HostileServer server;
    // Counts captcha requests, so the test can tell whether the query renewed the captcha.
    std::atomic<int> captchas{0};
    const std::string good = testing_images::MakeImage("PNG", 40, 16).str();
    server.Handle("/yzm.asp", [&](Connection& c) {
        ++captchas;
        c.Send(Response("200 OK", "Content-Type: image/png\r\n", good));
    });
    const auto serve = GetParam().answer.serve;
    const std::string fileUrl = file.url();
    auto result = [serve, fileUrl](Connection& c) { serve(c, fileUrl); };
    server.Handle("/xkcfresult.asp", result);
    server.Handle("/again", result);

    MainWindow window(SiteUrlsForHost(Text(server.Host())));
    window.raiseCreated();
    window.showCentred();
    // A known earlier page, so the test can check whether a failure left the box alone.
    window.SetHypertextBytes(Control::kResultBox, Bytes(std::string("<p>earlier page</p>")));
    ASSERT_EQ(window.hypertextBox()->document()->toPlainText(), kEarlierPage);
    // The fields are found by their object names. The ticket field and the captcha field get
    // values so the query has input, and so the test can check afterwards what was kept and what
    // was cleared.
    auto* ticket = window.findChild<QLineEdit*>(QStringLiteral("编辑框1"));
    auto* captcha = window.findChild<QLineEdit*>(QStringLiteral("编辑框3"));
    ticket->setText(QStringLiteral("16010100001"));
    captcha->setText(QStringLiteral("4711"));
    // Read after the window's first captcha load, so only requests made by the query are counted.
    const int captchasBefore = captchas;

    // The message box is caught around the click, so a shown message does not block the test.
    const apptest::CaughtMessageBox box = apptest::CatchMessageBox([&] {
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
    });

    EXPECT_EQ(window.hypertextBox()->document()->toPlainText(), GetParam().shown);
    if (GetParam().message != nullptr) {
        // said, and nothing else changes
        ASSERT_TRUE(box.seen);
        // The expected text uses CRLF, while the box holds LF, so the expected text is turned to
        // LF before the compare.
        EXPECT_EQ(box.text, ToQString(*GetParam().message).replace(u"\r\n"_qs, u"\n"_qs));
        // A failure asks for no new captcha and keeps the typed code.
        EXPECT_EQ(captchas, captchasBefore);
        EXPECT_EQ(captcha->text(), QStringLiteral("4711"));
    } else {
        EXPECT_FALSE(box.seen) << box.text.toStdString();
        // A partly arrived page counts as an answer: exactly one new captcha is requested and the
        // typed code is cleared.
        EXPECT_EQ(captchas, captchasBefore + 1);
        EXPECT_EQ(captcha->text(), QString());
    }
    // In every case a picture is still shown and the ticket number is kept.
    EXPECT_TRUE(window.pictureBox()->hasPicture());
    EXPECT_EQ(ticket->text(), QStringLiteral("16010100001"));
    EXPECT_FALSE(file.touched());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(WaitForWorkerThreads(5s));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileQuery,
    testing::Values(
        QueryCase{.answer = kResetBeforeTheStatusLine,
                  .message = &kUnreachableMessage,
                  .shown = kEarlierPage},
        QueryCase{
            .answer = kStatusLineOnly, .message = &kEmptyAnswerMessage, .shown = kEarlierPage},
        QueryCase{.answer = kHeaderBlockOfOneMebibyte,
                  .message = &kEmptyAnswerMessage,
                  .shown = kEarlierPage},
        // a redirect left unfollowed comes back without its body, and is said by its status
        QueryCase{.answer = kRedirectLoop, .message = &kFoundStatusMessage, .shown = kEarlierPage},
        QueryCase{.answer = kRedirectToALocalFile,
                  .message = &kFoundStatusMessage,
                  .shown = kEarlierPage},
        QueryCase{.answer = {"ClosedMidBody",
                             [](Connection& c, const std::string&) {
                                 // Content-Length promises 100000 bytes, but far fewer are sent
                                 // before the handler returns. The window cuts the kHead prefix
                                 // from what arrived, so the box shows "what arrived".
                                 c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" +
                                        kHead + "<p>what arrived</p>");
                             }},
                  .message = nullptr,
                  .shown = QStringLiteral("what arrived")},
        QueryCase{.answer = {"TenThousandSetCookieLines",
                             [](Connection& c, const std::string&) {
                                 // Each line is 25 bytes plus the digits of i, from 26 for c0 to
                                 // 29 for c9999, so roughly 289 KB of cookie headers come before a
                                 // short, complete body.
                                 std::string lines;
                                 for (int i = 0; i < 10000; ++i)
                                     lines +=
                                         "Set-Cookie: c" + std::to_string(i) + "=v; Path=/\r\n";
                                 c.Send(Response("200 OK", lines, kHead + "<p>flooded</p>"));
                             }},
                  .message = nullptr,
                  .shown = QStringLiteral("flooded")}),
    [](const testing::TestParamInfo<QueryCase>& test) {
        // Each case is named after its misbehaviour.
        return std::string(test.param.answer.name);
    });

}  // namespace
}  // namespace quorlith::hostile

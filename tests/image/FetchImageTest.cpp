/*
 * Runs FetchImage against one loopback HTTP server started once for the whole suite. It checks
 * what comes back: a PNG turned into GIF by default or into PNG for format 5, and empty output for
 * an unknown format, a page that is no image, a call past its limit and a refused port. It also
 * checks the response headers, scheme completion in the caller's URL variable, and use of a proxy.
 * All tests share the server, its port and the captcha bytes, which are held in static members.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "image/FetchImage.h"
#include "support/HttpServer.h"
#include "support/ImageFixtures.h"
#include "support/LoopbackServer.h"

namespace quorlith {
namespace {

namespace ti = testing_images;
using namespace std::chrono_literals;

// Compares only the first prefix.size() bytes; a shorter input gives a shorter view and so never
// matches.
bool BeginsWith(const Bytes& bytes, std::string_view prefix) {
    return bytes.view().substr(0, prefix.size()) == prefix;
}

bool Contains(const Text& text, std::string_view part) {
    return text.view().find(part) != std::string_view::npos;
}

// One local site for the whole suite: a PNG captcha, an HTML page, a captcha that answers only
// when the suite ends, and the captcha again for requests that come through it as a proxy.
class FetchImageTest : public testing::Test {
protected:
    // Runs once before the first test: makes a 120 x 56 PNG, registers the four routes, then
    // starts the server and records its port for Url().
    static void SetUpTestSuite() {
        captcha_ = ti::MakeImage("PNG", 120, 56).str();
        server_ = std::make_unique<support::HttpServer>();
        server_->http().Get("/captcha.png", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(captcha_, "image/png");
        });
        server_->http().Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Served-By", "quorlith-test");
            res.set_content("<html><body>busy</body></html>", "text/html");
        });
        server_->http().Get("/slow.png", [](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(slowMutex_);
            // Parks this request's handler until TearDownTestSuite sets suiteOver_, or for at most
            // 10 s, so any client limit below that runs out first.
            slowReleased_.wait_for(lock, 10s, [] { return suiteOver_; });
            res.set_content(captcha_, "image/png");
        });
        // A proxy is asked for the absolute URL.
        server_->http().Get(R"(http://captcha\.quorlith\.invalid/yzm\.asp)",
                            [](const httplib::Request&, httplib::Response& res) {
                                res.set_content(captcha_, "image/png");
                            });
        ASSERT_TRUE(server_->start());
        port_ = server_->port();
    }

    static void TearDownTestSuite() {
        {
            // The flag is set under the mutex so that the waiting predicate cannot miss it. The
            // notify wakes a handler still parked in /slow.png before the server is destroyed,
            // rather than leaving it to sit out its 10 s.
            std::lock_guard lock(slowMutex_);
            suiteOver_ = true;
        }
        slowReleased_.notify_all();
        server_.reset();
    }

    static Text Url(const std::string& path) {
        return Text(("http://127.0.0.1:" + std::to_string(port_) + path).c_str());
    }

    static inline std::string captcha_;
    static inline std::unique_ptr<support::HttpServer> server_;
    static inline int port_ = 0;
    static inline std::mutex slowMutex_;
    static inline std::condition_variable slowReleased_;
    static inline bool suiteOver_ = false;
};

TEST_F(FetchImageTest, PngCaptchaComesBackAsGifByDefault) {
    Text url = Url("/captcha.png");
    const Bytes gif = FetchImage(url);
    ASSERT_TRUE(BeginsWith(gif, "GIF8"));
    const ti::Decoded back = ti::DecodeAs(gif, "GIF");
    EXPECT_EQ(back.columns, 120u);
    EXPECT_EQ(back.rows, 56u);
}

TEST_F(FetchImageTest, FormatFiveGivesPng) {
    Text url = Url("/captcha.png");
    const Bytes png = FetchImage(url, "", nullptr, 5);
    ASSERT_TRUE(BeginsWith(png, "\x89PNG\r\n\x1A\n"));
    EXPECT_EQ(ti::DecodeAs(png, "PNG").columns, 120u);
}

TEST_F(FetchImageTest, FormatOutsideTheTableGivesEmpty) {
    Text url = Url("/captcha.png");
    EXPECT_TRUE(FetchImage(url, "", nullptr, 6).empty());
}

TEST_F(FetchImageTest, UrlWithoutSchemeIsCompletedInTheCallersVariable) {
    const Text full = Url("/captcha.png");
    Text url(full.view().substr(7));  // without "http://"
    EXPECT_TRUE(BeginsWith(FetchImage(url), "GIF8"));
    EXPECT_EQ(url, full);
}

TEST_F(FetchImageTest, HeadersOfTheImageRequest) {
    Text url = Url("/captcha.png");
    Text headers;
    EXPECT_FALSE(FetchImage(url, "", &headers).empty());
    EXPECT_TRUE(BeginsWith(TextToBytes(headers), "HTTP/1.1 200")) << headers.str();
    EXPECT_TRUE(Contains(headers, "Content-Type: image/png")) << headers.str();
}

TEST_F(FetchImageTest, HeadersEvenWhenTheBodyIsNoImage) {
    Text url = Url("/page.html");
    Text headers = "before";
    // The preset text shows that the headers are written even though the result is empty.
    EXPECT_TRUE(FetchImage(url, "", &headers).empty());
    EXPECT_TRUE(Contains(headers, "X-Served-By: quorlith-test")) << headers.str();
}

TEST_F(FetchImageTest, SlowerThanTheLimitGivesEmptyAtTheLimit) {
    Text url = Url("/slow.png");
    Text headers = "before";
    const auto start = std::chrono::steady_clock::now();
    // A limit of 1 s against a handler that waits up to 10 s; the elapsed bounds allow 100 ms
    // early and 3 s late.
    const Bytes result = FetchImage(url, "", &headers, std::nullopt, 1);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(result.empty());
    EXPECT_GE(elapsed, 900ms);
    EXPECT_LT(elapsed, 4s);
    EXPECT_EQ(headers, Text("before"));  // a timed-out exchange writes no headers
}

TEST_F(FetchImageTest, ProxyIsPassedOn) {
    // The .invalid host never resolves, so the image can only arrive through the proxy, whose
    // route matches the absolute URL.
    Text url = "http://captcha.quorlith.invalid/yzm.asp";
    const Text proxy(("127.0.0.1:" + std::to_string(port_)).c_str());
    EXPECT_TRUE(BeginsWith(FetchImage(url, proxy), "GIF8"));
}

TEST_F(FetchImageTest, UnreachablePortGivesEmpty) {
    // A bound socket that never listens: connections to its port are refused, and no other
    // process can take the port while the test runs.
    const support::RefusingPort refusing;
    Text url(("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/yzm.asp").c_str());
    // A limit of 5 s is passed, but only the empty result is checked.
    EXPECT_TRUE(FetchImage(url, "", nullptr, std::nullopt, 5).empty());
}

}  // namespace
}  // namespace quorlith

// ReloadCaptcha through a fake window: what the picture box receives for each kind of answer
// from the captcha page, and the site addresses.
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>

#include "FakeWindow.h"
#include "query/ReloadCaptcha.h"
#include "query/SiteUrls.h"
#include "support/AppTestSupport.h"
#include "support/ImageFixtures.h"

namespace quorlith::apptest {
namespace {

TEST(SiteAddresses, BothPagesOnTheOneHost) {
    const SiteUrls site = SiteUrlsForHost("results.example:8080");
    EXPECT_EQ(site.captcha.str(), "http://results.example:8080/yzm.asp");
    EXPECT_EQ(site.result.str(), "http://results.example:8080/xkcfresult.asp");
}

struct SiteRow {
    const char* name;
    const char* site;     // as --site gives it
    const char* captcha;  // the captcha page's address made of it
    const char* shown;    // how a failure to reach it names it

    friend void PrintTo(const SiteRow& row, std::ostream* os) { *os << row.name; }
};

class SiteAddress : public testing::TestWithParam<SiteRow> {};

// Both pages on the one scheme, host and port; a failure names the host and the port the
// connection went to, the scheme's default when none was written.
TEST_P(SiteAddress, PagesAndName) {
    const SiteRow& row = GetParam();
    const SiteUrls site = SiteUrlsForHost(row.site);
    EXPECT_EQ(site.captcha.str(), row.captcha);
    const std::string result(row.captcha);
    EXPECT_EQ(site.result.str(), result.substr(0, result.size() - 8) + "/xkcfresult.asp");
    // Both addresses must give the same name, since they share scheme, host and port.
    EXPECT_EQ(SiteName(site.captcha).str(), row.shown);
    EXPECT_EQ(SiteName(site.result).str(), row.shown);
}

// Per the rows, the address lower-cases the scheme but keeps the host's case. The name lower-cases
// the host, adds 80 or 443 when no port was written, and keeps IPv6 brackets.
INSTANTIATE_TEST_SUITE_P(
    Sites, SiteAddress,
    testing::Values(
        SiteRow{"HostAndPort", "127.0.0.1:8936", "http://127.0.0.1:8936/yzm.asp", "127.0.0.1:8936"},
        SiteRow{"HostAlone", "results.example.cn", "http://results.example.cn/yzm.asp",
                "results.example.cn:80"},
        SiteRow{"Http", "http://h:8080", "http://h:8080/yzm.asp", "h:8080"},
        SiteRow{"Https", "https://results.example.cn", "https://results.example.cn/yzm.asp",
                "results.example.cn:443"},
        SiteRow{"HttpsWithPort", "https://h:8443", "https://h:8443/yzm.asp", "h:8443"},
        SiteRow{"SchemeInCapitals", "HTTPS://H:8443", "https://H:8443/yzm.asp", "h:8443"},
        SiteRow{"Ipv6Loopback", "[::1]:8936", "http://[::1]:8936/yzm.asp", "[::1]:8936"},
        SiteRow{"Ipv6WithoutPort", "[2001:db8::1]", "http://[2001:db8::1]/yzm.asp",
                "[2001:db8::1]:80"},
        SiteRow{"Ipv6OverHttps", "https://[2001:DB8::1]:8443", "https://[2001:DB8::1]:8443/yzm.asp",
                "[2001:db8::1]:8443"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SiteAddresses, NoNameForAnAddressWithoutAHost) {
    // An empty address, an ftp address and an unclosed IPv6 bracket all give an empty name.
    EXPECT_EQ(SiteName("").str(), "");
    EXPECT_EQ(SiteName("ftp://h/yzm.asp").str(), "");
    EXPECT_EQ(SiteName("http://[::1/yzm.asp").str(), "");
}

TEST(SiteAddresses, BuiltInHostIsTheBuildConstant) {
    // The macro must expand to a string literal, since it is joined with the literals around it at
    // compile time.
    EXPECT_EQ(CaptchaUrl().str(), "http://" QUORLITH_TEST_BUILT_IN_HOST "/yzm.asp");
    EXPECT_EQ(ResultUrl().str(), "http://" QUORLITH_TEST_BUILT_IN_HOST "/xkcfresult.asp");
}

struct AnswerCase {
    const char* name;
    std::string body;
    const char* contentType;
    // picture means a GIF is expected in the box; rows leaving it false expect the box blanked.
    bool picture = false;  // a GIF arrives

    friend void PrintTo(const AnswerCase& row, std::ostream* os) { *os << row.name; }
};

class CaptchaAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(CaptchaAnswers, PictureBoxAlwaysReceivesTheResult) {
    const AnswerCase& c = GetParam();
    HttpServer server;
    // Every request for the captcha page gets this row's body and content type.
    server.http().Get("/yzm.asp", [&c](const httplib::Request&, httplib::Response& response) {
        response.set_content(c.body, c.contentType);
    });
    ASSERT_TRUE(server.start());

    FakeWindow window;
    // The box starts with stale bytes, so an empty result proves it was overwritten rather than
    // left alone.
    window.picture = Bytes(std::string("previous picture"));
    ReloadCaptcha(window, SiteOf(server));

    // busy while the request waits, and no longer once the picture is set
    EXPECT_EQ(window.calls,
              (std::vector<std::string>{"begin captcha wait", "end wait", "picture picture1"}));
    if (c.picture) {
        // re-encoded: a PNG or JPEG never reaches the box as sent
        EXPECT_EQ(window.picture.str().substr(0, 6), "GIF89a");
        if (std::string(c.contentType) != "image/gif") {
            EXPECT_NE(window.picture.str(), c.body);
        }
    } else {
        // An HTML page or an empty body must leave empty bytes, blanking the box.
        EXPECT_TRUE(window.picture.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CaptchaAnswers,
    testing::Values(AnswerCase{.name = "Png",
                               .body = testing_images::MakeImage("PNG", 60, 20).str(),
                               .contentType = "image/png",
                               .picture = true},
                    AnswerCase{.name = "Jpeg",
                               .body = testing_images::MakeImage("JPEG", 60, 20).str(),
                               .contentType = "image/jpeg",
                               .picture = true},
                    AnswerCase{.name = "Gif",
                               .body = testing_images::MakeImage("GIF", 60, 20).str(),
                               .contentType = "image/gif",
                               .picture = true},
                    AnswerCase{.name = "HtmlErrorPage",
                               .body = "<html><body>500</body></html>",
                               .contentType = "text/html"},
                    AnswerCase{.name = "EmptyBody", .body = "", .contentType = "image/png"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ReloadCaptcha, FailureAfterGoodPictureLeavesTheBoxBlank) {
    HttpServer server;
    // The counter is atomic because the handler may run on another thread than the test. The first
    // request gets a PNG, and every later one gets a 500 with HTML.
    std::atomic<int> requests{0};
    server.http().Get("/yzm.asp", [&](const httplib::Request&, httplib::Response& response) {
        if (requests++ == 0) {
            response.set_content(testing_images::MakeImage("PNG", 60, 20).str(), "image/png");
        } else {
            response.status = 500;
            response.set_content("<html>busy</html>", "text/html");
        }
    });
    ASSERT_TRUE(server.start());

    FakeWindow window;
    ReloadCaptcha(window, SiteOf(server));
    ASSERT_FALSE(window.picture.empty());
    ReloadCaptcha(window, SiteOf(server));
    // Two calls to SetPictureBytes show that the failure still writes the box, with empty bytes,
    // instead of leaving the first picture in place.
    EXPECT_EQ(window.pictureCount, 2);
    EXPECT_TRUE(window.picture.empty());
}

TEST(ReloadCaptcha, UnreachableSiteLeavesTheBoxBlank) {
    FakeWindow window;
    window.picture = Bytes(std::string("previous picture"));
    // For RefusingHost() the box is still written once and emptied, and no message box is shown.
    ReloadCaptcha(window, SiteUrlsForHost(RefusingHost()));
    EXPECT_EQ(window.pictureCount, 1);
    EXPECT_TRUE(window.picture.empty());
    EXPECT_TRUE(window.messages.empty());
}

}  // namespace
}  // namespace quorlith::apptest

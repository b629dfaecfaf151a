// One exchange end to end, checked on the wire: servers on 127.0.0.1 record what arrives and
// answer what each case needs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ClosedPort.h"
#include "Printers.h"
#include "support/HttpServer.h"
#include "support/LoopbackServer.h"
#include "support/WebCall.h"
#include "text/MemoryStream.h"
#include "web/CookieJar.h"
#include "web/ExchangeWorker.h"
#include "web/RequestHeaders.h"
#include "web/RequestRecord.h"
#include "web/WebAccess.h"

namespace quorlith {
namespace {

using support::HeaderCount;
using support::HeaderValue;
using support::HttpServer;
using support::RawReply;
using support::RawServer;
using support::Reply;
using support::RequestBody;
using support::RequestLines;
#ifndef _WIN32
using support::SelfSignedTlsServer;
#endif

// The default Accept line. The table below shows that it is dropped when the caller's own headers
// bring an Accept or an Accept-Language line.
const std::string kAcceptLine =
    "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*";

// Goes through string_view so that the string's length travels with its bytes, high bytes
// included.
Text T(const std::string& s) {
    return Text(std::string_view(s));
}

// Every request gets 200 and the body "hello". The cookie jar is cleared on both sides of each
// test so that cookies stored in one test cannot ride on the next test's requests.
class ExchangeTest : public testing::Test {
protected:
    void SetUp() override { CookieJarClear(); }
    void TearDown() override { CookieJarClear(); }

    RawServer server{[](const std::string&) { return Reply("200 OK", "", "hello"); }};

    std::string Host() const { return "Host: 127.0.0.1:" + std::to_string(server.Port()); }
    std::string Agent() const { return "User-Agent: " + kDefaultAgent.str(); }
};

// Pins the whole default set and its order: Host, User-Agent, Accept, a Referer equal to the
// request's own URL, then Accept-Language. A GET carries no body.
TEST_F(ExchangeTest, GetSendsExactlyTheDefaultLines) {
    Text url = T(server.Url("/p?q=1"));
    EXPECT_EQ(WebAccess(url).str(), "hello");
    ASSERT_EQ(server.RequestCount(), 1u);
    const std::string request = server.Requests()[0];
    EXPECT_EQ(
        RequestLines(request),
        (std::vector<std::string>{"GET /p?q=1 HTTP/1.1", Host(), Agent(), kAcceptLine,
                                  "Referer: " + server.Url("/p?q=1"), "Accept-Language: zh-cn"}));
    EXPECT_EQ(RequestBody(request), "");
}

// Method 1 is POST. The form Content-Type and the Content-Length come after the default lines, and
// the body, percent escapes included, arrives byte for byte.
TEST_F(ExchangeTest, PostSendsFormBodyWithContentLines) {
    Text url = T(server.Url("/xkcfresult.asp"));
    const Bytes body(std::string_view("hkzh=1&sfzh=2&yz=3&B1=%B2%E9"));
    EXPECT_EQ(CallWebAccess(url, {.method = 1, .body = body}).str(), "hello");
    ASSERT_EQ(server.RequestCount(), 1u);
    const std::string request = server.Requests()[0];
    EXPECT_EQ(RequestLines(request),
              (std::vector<std::string>{"POST /xkcfresult.asp HTTP/1.1", Host(), Agent(),
                                        kAcceptLine, "Referer: " + server.Url("/xkcfresult.asp"),
                                        "Accept-Language: zh-cn",
                                        "Content-Type: application/x-www-form-urlencoded",
                                        "Content-Length: " + std::to_string(body.size())}));
    EXPECT_EQ(RequestBody(request), body.str());
}

// The body is 3 << 20 = 3,145,728 bytes. The test requires that no Expect line is sent, that the
// length is declared, and that the whole body reaches the server in the one recorded request. The
// time limit is raised for the size.
TEST_F(ExchangeTest, LargePostGoesWithoutExpect) {
    Text url = T(server.Url("/big"));
    const Bytes body(std::string(3 << 20, 'z'));
    EXPECT_EQ(CallWebAccess(url, {.method = 1, .body = body, .limitSeconds = 20}).str(), "hello");
    ASSERT_EQ(server.RequestCount(), 1u);
    const std::string request = server.Requests()[0];
    EXPECT_EQ(HeaderValue(request, "Expect"), "(none)");
    EXPECT_EQ(HeaderValue(request, "Content-Length"), std::to_string(3 << 20));
    EXPECT_EQ(RequestBody(request), body.str());
}

// An empty POST still declares a length of 0 but sends no Content-Type. The cookie text goes out
// as the Cookie line exactly as given.
TEST_F(ExchangeTest, PostWithEmptyBodyHasNoContentTypeButTheCookieLine) {
    Text url = T(server.Url("/x"));
    CallWebAccess(url, {.method = 1, .cookies = "c=3"});
    const std::string request = server.Requests().at(0);
    EXPECT_EQ(RequestLines(request).at(0), "POST /x HTTP/1.1");
    EXPECT_EQ(HeaderValue(request, "Content-Type"), "(none)");
    EXPECT_EQ(HeaderValue(request, "Content-Length"), "0");
    EXPECT_EQ(HeaderValue(request, "Cookie"), "c=3");
}

// Any method value other than 1 gives a GET, and the body the caller passed is dropped.
TEST_F(ExchangeTest, MethodOtherThanOneIsGet) {
    Text url = T(server.Url("/m"));
    CallWebAccess(url, {.method = 2, .body = Bytes(std::string_view("ignored"))});
    EXPECT_EQ(RequestLines(server.Requests().at(0)).at(0), "GET /m HTTP/1.1");
    EXPECT_EQ(RequestBody(server.Requests().at(0)), "");
}

struct WireCase {
    const char* name;
    // The caller's raw header text, CRLFs and all, handed to the exchange unchanged.
    std::string headers;
    // The lines after Host (and the agent line when agentLine is set), {url} standing for the
    // request's URL.
    bool agentLine = false;
    std::vector<std::string> lines;
};

class HeaderWireTable : public testing::TestWithParam<WireCase> {
protected:
    RawServer server{[](const std::string&) { return Reply("200 OK", "", "ok"); }};
};

// The expected list is the request line and Host, then the agent line if the row asks for it, then
// the row's lines. The first "{url}" in each line is replaced by the address; 5 is the length of
// "{url}".
TEST_P(HeaderWireTable, Lines) {
    const WireCase& c = GetParam();
    const std::string address = server.Url("/w");
    Text url = T(address);
    CallWebAccess(url, {.headers = T(c.headers)});
    ASSERT_EQ(server.RequestCount(), 1u);
    std::vector<std::string> expected{"GET /w HTTP/1.1",
                                      "Host: 127.0.0.1:" + std::to_string(server.Port())};
    if (c.agentLine) expected.push_back("User-Agent: " + kDefaultAgent.str());
    for (std::string line : c.lines) {
        const size_t at = line.find("{url}");
        if (at != std::string::npos) line.replace(at, 5, address);
        expected.push_back(line);
    }
    EXPECT_EQ(RequestLines(server.Requests()[0]), expected);
}

// The caller's lines go right after Host and User-Agent, ahead of the defaults. Text with no final
// CRLF runs into the next default line. A bare RefererNo token suppresses the Referer and is not
// sent itself. A lowercase referer counts as the caller's own. A caller's User-Agent takes the
// place of the default one.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderWireTable,
    testing::Values(
        WireCase{.name = "CallerLineFirst",
                 .headers = "X-A: 1\r\n",
                 .agentLine = true,
                 .lines = {"X-A: 1", kAcceptLine, "Referer: {url}", "Accept-Language: zh-cn"}},
        WireCase{.name = "NoFinalCrLfGluesTheAcceptLine",
                 .headers = "X-A: 1",
                 .agentLine = true,
                 .lines = {"X-A: 1" + kAcceptLine, "Referer: {url}", "Accept-Language: zh-cn"}},
        WireCase{.name = "AcceptLanguageAloneNoAccept",
                 .headers = "Accept-Language: en\r\n",
                 .agentLine = true,
                 .lines = {"Accept-Language: en", "Referer: {url}"}},
        WireCase{.name = "OwnAcceptReplacesDefault",
                 .headers = "Accept: text/html\r\n",
                 .agentLine = true,
                 .lines = {"Accept: text/html", "Referer: {url}", "Accept-Language: zh-cn"}},
        WireCase{.name = "RefererNoSendsNoReferer",
                 .headers = "X-A: 1\r\nRefererNo",
                 .agentLine = true,
                 .lines = {"X-A: 1", kAcceptLine, "Accept-Language: zh-cn"}},
        WireCase{.name = "OwnRefererKept",
                 .headers = "referer: http://elsewhere/\r\n",
                 .agentLine = true,
                 .lines = {"referer: http://elsewhere/", kAcceptLine, "Accept-Language: zh-cn"}},
        WireCase{.name = "OwnAgentSentOnce",
                 .headers = "User-Agent: Foo/1.0\r\n",
                 .lines = {"User-Agent: Foo/1.0", kAcceptLine, "Referer: {url}",
                           "Accept-Language: zh-cn"}},
        WireCase{.name = "BlankValueSentEmpty",
                 .headers = "X-Empty:\r\n",
                 .agentLine = true,
                 .lines = {"X-Empty:", kAcceptLine, "Referer: {url}", "Accept-Language: zh-cn"}}),
    [](const auto& test) { return test.param.name; });

// The blank in the path must become %20. The high query bytes may come either escaped or raw, so
// both forms are accepted. The fragment stays in the request line in both forms.
TEST_F(ExchangeTest, PathBlanksAreEscapedAndTheRestPassesOn) {
    Text url = T(server.Url("/a b?x=1&y=\xD6\xD0#frag"));
    WebAccess(url);
    ASSERT_EQ(server.RequestCount(), 1u);
    const std::string line = RequestLines(server.Requests()[0]).at(0);
    // libcurl escapes bytes above 0x7F itself; the query keeps its shape.
    EXPECT_TRUE(line == "GET /a%20b?x=1&y=%d6%d0#frag HTTP/1.1" ||
                line == "GET /a%20b?x=1&y=\xD6\xD0#frag HTTP/1.1")
        << line;
}

TEST_F(ExchangeTest, HttpsAnywhereMakesTheRequestSecure) {
    // Secure means TLS to port 443 of the host: this plain server on another port hears nothing.
    Text url = T(server.Url("/r?u=https://x"));
    // Starting from a non-empty value shows that the failure path overwrites the returned headers
    // rather than leaving them alone.
    Text headers = "unchanged";
    EXPECT_TRUE(CallWebAccess(url, {.limitSeconds = 10, .returnedHeaders = &headers}).empty());
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(headers, Text(""));
}

// No authority is trusted for the self-signed certificate. The handshake fails, so the body and
// returned headers are empty and the server counts no hits.
TEST(TlsExchange, SelfSignedCertificateGivesEmptyBody) {
#ifdef _WIN32
    // SelfSignedTlsServer is built on OpenSSL, which the Windows build has not.
    GTEST_SKIP() << "no TLS test server on Windows";
#else
    SelfSignedTlsServer tls("secret");
    Text url = T("https://127.0.0.1:" + std::to_string(tls.Port()) + "/");
    Text headers = "unchanged";
    const Bytes body = CallWebAccess(url, {.limitSeconds = 10, .returnedHeaders = &headers});
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(headers, Text(""));
    EXPECT_EQ(tls.Hits(), 0);
#endif
}

// The port written in an https address is the one connected to; the certificate is verified
// against the authority the test trusts, and then the body comes.
TEST(TlsExchange, TrustedCertificateAtTheWrittenPort) {
#ifdef _WIN32
    GTEST_SKIP() << "no TLS test server on Windows";
#else
    SelfSignedTlsServer tls("secret");
    SetTrustedAuthoritiesForTests(tls.CertificatePem());
    Text url = T("https://127.0.0.1:" + std::to_string(tls.Port()) + "/");
    const Bytes body = CallWebAccess(url, {.limitSeconds = 10});
    // Trust is reset before the assertions, so a failing expectation cannot leave the certificate
    // trusted for later tests.
    SetTrustedAuthoritiesForTests("");
    EXPECT_EQ(body.str(), "secret");
    EXPECT_EQ(tls.Hits(), 1);
#endif
}

// The returned headers are the raw block as received: status line, high bytes unchanged, the
// Content-Length and Connection lines that Reply adds, and the final blank line.
TEST_F(ExchangeTest, ReturnsTheRawHeadersOfTheResponse) {
    RawServer headersServer([](const std::string&) {
        return Reply("200 OK", "X-Y: z\r\nX-Gbk: \xD6\xD0\r\n", "body");
    });
    Text url = T(headersServer.Url("/"));
    Text headers;
    EXPECT_EQ(CallWebAccess(url, {.limitSeconds = 10, .returnedHeaders = &headers}).str(), "body");
    EXPECT_EQ(headers.str(),
              "HTTP/1.1 200 OK\r\nX-Y: z\r\nX-Gbk: \xD6\xD0\r\nContent-Length: 4\r\n"
              "Connection: close\r\n\r\n");
}

// A 5000-byte header line comes before the Set-Cookie line. The whole block must come back, and
// the late Set-Cookie must still be turned into cookie text.
TEST_F(ExchangeTest, LongHeaderBlockComesBackWholeWithItsCookies) {
    const std::string filler(5000, 'f');
    RawServer longServer([&](const std::string&) {
        return Reply("200 OK", "X-Filler: " + filler + "\r\nSet-Cookie: late=1; path=/\r\n", "b");
    });
    Text url = T(longServer.Url("/"));
    Text headers;
    Text cookies;
    CallWebAccess(url,
                  {.limitSeconds = 10, .returnedHeaders = &headers, .returnedCookies = &cookies});
    EXPECT_GT(headers.size(), 5000);
    EXPECT_NE(headers.str().find("Set-Cookie: late=1; path=/\r\n"), std::string::npos);
    EXPECT_EQ(cookies, Text("late=1;"));
}

// Three Set-Cookie lines give three semicolons, but only sid=XYZ keeps its pair; the lowercase
// line and the bare flag each add just a ';'.
TEST_F(ExchangeTest, SetCookieLinesGiveTheCookieText) {
    RawServer cookieServer([](const std::string&) {
        return Reply("200 OK",
                     "Set-Cookie: sid=XYZ; path=/\r\nset-cookie: lang=zh\r\nSet-Cookie: flag\r\n",
                     "b");
    });
    Text url = T(cookieServer.Url("/"));
    // Pre-filled so that the check proves the cookie text is overwritten, not appended to.
    Text cookies = "unchanged";
    CallWebAccess(url, {.limitSeconds = 10, .returnedCookies = &cookies});
    EXPECT_EQ(cookies, Text("sid=XYZ;;;"));
}

TEST_F(ExchangeTest, BodyWithZeroBytesComesBackWhole) {
    // The length argument keeps the embedded zeros, so the body holds five bytes.
    const std::string payload("a\0b\0\xFF", 5);
    RawServer binary([&](const std::string&) { return Reply("200 OK", "", payload); });
    Text url = T(binary.Url("/"));
    EXPECT_EQ(WebAccess(url).str(), payload);
}

// The server declares 100000 bytes, sends 5000 and closes. The part that arrived comes back, and
// the five-second check shows that the close ends the wait well before the ten-second limit.
TEST_F(ExchangeTest, ConnectionClosedMidBodyKeepsWhatArrived) {
    const std::string part(5000, 'p');
    RawServer cutter([&](const std::string&) {
        RawReply reply;
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
        reply.bytes = head + part + std::string(95000, 'q');
        reply.sendOnly = head.size() + part.size();
        return reply;
    });
    Text url = T(cutter.Url("/"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CallWebAccess(url, {.limitSeconds = 10}).str(), part);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// ClosedPort gives a port that refuses the connection. The body comes back empty, and both outputs
// are overwritten with empty text.
TEST_F(ExchangeTest, ConnectionRefusedGivesEmptyBody) {
    Text url = T("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/");
    Text headers = "unchanged";
    Text cookies = "unchanged";
    EXPECT_TRUE(
        CallWebAccess(
            url, {.limitSeconds = 10, .returnedHeaders = &headers, .returnedCookies = &cookies})
            .empty());
    EXPECT_EQ(headers, Text(""));
    EXPECT_EQ(cookies, Text(""));
}

class RedirectTest : public testing::Test {
protected:
    // Paths are matched with spaces on both sides in the request line, so /from cannot match
    // /fromage or /to. Unmatched paths answer 200 "arrived".
    RawServer server{[](const std::string& request) {
        const std::string line = RequestLines(request).at(0);
        if (line.find(" /from ") != std::string::npos) {
            return Reply("302 Found", "Location: /to\r\n", "moved");
        }
        if (line.find(" /loop ") != std::string::npos) {
            return Reply("302 Found", "Location: /loop\r\n", "again");
        }
        if (line.find(" /ftp ") != std::string::npos) {
            return Reply("302 Found", "Location: ftp://127.0.0.1/x\r\n", "ftp");
        }
        return Reply("200 OK", "", "arrived");
    }};
};

// Redirects are followed by default. The returned headers are those of the last response, and the
// server sees two requests.
TEST_F(RedirectTest, FollowedWhenOn) {
    Text url = T(server.Url("/from"));
    Text headers;
    EXPECT_EQ(CallWebAccess(url, {.limitSeconds = 10, .returnedHeaders = &headers}).str(),
              "arrived");
    EXPECT_EQ(headers.str().rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << headers.str();
    EXPECT_EQ(server.RequestCount(), 2u);
}

// With redirects off, the 302's own body and headers come back and only one request is made.
TEST_F(RedirectTest, NotFollowedWhenOff) {
    Text url = T(server.Url("/from"));
    Text headers;
    const Bytes body =
        CallWebAccess(url, {.limitSeconds = 10, .returnedHeaders = &headers, .redirects = false});
    EXPECT_EQ(body.str(), "moved");
    EXPECT_EQ(headers.str().rfind("HTTP/1.1 302 Found\r\n", 0), 0u) << headers.str();
    EXPECT_EQ(server.RequestCount(), 1u);
}

// After a 302 the POST becomes a GET for /to with no Content-Length. The three-second bound checks
// that the second exchange does not stall waiting on a body that is never sent.
TEST_F(RedirectTest, PostTurnedIntoGetCarriesNoBodyLength) {
    Text url = T(server.Url("/from"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CallWebAccess(
                  url, {.method = 1, .body = Bytes(std::string_view("a=1")), .limitSeconds = 10})
                  .str(),
              "arrived");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    ASSERT_EQ(server.RequestCount(), 2u);
    const std::string second = server.Requests()[1];
    EXPECT_EQ(RequestLines(second).at(0), "GET /to HTTP/1.1");
    EXPECT_EQ(HeaderValue(second, "Content-Length"), "(none)");
}

// /loop points at itself. Eleven requests means the first one plus ten followed hops before the
// chain is cut.
TEST_F(RedirectTest, EndlessChainStopsAtTheBound) {
    Text url = T(server.Url("/loop"));
    CallWebAccess(url, {.limitSeconds = 10});
    EXPECT_EQ(server.RequestCount(), 11u);
}

// The method after a redirect, as libcurl changes it when it follows one itself.
struct MethodCase {
    const char* name;
    const char* status;
    int method;              // of the first request: 1 POST, otherwise GET
    std::string secondLine;  // the request line of the redirected request
    std::string secondBody;  // and its body
};

class RedirectMethod : public testing::TestWithParam<MethodCase> {};

TEST_P(RedirectMethod, AsLibcurlFollows) {
    const MethodCase& row = GetParam();
    // row is captured by reference. The server lives only inside this test body, while GetParam's
    // row outlives it.
    RawServer server([&row](const std::string& request) {
        if (RequestLines(request).at(0).find(" /from ") != std::string::npos) {
            return Reply(row.status, "Location: /to\r\n", "moved");
        }
        return Reply("200 OK", "", "arrived");
    });
    Text url = T(server.Url("/from"));
    EXPECT_EQ(
        CallWebAccess(
            url, {.method = row.method, .body = Bytes(std::string_view("a=1")), .limitSeconds = 10})
            .str(),
        "arrived");
    ASSERT_EQ(server.RequestCount(), 2u);
    const std::string second = server.Requests()[1];
    EXPECT_EQ(RequestLines(second).at(0), row.secondLine);
    EXPECT_EQ(RequestBody(second), row.secondBody);
}

// 301, 302 and 303 turn a POST into a body-less GET; 307 and 308 repeat the POST with its body; a
// GET after a 307 stays a GET and still carries no body.
INSTANTIATE_TEST_SUITE_P(Cases, RedirectMethod,
                         testing::Values(MethodCase{.name = "PostAfter301",
                                                    .status = "301 Moved Permanently",
                                                    .method = 1,
                                                    .secondLine = "GET /to HTTP/1.1",
                                                    .secondBody = ""},
                                         MethodCase{.name = "PostAfter302",
                                                    .status = "302 Found",
                                                    .method = 1,
                                                    .secondLine = "GET /to HTTP/1.1",
                                                    .secondBody = ""},
                                         MethodCase{.name = "PostAfter303",
                                                    .status = "303 See Other",
                                                    .method = 1,
                                                    .secondLine = "GET /to HTTP/1.1",
                                                    .secondBody = ""},
                                         MethodCase{.name = "PostAfter307",
                                                    .status = "307 Temporary Redirect",
                                                    .method = 1,
                                                    .secondLine = "POST /to HTTP/1.1",
                                                    .secondBody = "a=1"},
                                         MethodCase{.name = "PostAfter308",
                                                    .status = "308 Permanent Redirect",
                                                    .method = 1,
                                                    .secondLine = "POST /to HTTP/1.1",
                                                    .secondBody = "a=1"},
                                         MethodCase{.name = "GetAfter307",
                                                    .status = "307 Temporary Redirect",
                                                    .method = 0,
                                                    .secondLine = "GET /to HTTP/1.1",
                                                    .secondBody = ""}),
                         [](const auto& test) { return std::string(test.param.name); });

// The caller's credentials go to the scheme, host and port the call was made to, and no
// further; its other lines go along on every hop.
TEST(RedirectToAnotherHost, CarriesNoCookieOrAuthorizationLine) {
    // Same address, different port, so it counts as another host for the credential rule.
    RawServer other([](const std::string&) { return Reply("200 OK", "", "other"); });
    const std::string target = other.Url("/elsewhere");
    // /same answers 200. /local redirects to /same on this server, and any other path redirects to
    // the other server's absolute URL.
    RawServer first([&](const std::string& request) {
        if (RequestLines(request).at(0).find(" /same ") != std::string::npos) {
            return Reply("200 OK", "", "same");
        }
        const bool toSameHost = RequestLines(request).at(0).find(" /local ") != std::string::npos;
        return Reply("302 Found",
                     "Location: " + (toSameHost ? std::string("/same") : target) + "\r\n", "");
    });
    const Text headers = "Authorization: Basic dTpw\r\nX-Mine: 1\r\n";
    Text url = T(first.Url("/away"));
    EXPECT_EQ(CallWebAccess(url, {.headers = headers, .cookies = "c=1", .limitSeconds = 10}).str(),
              "other");
    ASSERT_EQ(other.RequestCount(), 1u);
    EXPECT_EQ(HeaderValue(other.Requests()[0], "Cookie"), "(none)");
    EXPECT_EQ(HeaderValue(other.Requests()[0], "Authorization"), "(none)");
    EXPECT_EQ(HeaderValue(other.Requests()[0], "X-Mine"), "1");

    url = T(first.Url("/local"));
    EXPECT_EQ(CallWebAccess(url, {.headers = headers, .cookies = "c=1", .limitSeconds = 10}).str(),
              "same");
    // The three requests are /away, /local and /same. The third is the same-host hop and keeps
    // both the cookie and the Authorization line.
    ASSERT_EQ(first.RequestCount(), 3u);
    EXPECT_EQ(HeaderValue(first.Requests()[2], "Cookie"), "c=1");
    EXPECT_EQ(HeaderValue(first.Requests()[2], "Authorization"), "Basic dTpw");
}

// An ftp Location is not followed. Only the first request is made, and "arrived" never comes back.
TEST_F(RedirectTest, OnlyHttpAndHttpsAreFollowed) {
    Text url = T(server.Url("/ftp"));
    Text headers;
    const Bytes body = CallWebAccess(url, {.limitSeconds = 10, .returnedHeaders = &headers});
    EXPECT_NE(body.str(), "arrived");
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST(RedirectToHttps, IsFollowedFromHttp) {
#ifdef _WIN32
    // SelfSignedTlsServer is built on OpenSSL, which the Windows build has not.
    GTEST_SKIP() << "no TLS test server on Windows";
#else
    // Followed to the TLS server, whose certificate nobody vouches for: the body is empty, not
    // the redirect's own.
    SelfSignedTlsServer tls("secret");
    const std::string target = "https://127.0.0.1:" + std::to_string(tls.Port()) + "/";
    RawServer server([&](const std::string&) {
        return Reply("302 Found", "Location: " + target + "\r\n", "moved");
    });
    Text url = T(server.Url("/"));
    Text headers;
    EXPECT_TRUE(CallWebAccess(url, {.limitSeconds = 10, .returnedHeaders = &headers}).empty());
    // The plain server sees only its one request. The TLS server counts no hit because the
    // handshake is refused.
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(tls.Hits(), 0);
#endif
}

// --- redirects kept on the host --------------------------------------------------------------

// Where a redirect points, from a site on 127.0.0.1 at one port.
enum class Target {
    kSamePath,          // a path on the site
    kSameAddress,       // the site's own address written out
    kOtherName,         // another host name (resolving to 127.0.0.1), the site's port
    kOtherPort,         // 127.0.0.1, another port
    kOtherNameAndPort,  // both
    kHttpsSameHost,     // https on the site's host at another port: TLS vouches for the host
    kHttpsOtherName,    // https on another host name
};

// followed says whether, with the hop bound to the host, the redirect should be taken. PrintTo
// lets gtest show the row's name in failure output instead of raw bytes.
struct BoundRedirectCase {
    const char* name;
    Target target;
    bool followed;

    friend void PrintTo(const BoundRedirectCase& row, std::ostream* os) { *os << row.name; }
};

// Every target row runs once with each of these five statuses.
const char* const kRedirectStatuses[] = {"301 Moved Permanently", "302 Found", "303 See Other",
                                         "307 Temporary Redirect", "308 Permanent Redirect"};

// The site answers a POST to /form with a redirect to the target; a second server on another
// port records whatever reaches it. "other.test" stands for another host: libcurl is told it
// lives on 127.0.0.1.
class BoundRedirect : public testing::TestWithParam<std::tuple<const char*, BoundRedirectCase>> {
protected:
    void SetUp() override {
        CookieJarClear();
        elsewhere_.HandleOthers(
            [](support::Connection& c) { c.Send(support::Response("200 OK", "", "elsewhere")); });
        SetResolveOverrides({"other.test:" + std::to_string(site_.Port()) + ":127.0.0.1",
                             "other.test:" + std::to_string(elsewhere_.Port()) + ":127.0.0.1"});
    }
    void TearDown() override {
        // Clearing the overrides keeps other.test from resolving in later tests.
        SetResolveOverrides({});
        CookieJarClear();
    }

    // Builds the Location for a target. The final return is reached only by a value outside the
    // enum.
    std::string Location(Target target) const {
        const std::string sitePort = std::to_string(site_.Port());
        const std::string otherPort = std::to_string(elsewhere_.Port());
        switch (target) {
            case Target::kSamePath:
                return "/page";
            case Target::kSameAddress:
                return site_.Url("/page");
            case Target::kOtherName:
                return "http://other.test:" + sitePort + "/page";
            case Target::kOtherPort:
                return "http://127.0.0.1:" + otherPort + "/page";
            case Target::kOtherNameAndPort:
                return "http://other.test:" + otherPort + "/page";
            case Target::kHttpsSameHost:
                return "https://127.0.0.1:" + otherPort + "/page";
            case Target::kHttpsOtherName:
                return "https://other.test:" + otherPort + "/page";
        }
        return {};
    }

    // Posts a=1 to /form, answered with the status and a Location naming the target.
    Bytes Post(const char* status, Target target, const ExchangeBounds& bounds, Text* headers) {
        const std::string location = Location(target);
        site_.Handle("/form", [status, location](support::Connection& c) {
            c.Send(support::Response(status, "Location: " + location + "\r\n", "moved"));
        });
        site_.Handle("/page", [](support::Connection& c) {
            c.Send(support::Response("200 OK", "", "site page"));
        });
        Text url = T(site_.Url("/form"));
        return CallWebAccessWithin(bounds, url,
                                   {.method = 1,
                                    .body = Bytes(std::string_view("a=1")),
                                    .limitSeconds = 10,
                                    .returnedHeaders = headers});
    }

    support::LoopbackServer site_;
    support::LoopbackServer elsewhere_;
};

// OtherName reaches the site's own address and port under another name, which is why it counts
// toward toSite. The row still expects the bound to refuse it, so the name matters and not only
// the address.
TEST_P(BoundRedirect, LeadsOnlyToTheHostAskedFor) {
    const auto& [status, row] = GetParam();
    Text headers;
    const Bytes body = Post(status, row.target, {.redirectsStayOnHost = true}, &headers);
    const bool toSite = row.target == Target::kSamePath || row.target == Target::kSameAddress ||
                        row.target == Target::kOtherName;
    // A followed hop to the site must end on /page with a Host of the site itself. The only other
    // followed target is the https one, whose handshake lands on the plain server.
    if (row.followed) {
        if (toSite) {
            EXPECT_EQ(body.str(), "site page");
            EXPECT_EQ(headers.str().rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << headers.str();
            ASSERT_EQ(site_.RequestCount(), 2u);
            EXPECT_EQ(HeaderValue(site_.Requests()[1], "Host"), site_.Host());
        } else {
            // a TLS handshake, which the plain server cannot answer
            ASSERT_EQ(elsewhere_.ConnectionCount(), 1u);
            ASSERT_FALSE(elsewhere_.Arrivals()[0].empty());
            EXPECT_EQ(elsewhere_.Arrivals()[0][0], '\x16');
        }
        return;
    }
    // The redirect's own answer, without its body; nothing went anywhere else.
    EXPECT_EQ(body.str(), "");
    // The headers must start with the exact status line of the redirect, for example "HTTP/1.1 303
    // See Other".
    EXPECT_EQ(headers.str().rfind(std::string("HTTP/1.1 ") + status + "\r\n", 0), 0u)
        << headers.str();
    EXPECT_EQ(site_.RequestCount(), 1u);
    EXPECT_EQ(elsewhere_.ConnectionCount(), 0u);
}

// Test names take the status code's first three characters, for example 307ToOtherName.
INSTANTIATE_TEST_SUITE_P(
    Targets, BoundRedirect,
    testing::Combine(
        testing::ValuesIn(kRedirectStatuses),
        testing::Values(
            BoundRedirectCase{.name = "SamePath", .target = Target::kSamePath, .followed = true},
            BoundRedirectCase{
                .name = "SameAddress", .target = Target::kSameAddress, .followed = true},
            BoundRedirectCase{.name = "OtherName", .target = Target::kOtherName, .followed = false},
            BoundRedirectCase{.name = "OtherPort", .target = Target::kOtherPort, .followed = false},
            BoundRedirectCase{
                .name = "OtherNameAndPort", .target = Target::kOtherNameAndPort, .followed = false},
            BoundRedirectCase{
                .name = "HttpsSameHost", .target = Target::kHttpsSameHost, .followed = true},
            BoundRedirectCase{
                .name = "HttpsOtherName", .target = Target::kHttpsOtherName, .followed = false})),
    [](const auto& test) {
        const std::string status = std::get<0>(test.param);
        return status.substr(0, 3) + "To" + std::get<1>(test.param).name;
    });

// Without the bound the same redirects are followed: the servers above do see what is sent to
// another name or port, so their silence under the bound says something.
TEST_F(BoundRedirect, WithoutTheBoundOtherHostsAndPortsAreReached) {
    // Empty bounds: the 307 to other.test reaches the site with an other.test Host, and the 308 to
    // another port reaches elsewhere_ with the POST body a=1 intact.
    Text headers;
    EXPECT_EQ(Post("307 Temporary Redirect", Target::kOtherName, {}, &headers).str(), "site page");
    ASSERT_EQ(site_.RequestCount(), 2u);
    EXPECT_EQ(HeaderValue(site_.Requests()[1], "Host"),
              "other.test:" + std::to_string(site_.Port()));
    EXPECT_EQ(Post("308 Permanent Redirect", Target::kOtherPort, {}, &headers).str(), "elsewhere");
    ASSERT_EQ(elsewhere_.RequestCount(), 1u);
    EXPECT_EQ(RequestBody(elsewhere_.Requests()[0]), "a=1");
}

// The two servers answer with different bodies, so the reply shows which one was reached.
class ProxyTest : public testing::Test {
protected:
    RawServer proxy{[](const std::string&) { return Reply("200 OK", "", "via proxy"); }};
    RawServer target{[](const std::string&) { return Reply("200 OK", "", "direct"); }};
};

// Through the proxy, the request line carries the absolute URL and Host names the target. No
// Proxy-Connection line is sent, and the Referer is the full address.
TEST_F(ProxyTest, HttpRequestGoesThroughTheProxy) {
    const std::string address = target.Url("/p?q=1");
    Text url = T(address);
    EXPECT_EQ(CallWebAccess(url, {.proxy = T("127.0.0.1:" + std::to_string(proxy.Port()))}).str(),
              "via proxy");
    EXPECT_EQ(target.RequestCount(), 0u);
    ASSERT_EQ(proxy.RequestCount(), 1u);
    const std::string request = proxy.Requests()[0];
    EXPECT_EQ(RequestLines(request).at(0), "GET " + address + " HTTP/1.1");
    EXPECT_EQ(HeaderValue(request, "Host"), "127.0.0.1:" + std::to_string(target.Port()));
    EXPECT_EQ(HeaderValue(request, "Proxy-Connection"), "(none)");
    EXPECT_EQ(HeaderValue(request, "Referer"), address);
}

TEST_F(ProxyTest, NoProxyGoesDirect) {
    Text url = T(target.Url("/"));
    // Empty proxy text means a direct connection.
    EXPECT_EQ(CallWebAccess(url, {.proxy = ""}).str(), "direct");
    EXPECT_EQ(proxy.RequestCount(), 0u);
}

// The https request skips the given HTTP proxy; the body is empty only because no authority
// vouches for the certificate.
TEST_F(ProxyTest, SecureRequestDoesNotUseTheHttpProxy) {
#ifdef _WIN32
    // SelfSignedTlsServer is built on OpenSSL, which the Windows build has not.
    GTEST_SKIP() << "no TLS test server on Windows";
#else
    SelfSignedTlsServer tls("secret");
    Text url = T("https://127.0.0.1:" + std::to_string(tls.Port()) + "/");
    EXPECT_TRUE(CallWebAccess(url, {.proxy = T("127.0.0.1:" + std::to_string(proxy.Port())),
                                    .limitSeconds = 10})
                    .empty());
    EXPECT_EQ(proxy.RequestCount(), 0u);
#endif
}

// The captcha page sets the session cookie; the query, made without cookie text, must carry it.
class CookieFlowTest : public testing::Test {
protected:
    // /set-other sets a cookie for localhost while the site is reached as 127.0.0.1. /delete
    // expires the session cookie with Max-Age=0. echo returns each Cookie line in brackets, or
    // "(none)" when there is none. The server starts only after every route is in place.
    void SetUp() override {
        CookieJarClear();
        site.http().Get("/yzm.asp", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "ASPSESSIONIDQ=abc; path=/");
            res.set_content("GIF89a", "image/gif");
        });
        site.http().Get("/set-other", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "evil=1; Domain=localhost; path=/");
            res.set_content("set", "text/plain");
        });
        site.http().Get("/delete", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "ASPSESSIONIDQ=; Max-Age=0; path=/");
            res.set_content("deleted", "text/plain");
        });
        site.http().Get("/set-b", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "b=2; path=/");
            res.set_content("b", "text/plain");
        });
        site.http().Get("/set-fed", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "fed=1; path=/");
            res.set_content("fed", "text/plain");
        });
        const auto echo = [](const httplib::Request& req, httplib::Response& res) {
            std::string cookies;
            for (const auto& [name, value] : req.headers) {
                if (name == "Cookie") cookies += "[" + value + "]";
            }
            res.set_content(cookies.empty() ? "(none)" : cookies, "text/plain");
        };
        site.http().Post("/xkcfresult.asp", echo);
        site.http().Get("/echo", echo);
        ASSERT_TRUE(site.start());
    }
    void TearDown() override { CookieJarClear(); }

    // The yz=1 body is always passed, but only a method 1 call sends it; other methods drop it.
    std::string Fetch(const std::string& address, int method = 0, const Text& cookies = "") {
        Text url = T(address);
        return CallWebAccess(url, {.method = method,
                                   .body = Bytes(std::string_view("yz=1")),
                                   .cookies = cookies,
                                   .limitSeconds = 10})
            .str();
    }

    HttpServer site;
};

TEST_F(CookieFlowTest, CaptchaCookieReachesTheQuery) {
    // The captcha fetch stores the session cookie in the jar, and the POST, made without cookie
    // text, sends it.
    EXPECT_EQ(Fetch(site.url("/yzm.asp")), "GIF89a");
    EXPECT_EQ(Fetch(site.url("/xkcfresult.asp"), 1), "[ASPSESSIONIDQ=abc]");
}

// When cookie text is given, only that text is sent; the stored session cookie is not added. The
// fed=1 cookie set during such a call is not stored, as the last echo shows.
TEST_F(CookieFlowTest, CookieTextNeitherUsesNorFeedsTheStore) {
    Fetch(site.url("/yzm.asp"));
    EXPECT_EQ(Fetch(site.url("/echo"), 0, "mine=1"), "[mine=1]");
    Fetch(site.url("/set-fed"), 0, "mine=1");
    EXPECT_EQ(Fetch(site.url("/echo")), "[ASPSESSIONIDQ=abc]");
}

// The host name localhost differs from the address the cookie came from, so the Domain attribute
// is refused and nothing is sent.
TEST_F(CookieFlowTest, DomainNamingAnotherHostNeverReachesIt) {
    Fetch(site.url("/set-other"));
    Text url = T("http://localhost:" + std::to_string(site.port()) + "/echo");
    EXPECT_EQ(CallWebAccess(url, {.limitSeconds = 10}).str(), "(none)");
}

TEST_F(CookieFlowTest, ServerDeletesItsCookie) {
    Fetch(site.url("/yzm.asp"));
    // Max-Age=0 removes the stored cookie, so the echo sees no Cookie line at all.
    Fetch(site.url("/delete"));
    EXPECT_EQ(Fetch(site.url("/echo")), "(none)");
}

TEST_F(CookieFlowTest, CookiesSetAcrossARedirectAreKept) {
    // Added after start; the route serves hop=1 together with a redirect to /echo.
    site.http().Get("/hop", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "hop=1; path=/");
        res.set_redirect("/echo");
    });
    // The redirected request already carries it, and so does a later one.
    EXPECT_EQ(Fetch(site.url("/hop")), "[hop=1]");
    EXPECT_EQ(Fetch(site.url("/echo")), "[hop=1]");
}

// The worker's own record, written by hand: the shapes WebAccess itself never writes.
class WorkerRecordTest : public testing::Test {
protected:
    void SetUp() override { stream = StreamOpen(); }
    void TearDown() override { StreamClose(stream); }

    // Writes the record at the start of the stream and lets the worker rewrite that stream in
    // place. It then reads back kRecordSlots slots, whatever length the record had going in.
    RequestRecord Run(const RequestRecord& record) {
        EXPECT_TRUE(StreamRewind(stream));
        EXPECT_TRUE(StreamWriteList(stream, record));
        ExchangeWorker(stream);
        RequestRecord back(kRecordSlots);
        EXPECT_TRUE(StreamRewind(stream));
        EXPECT_TRUE(StreamReadList(stream, back));
        return back;
    }

    static Bytes B(const std::string& s) { return Bytes(std::string_view(s)); }

    RawServer server{[](const std::string& request) {
        if (RequestLines(request).at(0).find(" /from ") != std::string::npos) {
            return Reply("302 Found", "Location: /to\r\n", "moved");
        }
        return Reply("200 OK", "", "arrived");
    }};
    StreamHandle stream = 0;
};

TEST_F(WorkerRecordTest, ShortRecordIsPaddedAndRun) {
    // Only the URL and method slots are given. The rest are filled with empty slots, the redirect
    // slot stays empty in the result, and the body comes straight from /to.
    const RequestRecord back = Run({B(server.Url("/to")), B("GET")});
    EXPECT_EQ(back[kResponseBody].str(), "arrived");
    EXPECT_TRUE(back[kRequestRedirects].empty());
}

TEST_F(WorkerRecordTest, OnlyTheTrueTextAllowsRedirects) {
    // Slot order, as the later tests show: URL, method, proxy, headers, body, cookies, redirects.
    // "true", "1" and this byte string all leave redirects off, and each comes back unchanged in
    // its slot.
    for (const char* word : {"true", "1", "\xBC\xD9"}) {
        const RequestRecord back =
            Run({B(server.Url("/from")), B("GET"), B(""), B(""), B(""), B(""), B(word)});
        EXPECT_EQ(back[kResponseBody].str(), "moved") << word;
        EXPECT_EQ(back[kRequestRedirects].str(), word);
    }
    const RequestRecord back =
        Run({B(server.Url("/from")), B("GET"), B(""), B(""), B(""), B(""), B("\xD5\xE6")});
    EXPECT_EQ(back[kResponseBody].str(), "arrived");
}

// PUT is neither GET nor POST, so nothing goes out. The response slots come back empty and the
// request slots as they were written.
TEST_F(WorkerRecordTest, OtherMethodSendsNothing) {
    const RequestRecord back = Run(
        {B(server.Url("/to")), B("PUT"), B(""), B("X: 1\r\n"), B("body"), B("c=1"), B("\xD5\xE6")});
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_TRUE(back[kResponseBody].empty());
    EXPECT_TRUE(back[kResponseCookies].empty());
    EXPECT_TRUE(back[kResponseHeaders].empty());
    EXPECT_EQ(back[kRequestHeaders].str(), "X: 1\r\n");
    EXPECT_EQ(back[kRequestBody].str(), "body");
}

// The blank in the host sends the call down the failure path. Every request slot comes back as
// written, and the response slots come back empty.
TEST_F(WorkerRecordTest, UnusableHostTakesTheFailurePath) {
    const RequestRecord back = Run({B("http://bad host/x"), B("GET"), B("proxy:1"), B("X: 1\r\n"),
                                    B("body"), B("c=1"), B("\xD5\xE6")});
    EXPECT_TRUE(back[kResponseBody].empty());
    // Neither the method nor the caller's cookie text come back as results.
    EXPECT_TRUE(back[kResponseCookies].empty());
    EXPECT_TRUE(back[kResponseHeaders].empty());
    EXPECT_EQ(back[kRequestProxy].str(), "proxy:1");
    EXPECT_EQ(back[kRequestHeaders].str(), "X: 1\r\n");
    EXPECT_EQ(back[kRequestBody].str(), "body");
    EXPECT_EQ(back[kRequestRedirects].str(), "\xD5\xE6");
}

// A zero byte would cut the URL or the cookie text where the record is read as text; CR and LF
// would add header lines. Nothing is sent.
TEST_F(WorkerRecordTest, LineBreakOrZeroInUrlOrCookieTextSendsNothing) {
    // Whole records: each run overwrites the last one in the same stream.
    const auto record = [](const std::string& url, const std::string& cookies) {
        // Every slot is written each time, so nothing from the previous run is left in the stream.
        return RequestRecord{B(url), B("GET"), B(""), B(""), B(""), B(cookies), B("")};
    };
    const std::string url = server.Url("/to");
    // The four refused records: a zero in the URL, a CRLF in the URL, a zero and CRLF in the
    // cookies, and a lone LF in the cookies. The lengths keep the zero bytes.
    for (const RequestRecord& refused :
         {record(url + std::string("\0X", 2), ""), record(url + "\r\nX: 1", ""),
          record(url, std::string("a=1\0\r\nX: 1", 11)), record(url, "a=1\nX: 1")}) {
        const RequestRecord back = Run(refused);
        EXPECT_TRUE(back[kResponseBody].empty());
        EXPECT_TRUE(back[kResponseHeaders].empty());
    }
    // No request reaches the server within the wait, even though four records were run.
    EXPECT_FALSE(server.WaitForRequests(1, 300));
    // The same record without them is sent.
    EXPECT_EQ(Run(record(url, "a=1"))[kResponseBody].str(), "arrived");
}

// A body bound of the worker's caller: a body up to it comes back whole; one over it, declared
// or not, gives the failure path's empty slots and is said to be over the bound.
class BodyBoundTest : public WorkerRecordTest,
                      public testing::WithParamInterface<std::tuple<size_t, bool>> {};

TEST_P(BodyBoundTest, UpToTheBoundWholeBeyondItNothing) {
    // Not a structured binding: the lambda below captures `declared`, which clang 14 refuses.
    const size_t size = std::get<0>(GetParam());
    const bool declared = std::get<1>(GetParam());
    // Sizes 0, 9 and 10 are within the bound; 11 and 5000 are over it.
    constexpr int64_t kBound = 10;
    const std::string body(size, 'b');
    // A declared reply gets its Content-Length from Reply. An undeclared one has no length and
    // ends only when the connection closes, so the bound must be kept while reading.
    RawServer sized([&](const std::string&) {
        return declared
                   ? Reply("200 OK", "Set-Cookie: c=1; path=/\r\n", body)
                   : RawReply{
                         "HTTP/1.1 200 OK\r\nSet-Cookie: c=1; path=/\r\nConnection: close\r\n\r\n" +
                         body};
    });
    // No rewind is needed: the stream is newly opened by SetUp.
    ASSERT_TRUE(StreamWriteList(stream, {B(sized.Url("/")), B("GET")}));
    ExchangeControl control;
    // Starting from true means a false result proves that the worker wrote the flag.
    bool overBound = true;  // written either way
    ExchangeWorker(stream, control, ExchangeBounds{.bodyLimit = kBound}, &overBound);
    RequestRecord back(kRecordSlots);
    ASSERT_TRUE(StreamRewind(stream));
    ASSERT_TRUE(StreamReadList(stream, back));
    // Over the bound, the body, the cookies and the headers all come back empty, even though the
    // server sent a cookie and a complete reply.
    const bool within = size <= static_cast<size_t>(kBound);
    EXPECT_EQ(overBound, !within);
    EXPECT_EQ(back[kResponseBody].str(), within ? body : "");
    EXPECT_EQ(back[kResponseCookies].str(), within ? "c=1;" : "");
    EXPECT_EQ(back[kResponseHeaders].empty(), !within);
}

// Ten cases: five sizes, each with and without a declared length.
INSTANTIATE_TEST_SUITE_P(Sizes, BodyBoundTest,
                         testing::Combine(testing::Values(0, 9, 10, 11, 5000), testing::Bool()));

TEST_F(WorkerRecordTest, UnreadableRecordLeavesTheStreamAlone) {
    ASSERT_TRUE(StreamWriteList(stream, {B("abc")}));
    ASSERT_TRUE(StreamRewind(stream));
    // Overwrites the start of the written list with one text byte, so the stream no longer holds a
    // readable record.
    ASSERT_TRUE(StreamWriteText(stream, "\x64"));
    ExchangeWorker(stream);
    std::vector<Bytes> back(1);
    ASSERT_TRUE(StreamRewind(stream));
    // The worker wrote nothing back, so the stream is still unreadable, and no request was made.
    EXPECT_FALSE(StreamReadList(stream, back));
    EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
}  // namespace quorlith

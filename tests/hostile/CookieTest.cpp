// Cookies a hostile server sets: ones that name another host's domain, ones set by the host a
// redirect leads to, ones set twice under two guises, and floods of 10,000 Set-Cookie lines. The
// process-wide cookie store keeps every cookie to the host that set it, sends it once, and stays
// bounded, so a cookie never reaches another host and a flood does not slow every later request.
// Named hosts are served on loopback addresses through the exchange's resolver override.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "HostileServer.h"
#include "TimedCall.h"
#include "support/WebCall.h"
#include "web/CookieJar.h"
#include "web/ExchangeWorker.h"
#include "web/WebAccess.h"
#include "worker/WorkerThread.h"

namespace quorlith::hostile {
namespace {

using namespace std::chrono_literals;

constexpr int kLimit = 10;

// Answers with the Cookie line the request carried, "(none)" when it carried none.
void EchoCookies(Connection& c) {
    c.Send(Response("200 OK", "", HeaderValue(c.request(), "Cookie")));
}

// Short lines, so that 10,000 of them stay below the bound the client sets on a header block
// (300 KiB, where the exchange is cut off with an empty body).
std::string Flood(const std::string& prefix, int count, const std::string& body) {
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "Set-Cookie: " + prefix + std::to_string(i) + "=v;\r\n";
    return Response("200 OK", lines, body);
}

size_t StoredFor(const std::string& host) {
    const std::vector<std::string> lines = CookieJarLines();
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(),
                      [&](const std::string& line) { return line.rfind(host + "\t", 0) == 0; }));
}

class HostileCookies : public testing::Test {
protected:
    void SetUp() override {
        CookieJarClear();
        for (HostileServer* server : {&setter_, &otherAddress_, &byName_})
            server->Handle("/echo", EchoCookies);
    }
    void TearDown() override {
        EXPECT_TRUE(WaitForWorkerThreads(5s));
        CookieJarClear();
    }

    // The Cookie line that a GET of url carried.
    static std::string CookieLineSentTo(const std::string& url) {
        return TimedGet(url, kLimit).body.str();
    }
    std::string ByNameUrl() const {
        return "http://localhost:" + std::to_string(byName_.Port()) + "/echo";
    }

    HostileServer setter_;                     // 127.0.0.1
    HostileServer otherAddress_{"127.0.0.2"};  // another host by address
    HostileServer byName_;                     // 127.0.0.1 again, reached as "localhost"
};

TEST_F(HostileCookies, DomainOfAnotherHostNeverReachesIt) {
    setter_.Handle("/set", [](Connection& c) {
        c.Send(Response("200 OK",
                        "Set-Cookie: own=1; Path=/\r\n"
                        "Set-Cookie: toOther=1; Domain=127.0.0.2; Path=/\r\n"
                        "Set-Cookie: toDotted=1; Domain=.0.0.2; Path=/\r\n"
                        "Set-Cookie: toTail=1; Domain=0.0.1; Path=/\r\n"
                        "Set-Cookie: toName=1; Domain=localhost; Path=/\r\n"
                        "Set-Cookie: toDottedName=1; Domain=.localhost; Path=/\r\n"
                        "Set-Cookie: toEveryone=1; Domain=.; Path=/\r\n",
                        "set"));
    });
    ASSERT_EQ(TimedGet(setter_.Url("/set"), kLimit).body.str(), "set");

    // The setter's own cookie is stored and sent back: the store works at all.
    EXPECT_NE(CookieLineSentTo(setter_.Url("/echo")).find("own=1"), std::string::npos);
    EXPECT_EQ(CookieLineSentTo(otherAddress_.Url("/echo")), "(none)");
    EXPECT_EQ(CookieLineSentTo(ByNameUrl()), "(none)");
    for (const std::string& line : CookieJarLines())
        EXPECT_EQ(line.rfind("127.0.0.1\t", 0), 0u) << "stored for another host: " << line;
}

TEST_F(HostileCookies, FloodOfTenThousandStaysBoundedAndAtHome) {
    setter_.Handle("/login", [](Connection& c) {
        c.Send(Response("200 OK", "Set-Cookie: session=abc; Path=/\r\n", "in"));
    });
    std::atomic<int> round{0};
    setter_.Handle("/flood", [&round](Connection& c) {
        c.Send(Flood("r" + std::to_string(round.load()) + "n", 10000, "flooded"));
    });
    ASSERT_EQ(TimedGet(setter_.Url("/login"), kLimit).body.str(), "in");

    // The exchange completes and the caller gets every item of the cookie text.
    Text url(setter_.Url("/flood"));
    Text cookieText;
    const Bytes body = CallWebAccess(url, {.limitSeconds = kLimit, .returnedCookies = &cookieText});
    EXPECT_EQ(body.str(), "flooded");
    EXPECT_EQ(std::count(cookieText.str().begin(), cookieText.str().end(), ';'), 10000);
    EXPECT_EQ(cookieText.str().rfind("r0n0=v;r0n1=v;", 0), 0u);

    // The store took the flood up to its bound for that host, and no further.
    EXPECT_EQ(StoredFor("127.0.0.1"), kMaxCookiesPerHost);

    // More floods under new names do not grow it.
    for (round = 1; round <= 3; ++round) {
        ASSERT_EQ(TimedGet(setter_.Url("/flood"), kLimit).body.str(), "flooded");
        EXPECT_EQ(StoredFor("127.0.0.1"), kMaxCookiesPerHost) << "round " << round.load();
    }

    // The session from before the flood still goes back, with a bounded Cookie line.
    const auto start = std::chrono::steady_clock::now();
    const std::string line = CookieLineSentTo(setter_.Url("/echo"));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "request after the floods: " << seconds * 1000 << " ms, Cookie line of "
              << line.size() << " bytes\n";
    EXPECT_NE(line.find("session=abc"), std::string::npos);
    EXPECT_LE(static_cast<size_t>(std::count(line.begin(), line.end(), ';')) + 1,
              kMaxCookiesPerHost);

    // Nothing of it reaches another host.
    EXPECT_EQ(CookieLineSentTo(otherAddress_.Url("/echo")), "(none)");
    EXPECT_EQ(CookieLineSentTo(ByNameUrl()), "(none)");

    // A flood from another host gets its own share and leaves the first host's alone.
    otherAddress_.Handle("/flood", [](Connection& c) { c.Send(Flood("o", 10000, "flooded")); });
    ASSERT_EQ(TimedGet(otherAddress_.Url("/flood"), kLimit).body.str(), "flooded");
    EXPECT_EQ(StoredFor("127.0.0.2"), kMaxCookiesPerHost);
    EXPECT_EQ(StoredFor("127.0.0.1"), kMaxCookiesPerHost);
    EXPECT_LE(CookieJarLines().size(), kMaxCookies);
    EXPECT_NE(CookieLineSentTo(setter_.Url("/echo")).find("session=abc"), std::string::npos);
}

// --- cookies across hosts -----------------------------------------------------------------------

// Two hosts, A on 127.0.0.1 and B on 127.0.0.2, reached by address or by the names
// a.example.test and b.example.test, siblings under example.test. Each row makes one call that
// lets the servers set cookies, then asks each host which Cookie line it is sent.
struct CrossHostCase {
    const char* name;
    bool named = false;       // the hosts by name; otherwise by address
    std::string start;        // the path on A the first call asks for
    std::string cookieText;   // the first call's own cookie text
    std::string firstBody;    // what the first call returns
    std::string cookieLineA;  // the Cookie line a later request to A carries
    std::string cookieLineB;  // and one to B
    friend void PrintTo(const CrossHostCase& row, std::ostream* os) { *os << row.name; }
};

// A Cookie line's items in order of their text, so that the order libcurl sends them in does not
// matter; "(none)" stays as it is.
std::string Sorted(const std::string& cookieLine) {
    std::vector<std::string> items;
    for (size_t at = 0; at <= cookieLine.size();) {
        const size_t end = std::min(cookieLine.find("; ", at), cookieLine.size());
        items.push_back(cookieLine.substr(at, end - at));
        at = end + 2;
    }
    std::sort(items.begin(), items.end());
    std::string sorted;
    for (const std::string& item : items) sorted += (sorted.empty() ? "" : "; ") + item;
    return sorted;
}

class HostileCookieHosts : public testing::TestWithParam<CrossHostCase> {
protected:
    void SetUp() override {
        CookieJarClear();
        const bool named = GetParam().named;
        SetResolveOverrides({"a.example.test:" + std::to_string(a_.Port()) + ":127.0.0.1",
                             "b.example.test:" + std::to_string(b_.Port()) + ":127.0.0.2"});
        const std::string toB = Url(b_, named ? "b.example.test" : "127.0.0.2", "");
        const std::string toA = Url(a_, named ? "a.example.test" : "127.0.0.1", "");
        for (HostileServer* server : {&a_, &b_}) server->Handle("/echo", EchoCookies);
        a_.Handle("/to-b", [toB](Connection& c) {
            c.Send(Response("302 Found", "Location: " + toB + "/set\r\n", ""));
        });
        b_.Handle("/set", [](Connection& c) {
            c.Send(Response("200 OK", "Set-Cookie: fromB=1; Path=/\r\n", "set by B"));
        });
        a_.Handle("/set-then-to-b", [toB](Connection& c) {
            c.Send(Response("302 Found",
                            "Set-Cookie: fromA=1; Path=/\r\nLocation: " + toB + "/echo\r\n", ""));
        });
        a_.Handle("/to-b-echo", [toB](Connection& c) {
            c.Send(Response("302 Found", "Location: " + toB + "/echo\r\n", ""));
        });
        a_.Handle("/ping", [toB](Connection& c) {
            c.Send(Response("302 Found",
                            "Set-Cookie: a1=1; Path=/\r\nLocation: " + toB + "/pong\r\n", ""));
        });
        b_.Handle("/pong", [toA](Connection& c) {
            c.Send(Response("302 Found",
                            "Set-Cookie: b1=1; Path=/\r\nLocation: " + toA + "/echo\r\n", ""));
        });
        a_.Handle("/for-the-parent", [](Connection& c) {
            c.Send(Response("200 OK",
                            "Set-Cookie: parent=1; Domain=example.test; Path=/\r\n"
                            "Set-Cookie: dotted=1; Domain=.example.test; Path=/\r\n"
                            "Set-Cookie: sibling=1; Domain=b.example.test; Path=/\r\n",
                            "set by A"));
        });
        a_.Handle("/twice", [](Connection& c) {
            c.Send(Response("200 OK",
                            "Set-Cookie: x=1; Path=/\r\n"
                            "Set-Cookie: x=2; Domain=a.example.test; Path=/\r\n",
                            "set by A"));
        });
    }
    void TearDown() override {
        SetResolveOverrides({});
        EXPECT_TRUE(WaitForWorkerThreads(5s));
        CookieJarClear();
    }

    static std::string Url(const HostileServer& server, const std::string& host,
                           const std::string& path) {
        return "http://" + host + ":" + std::to_string(server.Port()) + path;
    }
    std::string AUrl(const std::string& path) const {
        return Url(a_, GetParam().named ? "a.example.test" : "127.0.0.1", path);
    }
    std::string BUrl(const std::string& path) const {
        return Url(b_, GetParam().named ? "b.example.test" : "127.0.0.2", path);
    }

    HostileServer a_;
    HostileServer b_{"127.0.0.2"};
};

TEST_P(HostileCookieHosts, EachCookieGoesOnceAndOnlyToItsHost) {
    const CrossHostCase& row = GetParam();
    Text url(AUrl(row.start));
    EXPECT_EQ(CallWebAccess(url, {.cookies = Text(row.cookieText), .limitSeconds = kLimit}).str(),
              row.firstBody);
    EXPECT_EQ(Sorted(TimedGet(AUrl("/echo"), kLimit).body.str()), row.cookieLineA);
    EXPECT_EQ(Sorted(TimedGet(BUrl("/echo"), kLimit).body.str()), row.cookieLineB);
    // The store holds host-bound lines only, each for one of the two hosts.
    for (const std::string& line : CookieJarLines()) {
        const bool ownHost =
            line.starts_with(row.named ? "a.example.test\tFALSE\t" : "127.0.0.1\tFALSE\t") ||
            line.starts_with(row.named ? "b.example.test\tFALSE\t" : "127.0.0.2\tFALSE\t");
        EXPECT_TRUE(ownHost) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileCookieHosts,
    testing::Values(
        // A redirects to B and B sets a cookie: it is B's, not A's.
        CrossHostCase{.name = "RedirectTargetSetsOne",
                      .start = "/to-b",
                      .cookieText = "",
                      .firstBody = "set by B",
                      .cookieLineA = "(none)",
                      .cookieLineB = "fromB=1"},
        CrossHostCase{.name = "RedirectTargetSetsOneByName",
                      .named = true,
                      .start = "/to-b",
                      .cookieText = "",
                      .firstBody = "set by B",
                      .cookieLineA = "(none)",
                      .cookieLineB = "fromB=1"},
        // A sets a cookie and redirects to B: the redirected request carries nothing of A's.
        CrossHostCase{.name = "SetterRedirectsAway",
                      .start = "/set-then-to-b",
                      .cookieText = "",
                      .firstBody = "(none)",
                      .cookieLineA = "fromA=1",
                      .cookieLineB = "(none)"},
        // Within one call: A, then B, then A again; the last hop carries A's cookie, not B's.
        CrossHostCase{.name = "BackAndForthWithinOneCall",
                      .named = true,
                      .start = "/ping",
                      .cookieText = "",
                      .firstBody = "a1=1",
                      .cookieLineA = "a1=1",
                      .cookieLineB = "b1=1"},
        // Domain cookies for the parent or a sibling stay with the host that set them.
        CrossHostCase{.name = "DomainCookiesForParentAndSibling",
                      .named = true,
                      .start = "/for-the-parent",
                      .cookieText = "",
                      .firstBody = "set by A",
                      .cookieLineA = "dotted=1; parent=1; sibling=1",
                      .cookieLineB = "(none)"},
        // The same cookie as a host cookie and as a domain cookie: one cookie, sent once.
        CrossHostCase{.name = "OneCookieSetTwoWays",
                      .named = true,
                      .start = "/twice",
                      .cookieText = "",
                      .firstBody = "set by A",
                      .cookieLineA = "x=2",
                      .cookieLineB = "(none)"},
        // The caller's own cookie text goes to A only, never to the host a redirect names.
        CrossHostCase{.name = "CallersCookieTextStaysWithTheFirstHost",
                      .start = "/to-b-echo",
                      .cookieText = "mine=1",
                      .firstBody = "(none)",
                      .cookieLineA = "(none)",
                      .cookieLineB = "(none)"}),
    [](const testing::TestParamInfo<CrossHostCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorlith::hostile

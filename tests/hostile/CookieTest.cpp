// Cookies a hostile server sets: ones that name another host's domain, and floods of 10,000
// Set-Cookie lines. The process-wide cookie store keeps every cookie to the host that set it and
// stays bounded, so a flood neither reaches another host nor slows every later request.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <string>

#include "HostileServer.h"
#include "TimedCall.h"
#include "web/CookieJar.h"
#include "web/WebAccess.h"
#include "web/WorkerThread.h"

namespace quorlith::hostile {
namespace {

using namespace std::chrono_literals;

constexpr int kLimit = 10;

// Answers with the Cookie line the request carried, "(none)" when it carried none.
void EchoCookies(Connection& c) {
    c.Send(Response("200 OK", "", RequestHeader(c.request(), "Cookie")));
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
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.rfind(host + "\t", 0) == 0; });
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
    const Bytes body = WebAccess(url, std::nullopt, Text(), Text(), Bytes(), Text(), kLimit,
                                 nullptr, std::nullopt, &cookieText);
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

}  // namespace
}  // namespace quorlith::hostile

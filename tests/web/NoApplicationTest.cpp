// WebAccess in a process that has no Qt application object: the wait falls back to sleeping on
// the worker's end, with the same limit.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <iostream>

#include "Printers.h"
#include "support/LoopbackServer.h"
#include "support/SanitizerBuild.h"
#include "support/WebCall.h"
#include "web/WebAccess.h"

namespace quorlith {
namespace {

using support::RawReply;
using support::RawServer;
using support::Reply;
using Clock = std::chrono::steady_clock;

TEST(WebAccessWithoutApplication, ReturnsTheBody) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    RawServer server([](const std::string&) { return Reply("200 OK", "", "plain"); });
    Text url(std::string_view(server.Url("/")));
    EXPECT_EQ(WebAccess(url).str(), "plain");
}

TEST(WebAccessWithoutApplication, TimesOutAtTheLimit) {
    RawServer slow([](const std::string&) {
        RawReply reply = Reply("200 OK", "", "late");
        reply.delayMs = 4000;
        return reply;
    });
    Text url(std::string_view(slow.Url("/")));
    const auto start = Clock::now();
    EXPECT_EQ(CallWebAccess(url, {.limitSeconds = 1}).str(), kTimeoutText.str());
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::cout << "a 1 s limit came back after " << elapsed << " s\n";
    EXPECT_GE(elapsed, 0.95);
    // At most 0.8 s late, more under ThreadSanitizer (support/SanitizerBuild.h).
    EXPECT_LT(elapsed, 1 + 0.8 * kWallClockAllowanceFactor);
}

}  // namespace
}  // namespace quorlith

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    quorlith::InitWebAccess();
    return RUN_ALL_TESTS();
}

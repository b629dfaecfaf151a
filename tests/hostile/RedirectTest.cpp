// Redirects a hostile server asks for: an endless loop, and redirects away from plain HTTP to
// https, to other protocols and to local files. The client follows http and https only, a
// bounded number of times; nothing goes out in another protocol and no local file is read.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <string>

#include "FileWatch.h"
#include "HostileServer.h"
#include "TimedCall.h"
#include "worker/WorkerThread.h"

namespace quorlith::hostile {
namespace {

using namespace std::chrono_literals;

constexpr int kLimit = 10;
constexpr double kPromptSeconds = 5.0;
// The most redirects the client follows in one call.
constexpr size_t kRedirectBound = 10;

std::string Redirect(const std::string& location) {
    return Response("302 Found", "Location: " + location + "\r\n", "moved");
}

class HostileRedirect : public testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(WaitForWorkerThreads(5s)); }

    HostileServer server_;
    // Another host, the one the redirects name.
    HostileServer elsewhere_{"127.0.0.3"};
};

TEST_F(HostileRedirect, LoopEndsAtTheBoundWithAnEmptyBody) {
    server_.Handle("/loop", [](Connection& c) { c.Send(Redirect("/loop")); });
    const CallResult call = TimedGet(server_.Url("/loop"), kLimit);
    EXPECT_EQ(call.body.str(), "");
    EXPECT_LT(call.seconds, kPromptSeconds);
    // The first request and one for each redirect followed.
    EXPECT_EQ(server_.ConnectionCount(), 1 + kRedirectBound);
    EXPECT_EQ(call.headers.str().rfind("HTTP/1.1 302 Found\r\n", 0), 0u) << call.headers.str();
}

TEST_F(HostileRedirect, LoopAcrossTwoHostsEndsAtTheBound) {
    server_.Handle("/ping", [&](Connection& c) { c.Send(Redirect(elsewhere_.Url("/pong"))); });
    elsewhere_.Handle("/pong", [&](Connection& c) { c.Send(Redirect(server_.Url("/ping"))); });
    const CallResult call = TimedGet(server_.Url("/ping"), kLimit);
    EXPECT_EQ(call.body.str(), "");
    EXPECT_LT(call.seconds, kPromptSeconds);
    EXPECT_EQ(server_.ConnectionCount() + elsewhere_.ConnectionCount(), 1 + kRedirectBound);
}

// The redirect to https is followed, as a browser would, but only as TLS: the other host, which
// speaks no TLS, sees a handshake and never a request in clear, and the body stays empty.
TEST_F(HostileRedirect, ToHttpsGoesOutOnlyEncrypted) {
    server_.Handle("/secure", [&](Connection& c) {
        c.Send(Redirect("https://" + elsewhere_.Host() + "/page"));
    });
    const CallResult call = TimedGet(server_.Url("/secure"), kLimit);
    EXPECT_EQ(call.body.str(), "");
    EXPECT_LT(call.seconds, kPromptSeconds);
    ASSERT_EQ(elsewhere_.ConnectionCount(), 1u);
    const std::string arrived = elsewhere_.Arrivals()[0];
    ASSERT_FALSE(arrived.empty());
    EXPECT_EQ(arrived[0], '\x16') << "not a TLS handshake";
    EXPECT_EQ(arrived.find("HTTP/1.1"), std::string::npos);
}

// Every other protocol libcurl knows: the redirect is refused before anything leaves.
class HostileRedirectScheme : public HostileRedirect,
                              public testing::WithParamInterface<const char*> {};

TEST_P(HostileRedirectScheme, SendsNothingAnywhere) {
    const std::string target = std::string(GetParam()) + "://" + elsewhere_.Host() + "/x";
    server_.Handle("/away", [&](Connection& c) { c.Send(Redirect(target)); });
    const CallResult call = TimedGet(server_.Url("/away"), kLimit);
    EXPECT_EQ(call.body.str(), "");
    EXPECT_LT(call.seconds, kPromptSeconds);
    EXPECT_FALSE(elsewhere_.WaitForConnections(1, 300ms)) << "a connection went to " << target;
}

INSTANTIATE_TEST_SUITE_P(Schemes, HostileRedirectScheme,
                         testing::Values("ftp", "ftps", "dict", "gopher", "telnet", "imap", "pop3",
                                         "smtp", "ldap", "rtsp", "mqtt", "ws", "scp", "sftp"));

// A redirect to a local file: the file is never opened, and nothing of it comes back.
TEST_F(HostileRedirect, ToFileReadsNothing) {
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const std::string path = directory.filePath(QStringLiteral("private.html")).toStdString();
    std::ofstream(path) << "<p>private-file-content</p>";
    FileWatch watch(path);
    ASSERT_TRUE(watch.Watching());

    for (const std::string& location : {"file://" + path, "file://localhost" + path}) {
        server_.Handle("/file", [&](Connection& c) { c.Send(Redirect(location)); });
        const CallResult call = TimedGet(server_.Url("/file"), kLimit);
        EXPECT_EQ(call.body.str(), "") << location;
        EXPECT_EQ(call.headers.str().find("private-file-content"), std::string::npos);
    }
    EXPECT_FALSE(watch.Touched());
    // The watch does see a read: the check above could have failed.
    std::ifstream(path).get();
    EXPECT_TRUE(watch.Touched());
}

}  // namespace
}  // namespace quorlith::hostile

// Broken HTTP on the wire, one server path per misbehaviour, each driven through WebAccess. Every
// row states its outcome: the body exactly, the part of it that arrived, or the time-out text at
// the limit. After each row the client is still whole: the same server's good page comes back
// and no worker thread is left running.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "HostileServer.h"
#include "TimedCall.h"
#include "web/WorkerThread.h"

namespace quorlith::hostile {
namespace {

using namespace std::chrono_literals;

// A broken exchange that ends by itself ends well within this; the call's own limit is longer.
constexpr double kPromptSeconds = 5.0;
constexpr int kPromptLimit = 10;
// Rows that must run into their limit use this one; the call must not return before it, and
// returns within a generous margin after it (the suite runs two binaries at a time on 2 cores).
constexpr int kShortLimit = 2;
constexpr double kLateMargin = 2.0;

enum class Outcome {
    kBody,         // exactly the body given
    kPartOfBody,   // a leading part of the body given (a reset may cost the unread tail)
    kTimeoutText,  // the time-out text, at the limit
};

struct WireCase {
    const char* name;
    std::function<void(Connection&)> serve;
    Outcome outcome;
    std::string body;
    friend void PrintTo(const WireCase& row, std::ostream* os) { *os << row.name; }
};

std::string Head(std::string_view lines) {
    return "HTTP/1.1 200 OK\r\n" + std::string(lines) + "\r\n";
}

// Header lines of about 100 bytes each until the block holds 1 MiB; no blank line ends it.
std::string MebibyteOfHeaderLines() {
    std::string block = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; block.size() < (1u << 20); ++i)
        block += "X-Filler-" + std::to_string(i) + ": " + std::string(90, 'h') + "\r\n";
    return block;
}

void Hold(Connection& c) {
    c.WaitForClientToLeave(60s);
}

const std::string kFiveThousand(5000, 'x');

class HostileWire : public testing::TestWithParam<WireCase> {
protected:
    void SetUp() override {
        server_.Handle("/case", GetParam().serve);
        server_.Handle("/ok", [](Connection& c) { c.Send(Response("200 OK", "", "ok")); });
    }
    HostileServer server_;
};

TEST_P(HostileWire, StatedOutcomeAndTheClientStaysWhole) {
    const WireCase& row = GetParam();
    const int limit = row.outcome == Outcome::kTimeoutText ? kShortLimit : kPromptLimit;
    const CallResult call = TimedGet(server_.Url("/case"), limit);

    switch (row.outcome) {
        case Outcome::kBody:
            EXPECT_EQ(call.body.str(), row.body);
            EXPECT_LT(call.seconds, kPromptSeconds);
            break;
        case Outcome::kPartOfBody:
            EXPECT_LE(call.body.size(), row.body.size());
            EXPECT_EQ(call.body.str(), row.body.substr(0, call.body.size()));
            EXPECT_LT(call.seconds, kPromptSeconds);
            break;
        case Outcome::kTimeoutText:
            EXPECT_TRUE(IsTimeoutText(call.body)) << call.body.str();
            EXPECT_GE(call.seconds, kShortLimit - 0.01);
            EXPECT_LT(call.seconds, kShortLimit + kLateMargin);
            EXPECT_EQ(call.headers.str(), kNotWritten);
            // The abandoned exchange lets go of the connection instead of waiting it out.
            EXPECT_TRUE(server_.WaitForFinished(1, 3s));
            break;
    }
    EXPECT_EQ(server_.ConnectionCount(), 1u);

    EXPECT_EQ(TimedGet(server_.Url("/ok"), kPromptLimit).body.str(), "ok");
    EXPECT_TRUE(WaitForWorkerThreads(5s));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileWire,
    testing::Values(
        WireCase{"ResetBeforeTheStatusLine", [](Connection& c) { c.Reset(); }, Outcome::kBody, ""},
        WireCase{"ResetMidBody",
                 [](Connection& c) {
                     c.Send(Head("Content-Length: 100000\r\n") + kFiveThousand);
                     c.Pause(200ms);
                     c.Reset();
                 },
                 Outcome::kPartOfBody, kFiveThousand},
        WireCase{"ClosedMidBody",
                 [](Connection& c) { c.Send(Head("Content-Length: 100000\r\n") + kFiveThousand); },
                 Outcome::kBody, kFiveThousand},
        WireCase{"StatusLineOnly", [](Connection& c) { c.Send("HTTP/1.1 200 OK\r\n"); },
                 Outcome::kBody, ""},
        WireCase{"StatusLineThenSilence",
                 [](Connection& c) {
                     c.Send("HTTP/1.1 200 OK\r\n");
                     Hold(c);
                 },
                 Outcome::kTimeoutText, ""},
        WireCase{"BinaryGarbageInsteadOfHttp",
                 [](Connection& c) {
                     const char garbage[] = "\x00\xFF\xFE garbage\r\n\r\nmore";
                     c.Send(std::string(garbage, sizeof garbage - 1));
                 },
                 Outcome::kBody, ""},
        // The client stops reading a header block at a bound of its own: the server holds the
        // connection open, so without a bound this would run into the limit.
        WireCase{"HeaderBlockOfOneMebibyte",
                 [](Connection& c) {
                     c.Send(MebibyteOfHeaderLines());
                     Hold(c);
                 },
                 Outcome::kBody, ""},
        WireCase{"HeaderLineOfOneMebibyte",
                 [](Connection& c) {
                     c.Send("HTTP/1.1 200 OK\r\nX-Long: " + std::string(1u << 20, 'h'));
                     Hold(c);
                 },
                 Outcome::kBody, ""},
        // A chunk that claims more than arrives: the bytes after its size line are all that
        // came, and they are what comes back.
        WireCase{"ChunkLongerThanItsData",
                 [](Connection& c) {
                     c.Send(Head("Transfer-Encoding: chunked\r\n") +
                            "100\r\nHelloWorld\r\n0\r\n\r\n");
                 },
                 Outcome::kBody, "HelloWorld\r\n0\r\n\r\n"},
        // Chunk sizes that are short, overflow or negative end the body where the lie starts.
        WireCase{"ChunkShorterThanItsData",
                 [](Connection& c) {
                     c.Send(Head("Transfer-Encoding: chunked\r\n") +
                            "5\r\nHelloWorld\r\n0\r\n\r\n");
                 },
                 Outcome::kBody, "Hello"},
        WireCase{"ChunkSizeOverflows",
                 [](Connection& c) {
                     c.Send(Head("Transfer-Encoding: chunked\r\n") +
                            "5\r\nHello\r\nFFFFFFFFFFFFFFFFFFFF\r\nWorld\r\n0\r\n\r\n");
                 },
                 Outcome::kBody, "Hello"},
        WireCase{"ChunkSizeNegative",
                 [](Connection& c) {
                     c.Send(Head("Transfer-Encoding: chunked\r\n") +
                            "5\r\nHello\r\n-5\r\nWorld\r\n0\r\n\r\n");
                 },
                 Outcome::kBody, "Hello"},
        WireCase{"ChunkedWithAContentLengthThatDisagrees",
                 [](Connection& c) {
                     c.Send(Head("Content-Length: 3\r\nTransfer-Encoding: chunked\r\n") +
                            "5\r\nHello\r\n0\r\n\r\n");
                 },
                 Outcome::kBody, "Hello"},
        WireCase{"ChunkNeverCompleted",
                 [](Connection& c) {
                     c.Send(Head("Transfer-Encoding: chunked\r\n") + "100\r\nHello");
                     Hold(c);
                 },
                 Outcome::kTimeoutText, ""},
        WireCase{"TrickleOfOneByteASecondInTheBody",
                 [](Connection& c) {
                     c.Send(Head("Content-Length: 100\r\n"));
                     c.Trickle(std::string(100, 'x'), 1s);
                 },
                 Outcome::kTimeoutText, ""},
        WireCase{
            "TrickleOfOneByteASecondInTheStatusLine",
            [](Connection& c) { c.Trickle("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 1s); },
            Outcome::kTimeoutText, ""}),
    [](const testing::TestParamInfo<WireCase>& info) { return std::string(info.param.name); });

TEST(HostileWireRefused, EmptyBodyAtOnce) {
    // A port that was just given up: nothing listens there.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(fd);

    const CallResult call =
        TimedGet("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/", 10);
    EXPECT_TRUE(call.body.empty());
    EXPECT_EQ(call.headers.str(), "");
    EXPECT_LT(call.seconds, kPromptSeconds);
    EXPECT_TRUE(WaitForWorkerThreads(5s));
}

// 16 MiB of zeros packed as gzip: about 16 KiB on the wire.
std::string GzipOfZeros(size_t size) {
    const std::string zeros(size, '\0');
    z_stream stream{};
    // 15 window bits plus 16: a gzip wrapper instead of a zlib one.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string packed(deflateBound(&stream, zeros.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(zeros.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}

// The client neither asks for compression nor undoes it: a gzip body that arrives anyway comes
// back as the bytes that were sent, so a small answer cannot unpack into a huge one.
TEST(HostileWireGzip, BodyNotAskedForComesBackAsReceived) {
    const std::string packed = GzipOfZeros(16u << 20);
    ASSERT_LT(packed.size(), 64u << 10);
    ASSERT_EQ(packed.substr(0, 2), "\x1F\x8B");
    HostileServer server;
    std::string request;
    server.Handle("/packed", [&](Connection& c) {
        request = c.request();
        c.Send(Response("200 OK", "Content-Encoding: gzip\r\nContent-Type: text/html\r\n", packed));
    });
    const CallResult call = TimedGet(server.Url("/packed"), kPromptLimit);
    EXPECT_EQ(call.body.str(), packed);
    ASSERT_TRUE(server.WaitForFinished(1, 5s));
    EXPECT_EQ(RequestHeader(request, "Accept-Encoding"), "(none)");
    EXPECT_EQ(RequestHeader(request, "TE"), "(none)");
}

}  // namespace
}  // namespace quorlith::hostile

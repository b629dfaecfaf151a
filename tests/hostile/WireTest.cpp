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
#include <cstdio>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>

#include "HostileServer.h"
#include "ProcessProbe.h"
#include "TimedCall.h"
#include "support/WebCall.h"
#include "web/WebAccess.h"
#include "worker/WorkerThread.h"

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
            EXPECT_EQ(call.body.str(), row.body.substr(0, call.body.view().size()));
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
    [](const testing::TestParamInfo<WireCase>& test) { return std::string(test.param.name); });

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

// Bytes packed as gzip (or, with zlibWrapper, as a zlib stream: what "deflate" names), fed in
// pieces so that a large input need never be held whole: piece(i) gives the i-th of count.
std::string Pack(size_t count, const std::function<std::string_view(size_t)>& piece,
                 bool zlibWrapper = false) {
    z_stream stream{};
    // 15 window bits plus 16: a gzip wrapper instead of a zlib one.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, zlibWrapper ? 15 : 15 + 16, 9,
                 Z_DEFAULT_STRATEGY);
    std::string packed;
    char out[1 << 16];
    for (size_t i = 0; i < count; ++i) {
        const std::string_view in = piece(i);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        stream.avail_in = static_cast<uInt>(in.size());
        const int flush = i + 1 == count ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out);
            stream.avail_out = sizeof out;
            deflate(&stream, flush);
            packed.append(out, sizeof out - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return packed;
}

std::string Pack(std::string_view bytes, bool zlibWrapper = false) {
    return Pack(
        1, [&](size_t) { return bytes; }, zlibWrapper);
}

// mebibytes MiB of zeros packed as gzip: about a thousandth of that on the wire.
std::string GzipOfZeros(size_t mebibytes) {
    static const std::string zeros(1u << 20, '\0');
    return Pack(mebibytes, [](size_t) { return std::string_view(zeros); });
}

// The bytes in chunks of at most 1000, then the last, empty chunk.
std::string Chunked(std::string_view bytes) {
    std::string chunked;
    for (size_t at = 0; at < bytes.size(); at += 1000) {
        const std::string_view piece = bytes.substr(at, 1000);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        chunked.append(size).append(piece).append("\r\n");
    }
    return chunked + "0\r\n\r\n";
}

// The client neither asks for compression nor undoes it: a gzip body that arrives anyway comes
// back as the bytes that were sent, so a small answer cannot unpack into a huge one.
TEST(HostileWireGzip, BodyNotAskedForComesBackAsReceived) {
    const std::string packed = GzipOfZeros(16);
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
    EXPECT_EQ(HeaderValue(request, "Accept-Encoding"), "(none)");
    EXPECT_EQ(HeaderValue(request, "TE"), "(none)");
}

// gigabytes GiB of zeros as one gzip member, about a thousandth of that, made in a blink: zlib
// deflates one MiB and ends it with a full flush, so that the piece neither refers back past its
// start nor stops the stream; the piece repeated is a valid deflate stream of them all.
std::string GzipBombOfZeros(size_t gigabytes) {
    static const std::string zeros(1u << 20, '\0');
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    auto deflatePiece = [&stream](std::string_view in, int flush) {
        std::string out(deflateBound(&stream, in.size()) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        stream.avail_in = static_cast<uInt>(in.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, flush);
        out.resize(out.size() - stream.avail_out);
        return out;
    };
    const std::string piece = deflatePiece(zeros, Z_FULL_FLUSH);
    const std::string end = deflatePiece({}, Z_FINISH);
    deflateEnd(&stream);

    const size_t pieces = gigabytes << 10;
    uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(zeros.data()), zeros.size());
    const uLong pieceCrc = crc;
    for (size_t i = 1; i < pieces; ++i)
        crc = crc32_combine(crc, pieceCrc, static_cast<z_off_t>(zeros.size()));
    auto littleEndian = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    std::string member("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10);
    member.reserve(member.size() + pieces * piece.size() + end.size() + 8);
    for (size_t i = 0; i < pieces; ++i) member += piece;
    member += end;
    member += littleEndian(static_cast<uint32_t>(crc));
    member += littleEndian(static_cast<uint32_t>(pieces << 20));  // the size modulo 2^32
    return member;
}

// Transfer codings: the chunked framing is taken off, and nothing else is undone. The client
// sends no TE line, so a server may use no other coding; one that does gets its bytes back as it
// packed them. A few KB that unpack into gigabytes stay a few KB.
struct CodingCase {
    const char* name;
    std::string codings;                // the Transfer-Encoding line's value
    std::function<std::string()> sent;  // the body as the codings made it, and as it comes back
    bool chunked;  // framed in chunks on the wire; otherwise the body ends with the connection
    friend void PrintTo(const CodingCase& row, std::ostream* os) { *os << row.name; }
};

class HostileTransferCoding : public testing::TestWithParam<CodingCase> {};

TEST_P(HostileTransferCoding, TakesOffOnlyTheChunks) {
    const CodingCase& row = GetParam();
    const std::string sent = row.sent();
    HostileServer server;
    server.Handle("/coded", [&](Connection& c) {
        c.Send(Head("Transfer-Encoding: " + row.codings + "\r\nConnection: close\r\n") +
               (row.chunked ? Chunked(sent) : sent));
    });
    ASSERT_TRUE(ResetPeakResident());
    const int64_t before = ResidentKiB();
    const CallResult call = TimedGet(server.Url("/coded"), kPromptLimit);
    const int64_t grown = PeakResidentKiB() - before;
    std::cout << row.name << ": " << sent.size() << " bytes sent, " << call.body.size()
              << " returned in " << call.seconds << " s, resident peak +" << grown << " KiB\n";
    EXPECT_EQ(call.body.str(), sent);
    EXPECT_LT(call.seconds, kPromptSeconds);
    EXPECT_LT(grown, 64 * 1024);
    EXPECT_TRUE(WaitForWorkerThreads(5s));
}

const std::string kHello = "Hello, world";

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileTransferCoding,
    testing::Values(
        // 2 GiB of zeros packed twice.
        CodingCase{"GzipGzipChunkedBomb", "gzip, gzip, chunked",
                   [] { return Pack(GzipBombOfZeros(2)); }, true},
        CodingCase{"GzipEndingWithTheConnection", "gzip", [] { return Pack(GzipBombOfZeros(1)); },
                   false},
        CodingCase{"DeflateChunked", "deflate, chunked", [] { return Pack(kHello, true); }, true},
        CodingCase{"UnknownCodingChunked", "x-unheard-of, chunked", [] { return kHello; }, true},
        CodingCase{"ChunkedInCapitals", "CHUNKED", [] { return kHello; }, true},
        CodingCase{"ChunkedOnly", "chunked", [] { return kHello; }, true}),
    [](const testing::TestParamInfo<CodingCase>& test) { return std::string(test.param.name); });

// The bomb above is what it claims to be: unpacked twice, 2 GiB of zeros. Unpacked as a stream,
// a piece at a time, so that the check itself stays small.
TEST(HostileTransferCodingBomb, UnpacksIntoGigabytes) {
    const std::string twice = Pack(GzipBombOfZeros(2));
    EXPECT_LT(twice.size(), 8u << 10);
    z_stream outer{}, inner{};
    ASSERT_EQ(inflateInit2(&outer, 15 + 16), Z_OK);
    ASSERT_EQ(inflateInit2(&inner, 15 + 16), Z_OK);
    outer.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(twice.data()));
    outer.avail_in = static_cast<uInt>(twice.size());
    std::string middle(1u << 16, '\0'), out(1u << 20, '\0');
    uint64_t total = 0;
    bool nonZero = false;
    int outerState = Z_OK, innerState = Z_OK;
    while (outerState == Z_OK && innerState == Z_OK) {
        outer.next_out = reinterpret_cast<Bytef*>(middle.data());
        outer.avail_out = static_cast<uInt>(middle.size());
        outerState = inflate(&outer, Z_NO_FLUSH);
        inner.next_in = reinterpret_cast<Bytef*>(middle.data());
        inner.avail_in = static_cast<uInt>(middle.size() - outer.avail_out);
        do {
            inner.next_out = reinterpret_cast<Bytef*>(out.data());
            inner.avail_out = static_cast<uInt>(out.size());
            innerState = inflate(&inner, Z_NO_FLUSH);
            const size_t got = out.size() - inner.avail_out;
            nonZero |= out.find_first_not_of('\0') < got;
            total += got;
        } while (innerState == Z_OK && inner.avail_out == 0);
    }
    inflateEnd(&outer);
    inflateEnd(&inner);
    EXPECT_EQ(outerState, Z_STREAM_END);
    EXPECT_EQ(innerState, Z_STREAM_END);  // the trailer's check sum and size hold
    EXPECT_EQ(total, uint64_t{2} << 30);
    EXPECT_FALSE(nonZero);
}

// --- header injection through the caller's texts ------------------------------------------------

// CR LF in a URL would reach the Referer line raw, and in the cookie text the Cookie line: either
// would add header lines of the caller's making. Such a call is refused before anything is sent.
struct InjectionCase {
    const char* name;
    std::string path;     // appended to the server's address
    std::string cookies;  // the call's cookie text
    friend void PrintTo(const InjectionCase& row, std::ostream* os) { *os << row.name; }
};

class HostileInjection : public testing::TestWithParam<InjectionCase> {};

TEST_P(HostileInjection, RefusedWithNothingSent) {
    HostileServer server;
    server.Handle("/x", [](Connection& c) { c.Send(Response("200 OK", "", "sent")); });
    Text url(server.Url(GetParam().path));
    Text headers(kNotWritten);
    const auto start = std::chrono::steady_clock::now();
    const Bytes body = CallWebAccess(url, {.cookies = Text(GetParam().cookies),
                                           .limitSeconds = kPromptLimit,
                                           .returnedHeaders = &headers});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(headers.str(), "");
    EXPECT_FALSE(server.WaitForConnections(1, 300ms)) << server.Arrivals()[0];

    // The same call without the line break goes out, and carries no line of the caller's making:
    // the server could have seen one.
    Text clean(server.Url("/x"));
    EXPECT_EQ(CallWebAccess(clean, {.cookies = Text("a=1"), .limitSeconds = kPromptLimit}).str(),
              "sent");
    ASSERT_EQ(server.ConnectionCount(), 1u);
    EXPECT_EQ(HeaderValue(server.Arrivals()[0], "X-Injected"), "(none)");
    EXPECT_TRUE(WaitForWorkerThreads(5s));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileInjection,
    testing::Values(
        InjectionCase{.name = "CrLfInThePath", .path = "/x\r\nX-Injected: 1", .cookies = ""},
        InjectionCase{.name = "LfInTheQuery", .path = "/x?a=1\nX-Injected: 1", .cookies = ""},
        InjectionCase{.name = "CrAloneInThePath", .path = "/x\rX-Injected: 1", .cookies = ""},
        InjectionCase{
            .name = "CrLfInTheCookieText", .path = "/x", .cookies = "a=1\r\nX-Injected: 1"},
        InjectionCase{.name = "LfInTheCookieText", .path = "/x", .cookies = "a=1\nX-Injected: 1"},
        InjectionCase{.name = "CrLfEndingTheCookieText", .path = "/x", .cookies = "a=1\r\n"}),
    [](const testing::TestParamInfo<InjectionCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorlith::hostile

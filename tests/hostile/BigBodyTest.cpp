// Big bodies, made by the server piece by piece as it sends. One of 200 MiB, below the bound a
// call sets on a body, comes back whole, byte for byte; at the peak it is held about twice (as
// received, and in the hand-off stream), and it is all given back once the caller lets go of it.
// Endless bodies, and bodies that declare more than the bound, make the call return empty: a
// declared length at once, a growing body once it passes the bound, with memory at most 2.5
// times the bound. A picture's bound is a few MiB, so a captcha download stops almost at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>

#include "HostileServer.h"
#include "ProcessProbe.h"
#include "TimedCall.h"
#include "image/FetchImage.h"
#include "support/WebCall.h"
#include "web/WebAccess.h"
#include "worker/WorkerThread.h"

namespace quorlith::hostile {
namespace {

using namespace std::chrono_literals;

// Under AddressSanitizer freed memory sits in quarantine and every byte has shadow, so resident
// memory says little there: the body is smaller and only its bytes are checked.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kBodySize = size_t{32} << 20;
constexpr bool kMemoryMeasured = false;
#else
constexpr size_t kBodySize = size_t{200} << 20;
constexpr bool kMemoryMeasured = true;
#endif
constexpr size_t kPiece = size_t{1} << 20;
constexpr int64_t kMiB = 1024;  // in KiB

// Piece number index: its number in angle brackets, then one letter repeated.
std::string Piece(size_t index) {
    std::string piece(kPiece, static_cast<char>('a' + index % 26));
    const std::string tag = "<" + std::to_string(index) + ">";
    piece.replace(0, tag.size(), tag);
    return piece;
}

struct BigBodyCase {
    const char* name;
    bool withLength = false;  // a Content-Length, or a body that ends where the connection does
    friend void PrintTo(const BigBodyCase& row, std::ostream* os) { *os << row.name; }
};

class HostileBigBody : public testing::TestWithParam<BigBodyCase> {};

TEST_P(HostileBigBody, ComesBackWholeWithinMemoryBounds) {
    HostileServer server;
    const bool withLength = GetParam().withLength;
    server.Handle("/big", [withLength](Connection& c) {
        const std::string length =
            withLength ? "Content-Length: " + std::to_string(kBodySize) + "\r\n" : "";
        if (!c.Send("HTTP/1.1 200 OK\r\n" + length + "Connection: close\r\n\r\n")) return;
        for (size_t i = 0; i < kBodySize / kPiece; ++i) {
            if (!c.Send(Piece(i))) return;
        }
    });

    ASSERT_TRUE(ResetPeakResident());
    const int64_t before = ResidentKiB();
    int64_t holding = 0;
    double seconds = 0;
    {
        const CallResult call = TimedGet(server.Url("/big"), 60);
        seconds = call.seconds;
        ASSERT_EQ(call.body.size(), kBodySize);
        size_t wrongPieces = 0;
        for (size_t i = 0; i < kBodySize / kPiece; ++i) {
            if (call.body.view().substr(i * kPiece, kPiece) != Piece(i)) ++wrongPieces;
        }
        EXPECT_EQ(wrongPieces, 0u);
        holding = ResidentKiB();
    }
    EXPECT_TRUE(WaitForWorkerThreads(5s));
    const int64_t peak = PeakResidentKiB();
    const int64_t after = ResidentKiB();
    std::cout << GetParam().name << ": " << (kBodySize >> 20) << " MiB in " << seconds
              << " s; resident before " << before / kMiB << " MiB, holding the body "
              << holding / kMiB << " MiB, peak " << peak / kMiB << " MiB, after " << after / kMiB
              << " MiB\n";

    if (kMemoryMeasured) {
        const int64_t body = static_cast<int64_t>(kBodySize / 1024);
        EXPECT_LE(peak - before, 3 * body + 64 * kMiB);
        EXPECT_LE(holding - before, body + 64 * kMiB);
        // Given back, apart from what the allocator keeps for reuse.
        EXPECT_LE(after - before, 64 * kMiB);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileBigBody,
    testing::Values(BigBodyCase{.name = "WithContentLength", .withLength = true},
                    BigBodyCase{.name = "EndingWithTheConnection"}),
    [](const testing::TestParamInfo<BigBodyCase>& test) { return std::string(test.param.name); });

// --- bodies over the bound ---------------------------------------------------------------------

enum class Caller { kWebAccess, kFetchImage };

struct EndlessCase {
    const char* name;
    Caller caller;
    std::string head;      // the status line and header block
    bool chunked = false;  // the pieces go in chunks
    bool atOnce = false;   // refused on the declared length, before any of the body is read
    friend void PrintTo(const EndlessCase& row, std::ostream* os) { *os << row.name; }
};

class HostileEndlessBody : public testing::TestWithParam<EndlessCase> {};

TEST_P(HostileEndlessBody, CallReturnsEmptyWithinMemoryBounds) {
    const EndlessCase& row = GetParam();
    HostileServer server;
    std::atomic<int64_t> sent{0};
    server.Handle("/endless", [&](Connection& c) {
        if (!c.Send(row.head)) return;
        const std::string piece(kPiece, 'e');
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        const std::string chunk = size + piece + "\r\n";
        for (;;) {
            if (!c.Send(row.chunked ? chunk : piece)) return;
            sent += kPiece;
        }
    });

    ASSERT_TRUE(ResetPeakResident());
    const int64_t before = ResidentKiB();
    Bytes body;
    double seconds = 0;
    {
        Text url(server.Url("/endless"));
        const auto start = std::chrono::steady_clock::now();
        body = row.caller == Caller::kWebAccess ? CallWebAccess(url, {.limitSeconds = 60})
                                                : FetchImage(url);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    EXPECT_TRUE(body.empty());
    // The client lets go of the connection: the server's endless send ends.
    EXPECT_TRUE(server.WaitForFinished(1, 5s));
    EXPECT_TRUE(WaitForWorkerThreads(5s));
    const int64_t peak = PeakResidentKiB() - before;
    const int64_t bound = row.caller == Caller::kWebAccess ? kBodyLimit : kPictureBodyLimit;
    std::cout << row.name << ": empty after " << seconds << " s, " << (sent.load() >> 20)
              << " MiB sent, resident peak +" << peak / kMiB << " MiB (bound " << (bound >> 20)
              << " MiB)\n";

    // What went out before the client stopped reading: the bound, and what the sockets buffer.
    EXPECT_LE(sent.load(), row.atOnce ? int64_t{64} << 20 : bound + (int64_t{64} << 20));
    EXPECT_LT(seconds, row.atOnce ? 5.0 : 30.0);
    if (kMemoryMeasured) {
        EXPECT_LE(peak, bound / 1024 * 5 / 2 + 64 * kMiB);
    }
}

const std::string kOk = "HTTP/1.1 200 OK\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileEndlessBody,
    testing::Values(
        EndlessCase{.name = "EndlessWithoutLength",
                    .caller = Caller::kWebAccess,
                    .head = kOk + "Connection: close\r\n\r\n"},
        EndlessCase{.name = "EndlessChunks",
                    .caller = Caller::kWebAccess,
                    .head = kOk + "Transfer-Encoding: chunked\r\n\r\n",
                    .chunked = true},
        EndlessCase{.name = "DeclaringTenGibibytes",
                    .caller = Caller::kWebAccess,
                    .head = kOk + "Content-Length: 10737418240\r\n\r\n",
                    .atOnce = true},
        EndlessCase{.name = "DeclaringOneByteOverTheBound",
                    .caller = Caller::kWebAccess,
                    .head = kOk + "Content-Length: " + std::to_string(kBodyLimit + 1) + "\r\n\r\n",
                    .atOnce = true},
        EndlessCase{.name = "PictureWithoutLength",
                    .caller = Caller::kFetchImage,
                    .head = kOk + "Content-Type: image/png\r\nConnection: close\r\n\r\n"},
        EndlessCase{.name = "PictureDeclaringTenGibibytes",
                    .caller = Caller::kFetchImage,
                    .head = kOk + "Content-Type: image/png\r\nContent-Length: 10737418240\r\n\r\n",
                    .atOnce = true}),
    [](const testing::TestParamInfo<EndlessCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorlith::hostile

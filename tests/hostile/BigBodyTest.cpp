// A body of 200 MiB, made by the server piece by piece as it sends. The client puts no limit on
// a body below the 2 GiB its hand-off can carry, so the body comes back whole, byte for byte.
// Memory: at the peak the body is held about twice (as received, and in the hand-off stream),
// and it is all given back once the caller lets go of it.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <ostream>
#include <string>

#include "HostileServer.h"
#include "ProcessProbe.h"
#include "TimedCall.h"
#include "web/WorkerThread.h"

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
    bool withLength;  // a Content-Length, or a body that ends where the connection does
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

INSTANTIATE_TEST_SUITE_P(Cases, HostileBigBody,
                         testing::Values(BigBodyCase{"WithContentLength", true},
                                         BigBodyCase{"EndingWithTheConnection", false}),
                         [](const testing::TestParamInfo<BigBodyCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quorlith::hostile

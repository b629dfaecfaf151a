/*
 * Checks that UptimeFromMilliseconds keeps only the low 32 bits of a 64-bit millisecond count and
 * reads them as a signed value, and that UptimeMs follows std::chrono::steady_clock in
 * milliseconds. Elapsed time is recovered by subtracting two readings as unsigned 32-bit values.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

#include "text/Uptime.h"

namespace quorlith {
namespace {

// One row of the wrap table: the gtest name suffix, the millisecond count passed in, and the
// signed value it must come out as.
struct WrapCase {
    const char* name;
    uint64_t milliseconds;
    int32_t expected;
};

class UptimeWrap : public testing::TestWithParam<WrapCase> {};

TEST_P(UptimeWrap, CutToSigned32Bits) {
    EXPECT_EQ(UptimeFromMilliseconds(GetParam().milliseconds), GetParam().expected);
}

// Worked rows: 2^31 is 0x80000000 in the low bits, read as INT32_MIN; 2^32 - 1 is all ones, read
// as -1; for 2^32 + 7 the bit above 32 drops and 7 is left.
INSTANTIATE_TEST_SUITE_P(
    Cases, UptimeWrap,
    testing::Values(
        WrapCase{.name = "Small", .milliseconds = 1234, .expected = 1234},
        WrapCase{.name = "JustBeforeSignBit",
                 .milliseconds = (uint64_t{1} << 31) - 1,
                 .expected = 2147483647},
        WrapCase{.name = "JustAfterSignBit",
                 .milliseconds = uint64_t{1} << 31,
                 .expected = std::numeric_limits<int32_t>::min()},
        WrapCase{.name = "NegativeRange",
                 .milliseconds = (uint64_t{1} << 31) + 5,
                 .expected = std::numeric_limits<int32_t>::min() + 5},
        WrapCase{.name = "LastBeforeWrap", .milliseconds = (uint64_t{1} << 32) - 1, .expected = -1},
        WrapCase{.name = "Wrapped", .milliseconds = (uint64_t{1} << 32) + 7, .expected = 7}),
    [](const auto& test) { return test.param.name; });

TEST(UptimeMs, FollowsTheMonotonicClock) {
    const auto clockMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    const int64_t before = clockMs();
    const int32_t reading = UptimeMs();
    const int64_t after = clockMs();
    // The reading is taken between the two samples, so its distance from before, modulo 2^32, is
    // at most after - before; unsigned subtraction keeps this true even if the low bits wrap in
    // between.
    const uint32_t fromStart = static_cast<uint32_t>(reading) - static_cast<uint32_t>(before);
    EXPECT_LE(fromStart, static_cast<uint32_t>(after - before));

    const int32_t first = UptimeMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Differences taken in 32 bits stay right across the wrap.
    const uint32_t elapsed = static_cast<uint32_t>(UptimeMs()) - static_cast<uint32_t>(first);
    EXPECT_GE(elapsed, 30u);
    // The upper bound is loose so that a slow or busy machine still passes.
    EXPECT_LT(elapsed, 10000u);
}

}  // namespace
}  // namespace quorlith

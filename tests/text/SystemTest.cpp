/*
 * Checks the system helpers: a bitwise or of 32-bit integers, the millisecond uptime kept to 32
 * signed bits, dispatching queued Qt events, and writing a byte buffer to a file. The uptime tests
 * read std::chrono::steady_clock around each call and take differences in unsigned 32 bits.
 * PumpEvents needs a QCoreApplication made before the tests run, since the queued call is posted
 * to that instance. Each file test gets its own QTemporaryDir, removed with the fixture, so paths
 * never clash between tests.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

#include "text/System.h"

namespace quorlith {
namespace {

using namespace std::string_view_literals;

// The sign bit survives: 0x80000000 | 1 is 0x80000001, which read as int32 is min + 1.
TEST(BitOr, CombinesBits) {
    EXPECT_EQ(BitOr(0x0F, 0xF0), 0xFF);
    EXPECT_EQ(BitOr(-1, 0), -1);
    EXPECT_EQ(BitOr(std::numeric_limits<int32_t>::min(), 1),
              std::numeric_limits<int32_t>::min() + 1);
    EXPECT_EQ(BitOr(0, 0), 0);
}

// One wrap row: a raw millisecond count and the int32 expected once only its low 32 bits are kept;
// name becomes the test's suffix.
struct WrapCase {
    const char* name;
    uint64_t milliseconds;
    int32_t expected;
};

class UptimeWrap : public testing::TestWithParam<WrapCase> {};

TEST_P(UptimeWrap, CutToSigned32Bits) {
    EXPECT_EQ(UptimeFromMilliseconds(GetParam().milliseconds), GetParam().expected);
}

// Traced: 2^31 has only bit 31 set, which as int32 is min; 2^31 + 5 is min + 5; 2^32 - 1 has all
// 32 low bits set, giving -1; 2^32 + 7 loses bit 32 and leaves 7.
INSTANTIATE_TEST_SUITE_P(Cases, UptimeWrap,
                         testing::Values(WrapCase{"Small", 1234, 1234},
                                         WrapCase{"JustBeforeSignBit", (uint64_t{1} << 31) - 1,
                                                  2147483647},
                                         WrapCase{"JustAfterSignBit", uint64_t{1} << 31,
                                                  std::numeric_limits<int32_t>::min()},
                                         WrapCase{"NegativeRange", (uint64_t{1} << 31) + 5,
                                                  std::numeric_limits<int32_t>::min() + 5},
                                         WrapCase{"LastBeforeWrap", (uint64_t{1} << 32) - 1, -1},
                                         WrapCase{"Wrapped", (uint64_t{1} << 32) + 7, 7}),
                         [](const auto& info) { return info.param.name; });

TEST(UptimeMs, FollowsTheMonotonicClock) {
    const auto clockMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    const int64_t before = clockMs();
    const int32_t reading = UptimeMs();
    const int64_t after = clockMs();
    // reading is taken between before and after, so its distance from before, wrapped in unsigned
    // 32 bits, must not exceed after - before; this holds only while UptimeMs counts on the same
    // steady clock.
    const uint32_t fromStart = static_cast<uint32_t>(reading) - static_cast<uint32_t>(before);
    EXPECT_LE(fromStart, static_cast<uint32_t>(after - before));

    const int32_t first = UptimeMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Differences taken in 32 bits stay right across the wrap.
    const uint32_t elapsed = static_cast<uint32_t>(UptimeMs()) - static_cast<uint32_t>(first);
    EXPECT_GE(elapsed, 30u);
    // The upper bound catches a reading that stepped back, which would wrap to a huge unsigned
    // value.
    EXPECT_LT(elapsed, 10000u);
}

TEST(PumpEvents, DispatchesPendingEvents) {
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    int calls = 0;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&calls] { ++calls; }, Qt::QueuedConnection);
    // A queued call waits for the event loop, so nothing has run yet.
    EXPECT_EQ(calls, 0);
    PumpEvents();
    EXPECT_EQ(calls, 1);
    PumpEvents();  // nothing left to dispatch
    EXPECT_EQ(calls, 1);
}

class WriteBytesToFileTest : public testing::Test {
protected:
    Text PathOf(const char* name) { return Text(dir_.filePath(name).toStdString()); }

    static std::string ReadFile(const Text& path) {
        std::ifstream in(path.str(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    QTemporaryDir dir_;
};

TEST_F(WriteBytesToFileTest, WritesZeroBytesToo) {
    const Text path = PathOf("out.bin");
    ASSERT_TRUE(WriteBytesToFile(path, Bytes("GIF\0\x01\xFF"sv)));
    EXPECT_EQ(ReadFile(path), "GIF\0\x01\xFF"sv);
}

TEST_F(WriteBytesToFileTest, TruncatesLongerFile) {
    const Text path = PathOf("out.bin");
    ASSERT_TRUE(WriteBytesToFile(path, Bytes(std::string(1000, 'x'))));
    // The second write must truncate, or the file would read ab followed by 998 x.
    ASSERT_TRUE(WriteBytesToFile(path, Bytes("ab"sv)));
    EXPECT_EQ(ReadFile(path), "ab");
}

TEST_F(WriteBytesToFileTest, EmptyBytesMakeEmptyFile) {
    const Text path = PathOf("empty.bin");
    ASSERT_TRUE(WriteBytesToFile(path, Bytes("old"sv)));
    // Writing old first makes this empty write cut an existing file, and the open below checks the
    // file is still there.
    ASSERT_TRUE(WriteBytesToFile(path, Bytes()));
    std::ifstream in(path.str(), std::ios::binary);
    ASSERT_TRUE(in.good());
    EXPECT_EQ(ReadFile(path), "");
}

TEST_F(WriteBytesToFileTest, Failures) {
    EXPECT_FALSE(WriteBytesToFile(Text(), Bytes("a"sv)));
    EXPECT_FALSE(WriteBytesToFile(PathOf("missing/dir/out.bin"), Bytes("a"sv)));
    EXPECT_FALSE(WriteBytesToFile(Text(dir_.path().toStdString()), Bytes("a"sv)));  // a directory
    // /dev/full opens but every write fails with ENOSPC.
    EXPECT_FALSE(WriteBytesToFile("/dev/full", Bytes("a"sv)));
}

}  // namespace
}  // namespace quorlith

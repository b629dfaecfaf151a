/*
 * Tests an in-memory byte stream reached through integer handles: lists of byte items, each
 * written as a four-byte little-endian length followed by its bytes; text written over the bytes
 * at the current position; line reading; a byte limit on writes; and the handle table, including
 * its use from many threads. Every operation works at one position per stream, so the tests rewind
 * between writing and reading, and failed reads and writes leave that position where it was.
 * StreamSetByteLimit takes no handle, so the fixture resets it after each test.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "text/MemoryStream.h"

namespace quorlith {
namespace {

using namespace std::string_view_literals;

class MemoryStreamTest : public testing::Test {
protected:
    void SetUp() override { handle_ = StreamOpen(); }
    void TearDown() override {
        StreamClose(handle_);
        // Puts back -1, the value the tests set to lift a limit, because a limit is not tied to
        // this stream.
        StreamSetByteLimit(-1);
    }

    // Reads until StreamAtEnd with true reports the end, which also counts a 0x1A byte that line
    // reading never moves past; the guard of 100 lines stops a loop that would never end.
    std::vector<Text> ReadAllLines() {
        std::vector<Text> lines;
        for (int guard = 0; guard < 100 && !StreamAtEnd(handle_, true); ++guard)
            lines.push_back(StreamReadLine(handle_));
        return lines;
    }

    StreamHandle handle_ = 0;
};

// --- the list item format --------------------------------------------------------------------

TEST_F(MemoryStreamTest, ListFormatByteForByte) {
    // A zero length in front, later made 15 by one text byte, turns the written list into one
    // item that reads back the raw bytes.
    ASSERT_TRUE(StreamWriteList(handle_, {Bytes()}));
    // After the first list's four zero bytes, this writes 2,0,0,0, then "ab", then four zeros,
    // then 1,0,0,0 and "c": 15 bytes in all.
    ASSERT_TRUE(StreamWriteList(handle_, {Bytes("ab"sv), Bytes(), Bytes("c"sv)}));
    ASSERT_TRUE(StreamRewind(handle_));
    // One text byte written at position 0 changes only the low length byte, turning the empty
    // item's length into 15.
    ASSERT_TRUE(StreamWriteText(handle_, "\x0F"));
    ASSERT_TRUE(StreamRewind(handle_));
    std::vector<Bytes> raw(1);
    // The single item is now the 15 bytes the second list wrote.
    ASSERT_TRUE(StreamReadList(handle_, raw));
    EXPECT_EQ(raw[0], Bytes("\x02\0\0\0"
                            "ab"
                            "\0\0\0\0"
                            "\x01\0\0\0"
                            "c"sv));
    EXPECT_TRUE(StreamAtEnd(handle_));
}

TEST_F(MemoryStreamTest, LengthIsLittleEndian) {
    // The four length bytes are 02 01 00 00.
    ASSERT_TRUE(StreamWriteList(handle_, {Bytes(std::string(258, 'x'))}));
    ASSERT_TRUE(StreamRewind(handle_));
    EXPECT_EQ(StreamReadLine(handle_), Text("\x02\x01"));  // 258 = 0x0102, stops at a zero byte
}

TEST_F(MemoryStreamTest, ReadsLittleEndianLengthAtPosition) {
    // The one item is itself a length-prefixed item, so the stream holds 06 00 00 00, then 02 00
    // 00 00 and "hi".
    ASSERT_TRUE(StreamWriteList(handle_, {Bytes("\x02\0\0\0hi"sv)}));
    ASSERT_TRUE(StreamRewind(handle_));
    ASSERT_TRUE(StreamWriteText(handle_, "wxyz"));  // overwrites the outer length only
    std::vector<Bytes> inner(1);
    // The text write left the position at 4, so the list read starts at the inner length and gives
    // "hi".
    ASSERT_TRUE(StreamReadList(handle_, inner));
    EXPECT_EQ(inner[0], Bytes("hi"sv));
}

TEST_F(MemoryStreamTest, RoundTripWithEmptyMiddleItem) {
    const std::vector<Bytes> written = {Bytes("ab"sv), Bytes(), Bytes("c\0d"sv)};
    ASSERT_TRUE(StreamWriteList(handle_, written));
    ASSERT_TRUE(StreamRewind(handle_));
    // Reading replaces the old items in place.
    std::vector<Bytes> read = {Bytes("old"sv), Bytes("old"sv), Bytes("old"sv)};
    ASSERT_TRUE(StreamReadList(handle_, read));
    EXPECT_EQ(read, written);
    EXPECT_TRUE(StreamAtEnd(handle_));
}

TEST_F(MemoryStreamTest, EmptyListWritesAndReadsNothing) {
    std::vector<Bytes> none;
    // An empty list writes no bytes, so the stream is still empty and at its end.
    EXPECT_TRUE(StreamWriteList(handle_, none));
    EXPECT_TRUE(StreamAtEnd(handle_));
    EXPECT_TRUE(StreamReadList(handle_, none));
}

TEST_F(MemoryStreamTest, ShortStreamFailsAndRestoresPosition) {
    ASSERT_TRUE(StreamWriteList(handle_, {Bytes("abc"sv)}));
    ASSERT_TRUE(StreamRewind(handle_));
    std::vector<Bytes> two = {Bytes("x"sv), Bytes("y"sv)};
    // One item of length 3 is there, but two are asked for.
    EXPECT_FALSE(StreamReadList(handle_, two));
    // On failure every target item is emptied rather than left with its old value.
    EXPECT_EQ(two, (std::vector<Bytes>{Bytes(), Bytes()}));
    std::vector<Bytes> one(1);
    ASSERT_TRUE(StreamReadList(handle_, one));  // still at the start
    EXPECT_EQ(one[0], Bytes("abc"sv));
}

TEST_F(MemoryStreamTest, LengthBeyondDataFails) {
    // Four zero bytes, then three bytes of data.
    ASSERT_TRUE(StreamWriteList(handle_, {Bytes()}));
    ASSERT_TRUE(StreamWriteText(handle_, "abc"));
    ASSERT_TRUE(StreamRewind(handle_));
    ASSERT_TRUE(StreamWriteText(handle_, "\x05"));  // claims 5 bytes, 3 follow
    ASSERT_TRUE(StreamRewind(handle_));
    std::vector<Bytes> one(1);
    EXPECT_FALSE(StreamReadList(handle_, one));
    EXPECT_EQ(StreamReadLine(handle_), Text("\x05"));  // the position did not move
}

TEST_F(MemoryStreamTest, HugeLengthFails) {
    ASSERT_TRUE(StreamWriteText(handle_,
                                "\xFF\xFF\xFF\xFF"
                                "abc"));
    ASSERT_TRUE(StreamRewind(handle_));
    std::vector<Bytes> one(1);
    // A length of 0xFFFFFFFF is far beyond the three bytes that follow.
    EXPECT_FALSE(StreamReadList(handle_, one));
}

// --- writing ---------------------------------------------------------------------------------

TEST_F(MemoryStreamTest, OverwriteKeepsOldTail) {
    ASSERT_TRUE(StreamWriteText(handle_, "abcdef"));
    ASSERT_TRUE(StreamRewind(handle_));
    // Writing over bytes that already exist replaces them and leaves the position at 2, before the
    // old tail.
    ASSERT_TRUE(StreamWriteText(handle_, "XY"));
    EXPECT_FALSE(StreamAtEnd(handle_));
    ASSERT_TRUE(StreamRewind(handle_));
    EXPECT_EQ(StreamReadLine(handle_), Text("XYcdef"));
}

TEST_F(MemoryStreamTest, WriteBeyondLimitFailsAndKeepsPosition) {
    // 10 is the most the stream may hold, as the last write, which ends at exactly 10 bytes,
    // shows.
    StreamSetByteLimit(10);
    ASSERT_TRUE(StreamWriteText(handle_, "12345678"));
    EXPECT_FALSE(StreamWriteText(handle_, "abc"));
    EXPECT_FALSE(StreamWriteList(handle_, {Bytes()}));  // 4 bytes would not fit either
    ASSERT_TRUE(StreamWriteText(handle_, "ab"));        // the position is still 8
    ASSERT_TRUE(StreamRewind(handle_));
    EXPECT_EQ(StreamReadLine(handle_), Text("12345678ab"));
}

TEST_F(MemoryStreamTest, FailedListWriteLeavesNoPartialItems) {
    // Five bytes plus two items of 4 + 1 bytes would need 15 of 12; the first item alone would
    // fit, yet the list is refused as a whole.
    StreamSetByteLimit(12);
    ASSERT_TRUE(StreamWriteText(handle_, "hello"));
    EXPECT_FALSE(StreamWriteList(handle_, {Bytes("a"sv), Bytes("b"sv)}));  // 10 bytes at 5
    StreamSetByteLimit(-1);
    EXPECT_TRUE(StreamAtEnd(handle_));  // neither moved nor grown
    ASSERT_TRUE(StreamRewind(handle_));
    EXPECT_EQ(StreamReadLine(handle_), Text("hello"));
    EXPECT_TRUE(StreamAtEnd(handle_));
}

// --- lines -----------------------------------------------------------------------------------

struct LineCase {
    const char* name;
    std::string content;  // "\0" written through an empty list item as four zero bytes
    // The lines ReadAllLines must return, in order.
    std::vector<Text> lines;
};

// Combines the stream fixture with a row parameter, so each row gets its own stream.
class StreamLines : public MemoryStreamTest, public testing::WithParamInterface<LineCase> {};

TEST_P(StreamLines, SplitsAsSpecified) {
    const std::string& content = GetParam().content;
    // Zero bytes cannot travel in a Text; each becomes the 4 zero bytes of an empty list item.
    size_t from = 0;
    for (size_t zero = content.find('\0'); zero != std::string::npos;
         zero = content.find('\0', from)) {
        ASSERT_TRUE(StreamWriteText(handle_, Text(content.substr(from, zero - from))));
        ASSERT_TRUE(StreamWriteList(handle_, {Bytes()}));
        // The next text begins after the zero byte.
        from = zero + 1;
    }
    // The text after the last zero, which may be empty.
    ASSERT_TRUE(StreamWriteText(handle_, Text(content.substr(from))));
    ASSERT_TRUE(StreamRewind(handle_));
    EXPECT_EQ(ReadAllLines(), GetParam().lines);
}

// Lines end at a line feed; one carriage return just before it, or at the end of the stream, is
// dropped, and any other carriage return stays. A zero or 0x1A byte ends the reading. A byte of
// 0x80 or more takes the next byte into the line, so a line feed or 0x1A right after it does not
// end the line, though a zero byte after it still ends the reading.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamLines,
    testing::Values(
        LineCase{.name = "CrLf", .content = "a\r\nb", .lines = {"a", "b"}},
        LineCase{.name = "EmptyLineBetween", .content = "a\n\nb", .lines = {"a", "", "b"}},
        LineCase{.name = "InnerCrStays", .content = "a\rb\n", .lines = {"a\rb"}},
        LineCase{.name = "OnlyLastCrRemoved", .content = "a\r\r\n", .lines = {"a\r"}},
        LineCase{.name = "CrAtEndOfStream", .content = "a\r", .lines = {"a"}},
        LineCase{.name = "NoLineFeedAtEnd", .content = "abc", .lines = {"abc"}},
        LineCase{.name = "Empty", .content = "", .lines = {}},
        LineCase{.name = "StopsAtSubstitute",
                 .content = "ab\x1A"
                            "cd",
                 .lines = {"ab"}},
        LineCase{.name = "StopsAtZeroByte", .content = std::string("ab\0cd", 5), .lines = {"ab"}},
        LineCase{.name = "LeadTakesLineFeed", .content = "\xB0\nx\ny", .lines = {"\xB0\nx", "y"}},
        LineCase{.name = "LeadTakesSubstitute",
                 .content = "\xB0\x1A"
                            "x",
                 .lines = {"\xB0\x1A"
                           "x"}},
        LineCase{.name = "LeadAtVeryEnd", .content = "ab\xB0", .lines = {"ab\xB0"}},
        LineCase{.name = "LeadBeforeZeroByte",
                 .content = std::string("a\xB0\0z", 4),
                 .lines = {"a\xB0"}},
        LineCase{.name = "ChineseLines",
                 .content = "\xD6\xD0\r\n\xCE\xC4",
                 .lines = {"\xD6\xD0", "\xCE\xC4"}}),
    [](const auto& test) { return test.param.name; });

// A 0x1A byte ends each read without being consumed, so later reads return empty Text, and
// StreamAtEnd reports the end only when asked to count 0x1A.
TEST_F(MemoryStreamTest, SubstituteByteStopsWithoutMoving) {
    ASSERT_TRUE(StreamWriteText(handle_,
                                "ab\x1A"
                                "cd"));
    ASSERT_TRUE(StreamRewind(handle_));
    EXPECT_EQ(StreamReadLine(handle_), Text("ab"));
    EXPECT_EQ(StreamReadLine(handle_), Text());
    EXPECT_EQ(StreamReadLine(handle_), Text());
    EXPECT_FALSE(StreamAtEnd(handle_, false));
    EXPECT_TRUE(StreamAtEnd(handle_, true));
}

// The last line needs no line feed; once it is read the stream is at its end, and further reads
// give empty Text.
TEST_F(MemoryStreamTest, AtEndAfterLastLine) {
    ASSERT_TRUE(StreamWriteText(handle_, "a\r\nb"));
    ASSERT_TRUE(StreamRewind(handle_));
    EXPECT_EQ(StreamReadLine(handle_), Text("a"));
    EXPECT_FALSE(StreamAtEnd(handle_));
    EXPECT_EQ(StreamReadLine(handle_), Text("b"));
    EXPECT_TRUE(StreamAtEnd(handle_));
    EXPECT_EQ(StreamReadLine(handle_), Text());
}

// --- handles ---------------------------------------------------------------------------------

TEST(StreamHandles, UnknownHandleFailureValues) {
    // Zero, -1 and a closed handle all get the same failure values: false from operations, true
    // from StreamAtEnd in either form, and empty Text from line reading.
    const StreamHandle closed = StreamOpen();
    StreamClose(closed);
    for (StreamHandle h : {StreamHandle{0}, StreamHandle{-1}, closed}) {
        std::vector<Bytes> list(1);
        EXPECT_FALSE(StreamRewind(h));
        EXPECT_FALSE(StreamWriteList(h, list));
        EXPECT_FALSE(StreamReadList(h, list));
        EXPECT_FALSE(StreamWriteText(h, "a"));
        EXPECT_TRUE(StreamAtEnd(h));
        EXPECT_TRUE(StreamAtEnd(h, true));
        EXPECT_EQ(StreamReadLine(h), Text());
        StreamClose(h);  // ignored
    }
}

// Each handle is closed before the next open, yet no handle is issued twice and none is zero.
TEST(StreamHandles, NeverZeroAndNotReused) {
    std::set<StreamHandle> seen;
    for (int i = 0; i < 1000; ++i) {
        const StreamHandle h = StreamOpen();
        EXPECT_NE(h, 0);
        EXPECT_TRUE(seen.insert(h).second) << "handle " << h << " issued twice";
        StreamClose(h);
    }
}

// Closing one handle leaves the other's data readable, while the closed one fails.
TEST(StreamHandles, ClosingOneLeavesOthers) {
    const StreamHandle a = StreamOpen();
    const StreamHandle b = StreamOpen();
    ASSERT_TRUE(StreamWriteText(a, "first"));
    ASSERT_TRUE(StreamWriteText(b, "second"));
    StreamClose(a);
    ASSERT_TRUE(StreamRewind(b));
    EXPECT_EQ(StreamReadLine(b), Text("second"));
    EXPECT_FALSE(StreamRewind(a));
    StreamClose(b);
}

// Many threads open, fill, read back and close their own streams at once; each must see only
// its own data, and no two open streams share a handle.
TEST(StreamHandles, TableUsedFromManyThreads) {
    constexpr size_t kThreads = 8;
    constexpr int kRounds = 400;
    // Each thread writes only its own entries of issued and failures, so these vectors need no
    // lock; they are read only after every thread has been joined.
    std::vector<std::vector<StreamHandle>> issued(kThreads);
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &issued, &failures] {
            for (int round = 0; round < kRounds; ++round) {
                const StreamHandle h = StreamOpen();
                issued[t].push_back(h);
                const Bytes mine(std::to_string(t) + ":" + std::to_string(round));
                const std::vector<Bytes> written = {mine, Bytes(), mine};
                std::vector<Bytes> read(3);
                // The chain stops at the first step that fails: the list must come back equal,
                // then the line after it, then the end.
                bool ok = StreamWriteList(h, written) && StreamWriteText(h, "tail\r\n") &&
                          StreamRewind(h) && StreamReadList(h, read) && read == written &&
                          StreamReadLine(h) == Text("tail") && StreamAtEnd(h);
                // Leave every other stream open for a while, so the table holds many at once.
                if (round % 2 == 0) StreamClose(h);
                if (!ok) ++failures[t];
            }
            // The handles of odd rounds, left open above, are closed here.
            for (size_t i = 1; i < issued[t].size(); i += 2) StreamClose(issued[t][i]);
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::set<StreamHandle> all;
    for (size_t t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
        all.insert(issued[t].begin(), issued[t].end());
    }
    // 8 threads of 400 rounds give 3200 handles, all distinct, even though half were closed while
    // other threads were opening streams.
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kRounds));
    EXPECT_EQ(all.count(0), 0u);
    // Every handle was closed, so rewinding any of them fails.
    for (StreamHandle h : all) EXPECT_FALSE(StreamRewind(h)) << "handle " << h << " left open";
}

}  // namespace
}  // namespace quorlith

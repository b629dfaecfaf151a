/*
 * Tests the Bytes helpers: left and right cuts, joining, blank buffers, conversion between Text
 * and Bytes, equality and length, with zero bytes kept as data. Most checks are rows of one
 * parameterized table, and each row's operation runs when the row is built. The tests after the
 * table cover equality, the conversion to Text, and how many allocations a join makes.
 */
#include <gtest/gtest.h>

#include "AllocationCount.h"
#include "text/Bytes.h"

namespace quorlith {
namespace {

// Takes a string_view so that sv literals keep their inner zero bytes; a bare char pointer would
// end at the first zero.
Bytes B(std::string_view s) {
    return Bytes(s);
}

struct BytesCase {
    const char* name;
    Bytes actual;
    Bytes expected;
};

class BytesTable : public testing::TestWithParam<BytesCase> {};

TEST_P(BytesTable, Gives) {
    EXPECT_EQ(GetParam().actual, GetParam().expected);
}

using namespace std::string_view_literals;

// Counts below zero give empty Bytes, counts past the length give the whole input, and blank
// lengths of zero or less give empty Bytes; each row's name becomes its test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, BytesTable,
    testing::Values(
        BytesCase{.name = "LeftMinusOne", .actual = BytesLeft(B("abc"), -1), .expected = Bytes()},
        BytesCase{.name = "LeftBeyond", .actual = BytesLeft(B("abc"), 100), .expected = B("abc")},
        BytesCase{.name = "LeftKeepsZeros",
                  .actual = BytesLeft(B("a\0b\0"sv), 3),
                  .expected = B("a\0b"sv)},
        BytesCase{.name = "RightMinusOne", .actual = BytesRight(B("abc"), -1), .expected = Bytes()},
        BytesCase{.name = "RightTwo", .actual = BytesRight(B("a\0c"sv), 2), .expected = B("\0c"sv)},
        BytesCase{.name = "RightBeyond", .actual = BytesRight(B("abc"), 100), .expected = B("abc")},
        BytesCase{
            .name = "ConcatEmpty", .actual = BytesConcat(Bytes(), Bytes()), .expected = Bytes()},
        BytesCase{.name = "ConcatZeros",
                  .actual = BytesConcat(B("\0"sv), Bytes(), B("a\0"sv)),
                  .expected = B("\0a\0"sv)},
        BytesCase{.name = "BlankThree", .actual = BlankBytes(3), .expected = B("\0\0\0"sv)},
        BytesCase{.name = "BlankZero", .actual = BlankBytes(0), .expected = Bytes()},
        BytesCase{.name = "BlankNegative", .actual = BlankBytes(-4), .expected = Bytes()},
        BytesCase{.name = "FromText", .actual = TextToBytes("\xD6\xD0"), .expected = B("\xD6\xD0")},
        BytesCase{.name = "FromEmptyText", .actual = TextToBytes(Text()), .expected = Bytes()}),
    [](const auto& test) { return test.param.name; });

// A trailing zero makes "a" unequal to "a" followed by a zero, so equality compares lengths and
// not a zero-ended prefix.
TEST(BytesEqual, LengthsThenBytes) {
    EXPECT_TRUE(BytesEqual(Bytes(), B("")));
    EXPECT_FALSE(BytesEqual(B("a"), B("a\0"sv)));
    EXPECT_TRUE(BytesEqual(B("a\0b"sv), B("a\0b"sv)));
    EXPECT_FALSE(BytesEqual(B("a\0b"sv), B("a\0c"sv)));
    EXPECT_EQ(BytesLength(B("a\0b"sv)), 3);
    EXPECT_EQ(BytesLength(Bytes()), 0);
}

// Only the bytes before the first zero become Text: a leading zero gives empty Text, and a moved
// argument is cut the same way.
TEST(BytesToText, StopsAtFirstZero) {
    EXPECT_EQ(BytesToText(B("ab\0c"sv)), Text("ab"));
    EXPECT_EQ(BytesToText(Bytes()), Text());
    EXPECT_EQ(BytesToText(B("\0ab"sv)), Text());
    EXPECT_EQ(BytesToText(B("abc")), Text("abc"));
    Bytes moved = B("xy\0z"sv);
    EXPECT_EQ(BytesToText(std::move(moved)), Text("xy"));
}

// Joining measures every part first, so a long result costs one allocation however many parts.
TEST(Concat, OneAllocation) {
    const std::string part(1000, 'p');
    const Text text(part);
    const Bytes bytes(part);
    {
        testing_support::CountAllocations counter;
        // Five parts of 1000 bytes, one of them a plain string_view, give 5000 bytes.
        const Text joined = TextConcat(text, text, std::string_view(part), text, text);
        EXPECT_EQ(joined.size(), 5000);
        EXPECT_EQ(counter.count(), 1);
    }
    {
        testing_support::CountAllocations counter;
        const Bytes joined = BytesConcat(bytes, bytes, bytes, bytes, bytes, bytes);
        EXPECT_EQ(joined.size(), 6000);
        EXPECT_EQ(counter.count(), 1);
    }
}

}  // namespace
}  // namespace quorlith

// ConvertEncoding: whole conversions on iconv, all or nothing.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "codepage/ConvertEncoding.h"

namespace quorlith {
namespace {

struct ConversionCase {
    const char* name;
    std::string input;
    const char* from;
    const char* to;
    std::string expected;
    // The encoding is one only iconv knows (the Windows build converts the encodings the program
    // uses, and no others).
    bool iconvOnly = false;

    friend void PrintTo(const ConversionCase& row, std::ostream* os) { *os << row.name; }
};

class ConvertEncodingTable : public testing::TestWithParam<ConversionCase> {};

TEST_P(ConvertEncodingTable, ConvertsAllOrNothing) {
    const ConversionCase& c = GetParam();
#ifdef _WIN32
    if (c.iconvOnly) GTEST_SKIP() << c.to << " is not among the Windows build's encodings";
#endif
    EXPECT_EQ(ConvertEncoding(Bytes(c.input), c.from, c.to).str(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertEncodingTable,
    testing::Values(
        ConversionCase{.name = "Ascii",
                       .input = "<p>ok</p>",
                       .from = "UTF-8",
                       .to = "GB18030",
                       .expected = "<p>ok</p>"},
        ConversionCase{.name = "Chinese",
                       .input = "\xE4\xB8\xAD\xE6\x96\x87",
                       .from = "UTF-8",
                       .to = "GB18030",
                       .expected = "\xD6\xD0\xCE\xC4"},  // 中文
        // GB18030's own code for the euro sign, not code page 936's 0x80
        ConversionCase{.name = "EuroSign",
                       .input = "\xE2\x82\xAC",
                       .from = "UTF-8",
                       .to = "GB18030",
                       .expected = "\xA2\xE3"},
        // beyond code page 936: GB18030's four-byte form
        ConversionCase{.name = "SupplementaryPlane",
                       .input = "\xF0\x9F\x98\x80",
                       .from = "UTF-8",
                       .to = "GB18030",
                       .expected = "\x94\x39\xFC\x36"},  // U+1F600
        ConversionCase{.name = "ZeroBytesKept",
                       .input = std::string("a\0b", 3),
                       .from = "UTF-8",
                       .to = "GB18030",
                       .expected = std::string("a\0b", 3)},
        ConversionCase{
            .name = "EmptyInput", .input = "", .from = "UTF-8", .to = "GB18030", .expected = ""},
        ConversionCase{.name = "UnknownSource",
                       .input = "abc",
                       .from = "NO-SUCH-ENCODING",
                       .to = "GB18030",
                       .expected = ""},
        ConversionCase{.name = "UnknownTarget",
                       .input = "abc",
                       .from = "UTF-8",
                       .to = "NO-SUCH-ENCODING",
                       .expected = ""},
        ConversionCase{.name = "EmptyNameIsNotTheLocale",
                       .input = "abc",
                       .from = "",
                       .to = "GB18030",
                       .expected = ""},
        ConversionCase{.name = "InvalidAtStart",
                       .input = "\xFFgood text",
                       .from = "UTF-8",
                       .to = "GB18030",
                       .expected = ""},
        ConversionCase{.name = "InvalidInMiddle",
                       .input = "good \xC3\x28 text",
                       .from = "UTF-8",
                       .to = "GB18030",
                       .expected = ""},
        ConversionCase{.name = "IncompleteAtEnd",
                       .input = "good \xE4\xB8",
                       .from = "UTF-8",
                       .to = "GB18030",
                       .expected = ""},
        ConversionCase{.name = "CodePage936PageIsNoUtf8",
                       .input = "<p>\xC7\xEB\xC8\xCF\xD5\xE6</p>",
                       .from = "UTF-8",
                       .to = "GB18030",
                       .expected = ""},
        // a stateful target ends with its shift back to ASCII
        ConversionCase{.name = "StatefulTargetFlushed",
                       .input = "\xE6\x97\xA5",
                       .from = "UTF-8",
                       .to = "ISO-2022-JP",
                       .expected = "\x1B$BF|\x1B(B",
                       .iconvOnly = true}),
    [](const auto& test) { return std::string(test.param.name); });

// The output buffer grows as often as needed; nothing is lost at its edges.
TEST(ConvertEncoding, LongInputConvertedWhole) {
    std::string input, expected;
    for (int i = 0; i < 50000; ++i) {
        input +=
            "\xE4\xB8\xAD"
            "a";  // 中a: 4 bytes in, 3 out
        expected +=
            "\xD6\xD0"
            "a";
    }
    input += "\xF0\x9F\x98\x80";  // 4 bytes in, 4 out
    expected += "\x94\x39\xFC\x36";
    EXPECT_EQ(ConvertEncoding(Bytes(input), "UTF-8", "GB18030").str(), expected);
}

TEST(ConvertEncoding, GrowingOutputConvertedWhole) {
    // ASCII letters (as UTF-8) to UTF-16: every byte doubles, past any first guess of the size.
    const std::string input(100001, 'q');
    const Bytes out = ConvertEncoding(Bytes(input), "UTF-8", "UTF-16LE");
    ASSERT_EQ(out.size(), 200002);
    EXPECT_EQ(out.str().substr(199998), std::string("q\0q\0", 4));
}

}  // namespace
}  // namespace quorlith

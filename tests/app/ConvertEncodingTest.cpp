// ConvertEncoding: whole conversions on iconv, all or nothing.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/ConvertEncoding.h"

namespace quorlith {
namespace {

struct ConversionCase {
    const char* name;
    std::string input;
    const char* from;
    const char* to;
    std::string expected;

    friend void PrintTo(const ConversionCase& row, std::ostream* os) { *os << row.name; }
};

class ConvertEncodingTable : public testing::TestWithParam<ConversionCase> {};

TEST_P(ConvertEncodingTable, ConvertsAllOrNothing) {
    const ConversionCase& c = GetParam();
    EXPECT_EQ(ConvertEncoding(Bytes(c.input), c.from, c.to).str(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertEncodingTable,
    testing::Values(ConversionCase{"Ascii", "<p>ok</p>", "UTF-8", "GB18030", "<p>ok</p>"},
                    ConversionCase{"Chinese", "\xE4\xB8\xAD\xE6\x96\x87", "UTF-8", "GB18030",
                                   "\xD6\xD0\xCE\xC4"},  // 中文
                    // GB18030's own code for the euro sign, not code page 936's 0x80
                    ConversionCase{"EuroSign", "\xE2\x82\xAC", "UTF-8", "GB18030", "\xA2\xE3"},
                    // beyond code page 936: GB18030's four-byte form
                    ConversionCase{"SupplementaryPlane", "\xF0\x9F\x98\x80", "UTF-8", "GB18030",
                                   "\x94\x39\xFC\x36"},  // U+1F600
                    ConversionCase{"ZeroBytesKept", std::string("a\0b", 3), "UTF-8", "GB18030",
                                   std::string("a\0b", 3)},
                    ConversionCase{"EmptyInput", "", "UTF-8", "GB18030", ""},
                    ConversionCase{"UnknownSource", "abc", "NO-SUCH-ENCODING", "GB18030", ""},
                    ConversionCase{"UnknownTarget", "abc", "UTF-8", "NO-SUCH-ENCODING", ""},
                    ConversionCase{"EmptyNameIsNotTheLocale", "abc", "", "GB18030", ""},
                    ConversionCase{"InvalidAtStart", "\xFFgood text", "UTF-8", "GB18030", ""},
                    ConversionCase{"InvalidInMiddle", "good \xC3\x28 text", "UTF-8", "GB18030", ""},
                    ConversionCase{"IncompleteAtEnd", "good \xE4\xB8", "UTF-8", "GB18030", ""},
                    ConversionCase{"CodePage936PageIsNoUtf8", "<p>\xC7\xEB\xC8\xCF\xD5\xE6</p>",
                                   "UTF-8", "GB18030", ""},
                    // a stateful target ends with its shift back to ASCII
                    ConversionCase{"StatefulTargetFlushed", "\xE6\x97\xA5", "UTF-8", "ISO-2022-JP",
                                   "\x1B$BF|\x1B(B"}),
    [](const auto& info) { return std::string(info.param.name); });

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
    // ASCII to UTF-16: every byte doubles, past any first guess of the size.
    const std::string input(100001, 'q');
    const Bytes out = ConvertEncoding(Bytes(input), "ASCII", "UTF-16LE");
    ASSERT_EQ(out.size(), 200002);
    EXPECT_EQ(out.str().substr(199998), std::string("q\0q\0", 4));
}

}  // namespace
}  // namespace quorlith

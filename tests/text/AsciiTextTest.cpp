// The ASCII byte helpers: blanks, trimming, letter case and percent escapes. The cases at the
// edges are the ones where a locale's tolower, a blank set of the wrong protocol or a sign-extended
// byte would give another answer.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "text/AsciiText.h"

namespace quorlith {
namespace {

using namespace std::string_view_literals;

struct BlankCase {
    const char* name;
    std::string_view text;
    std::string_view blanks;
    bool allBlank;
    std::string_view trimmed;

    friend void PrintTo(const BlankCase& row, std::ostream* os) { *os << row.name; }
};

class BlankTable : public testing::TestWithParam<BlankCase> {};

TEST_P(BlankTable, TrimsAndTests) {
    const BlankCase& c = GetParam();
    EXPECT_EQ(IsAllBlank(c.text, c.blanks), c.allBlank);
    EXPECT_EQ(TrimBlanks(c.text, c.blanks), c.trimmed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlankTable,
    testing::Values(
        BlankCase{"Empty", "", kAsciiBlanks, true, ""},
        BlankCase{"EveryHtmlBlank", " \t\n\r\f", kAsciiBlanks, true, ""},
        BlankCase{"HtmlBlanksAroundWords", "\f\r\n a b \t\n", kAsciiBlanks, false, "a b"},
        // Header and cookie parts: only space and tab are blanks there.
        BlankCase{"SpaceAndTabAround", " \t Max-Age \t", kSpaceAndTab, false, "Max-Age"},
        BlankCase{"LineBreaksAreNoHeaderBlanks", "\r\n", kSpaceAndTab, false, "\r\n"},
        BlankCase{"FormFeedIsNoHeaderBlank", " \fx ", kSpaceAndTab, false, "\fx"},
        BlankCase{"VerticalTabIsNoBlank", "\vx\v", kAsciiBlanks, false, "\vx\v"},
        BlankCase{"ZeroByteIsNoBlank", "\0 "sv, kAsciiBlanks, false, "\0"sv},
        // The full-width space (A1 A1) and a no-break space (A0) are no ASCII blanks.
        BlankCase{"FullWidthSpaceKept", "\xA1\xA1x ", kAsciiBlanks, false, "\xA1\xA1x"},
        BlankCase{"NoBreakSpaceKept", " \xA0 ", kAsciiBlanks, false, "\xA0"}),
    [](const auto& row) { return row.param.name; });

// Every byte value: HTML's five blanks, HTTP's two, nothing else (no zero byte, no vertical tab,
// no byte of a two-byte character).
TEST(IsAsciiBlank, ExactlyTheBytesOfEachSet) {
    for (int v = 0; v < 256; ++v) {
        const char c = static_cast<char>(v);
        EXPECT_EQ(IsAsciiBlank(c), v == ' ' || v == '\t' || v == '\n' || v == '\r' || v == '\f')
            << v;
        EXPECT_EQ(IsAsciiBlank(c, kSpaceAndTab), v == ' ' || v == '\t') << v;
    }
}

struct CaseCase {
    const char* name;
    std::string_view a;
    std::string_view b;
    bool equal;

    friend void PrintTo(const CaseCase& row, std::ostream* os) { *os << row.name; }
};

TEST(AsciiText, StartsWithIgnoringCaseFoldsOnlyAsciiLetters) {
    EXPECT_TRUE(StartsWithIgnoringAsciiCase("LOCATION: /x", "location:"));
    EXPECT_TRUE(StartsWithIgnoringAsciiCase("anything", ""));
    EXPECT_FALSE(StartsWithIgnoringAsciiCase("LOC", "location:"));
    EXPECT_FALSE(StartsWithIgnoringAsciiCase("Xlocation:", "location:"));
    EXPECT_FALSE(StartsWithIgnoringAsciiCase("\xC3\x96l", "\xC3\xB6l"));
}

class IgnoringCaseTable : public testing::TestWithParam<CaseCase> {};

TEST_P(IgnoringCaseTable, Compares) {
    const CaseCase& c = GetParam();
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal);
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.b, c.a), c.equal);
    EXPECT_EQ(AsciiLower(c.a) == AsciiLower(c.b), c.equal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IgnoringCaseTable,
    testing::Values(CaseCase{"Empty", "", "", true},
                    CaseCase{"HeaderName", "CONTENT-length", "Content-Length", true},
                    // A Turkish locale lowers 'I' to a dotless i; the ASCII fold never does.
                    CaseCase{"CapitalI", "EXPIRES", "expires", true},
                    CaseCase{"LengthDiffers", "path", "path=", false},
                    CaseCase{"PrefixOnly", "Set-Cookie", "Set", false},
                    // One bit apart like a letter pair, but no letters: '@' '`' and '[' '{'.
                    CaseCase{"AtAndBacktick", "@", "`", false},
                    CaseCase{"BracketAndBrace", "[", "{", false},
                    // A single-byte locale would fold Latin-1's A-umlaut (C4) onto E4.
                    CaseCase{"HighBytesAsTheyAre", "\xC4", "\xE4", false},
                    CaseCase{"SameHighBytes", "X\xD6\xD0", "x\xD6\xD0", true}),
    [](const auto& row) { return row.param.name; });

TEST(AsciiLower, LowersOnlyAsciiLetters) {
    EXPECT_EQ(AsciiLower("HoSt.TEST:80"), "host.test:80");
    EXPECT_EQ(AsciiLower("@AZ[`az{"), "@az[`az{");
    EXPECT_EQ(AsciiLower("\xC4\xD6\xB0\x41"), "\xC4\xD6\xB0\x61");  // a second byte is a byte
    EXPECT_EQ(AsciiLower("A\0B"sv), "a\0b"sv);
    EXPECT_EQ(AsciiLower('Q'), 'q');
    EXPECT_EQ(AsciiLower('\xD1'), '\xD1');
}

struct PercentCase {
    const char* name;
    char byte;
    std::string_view escaped;

    friend void PrintTo(const PercentCase& row, std::ostream* os) { *os << row.name; }
};

class PercentTable : public testing::TestWithParam<PercentCase> {};

TEST_P(PercentTable, AppendsUpperCaseDigits) {
    std::string out = "x";
    AppendPercentByte(out, GetParam().byte);
    EXPECT_EQ(out, "x" + std::string(GetParam().escaped));
}

INSTANTIATE_TEST_SUITE_P(Cases, PercentTable,
                         testing::Values(PercentCase{"Zero", '\0', "%00"},
                                         PercentCase{"Space", ' ', "%20"},
                                         PercentCase{"Delete", '\x7F', "%7F"},
                                         PercentCase{"LetterDigits", '\xAB', "%AB"},
                                         PercentCase{"HighestByte", '\xFF', "%FF"},
                                         PercentCase{"LeadByte", '\xD6', "%D6"}),
                         [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace quorlith

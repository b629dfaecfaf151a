/*
 * Table tests for the Text helpers, which treat a text as bytes of a double-byte code page: a byte
 * such as B0 opens a two-byte character and the byte after it belongs to that character, so
 * folding, trimming, searching and number reading step whole characters and leave such second
 * bytes alone. Each table is a struct of named rows fed to a parameterised test, the row's name
 * becoming the test's suffix. Positions are 1-based, and out-of-range starts, counts and lengths
 * map to results each table spells out case by case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "RepeatedText.h"
#include "text/Text.h"

namespace quorlith {
namespace {

// --- TextReplace -----------------------------------------------------------------------------

struct ReplaceCase {
    // Becomes the test's suffix, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    Text text;
    // Matched at character boundaries only; an empty sought leaves the text unchanged.
    Text sought;
    // Inserted as given and not searched again, so it may contain sought.
    Text replacement;
    // 1-based byte position where the scan starts; 0 acts as 1, and a start past the end changes
    // nothing.
    int32_t start;
    // Most replacements to make: -1 and any lower value mean all, 0 means none.
    int32_t count;
    // Defaults to false, so rows that leave it out test the case-ignoring path.
    bool caseSensitive = false;
    // The lone-lead rows show that a lead byte left last is dropped only where the scan reaches
    // it: with sought x the scan steps onto it, with sought xy no match can start there, and once
    // count runs out the scan ends first. A last byte that pairs with a lead before it is kept,
    // and a lone lead that is itself sought is replaced.
    Text expected;
};

class TextReplaceTable : public testing::TestWithParam<ReplaceCase> {};

TEST_P(TextReplaceTable, Replaces) {
    const ReplaceCase& c = GetParam();
    EXPECT_EQ(TextReplace(c.text, c.sought, c.replacement, c.start, c.count, c.caseSensitive),
              c.expected);
}

// Traced: in aXbXc from 3, the X at byte 2 lies before the start and stays, giving aXbc. In aaa,
// aa matches bytes 1 and 2 and the scan resumes at 3, giving ba. In B0 X X the first X belongs to
// B0's character and is skipped. B1 B2 in B0 B1 B2 B3 straddles two characters and is not matched,
// nor is D0 D6 inside a run of D6 D0 pairs. Unlike TextCompare, a case-ignoring match here folds a
// second byte too: B0 41 matches B0 61.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextReplaceTable,
    testing::Values(
        ReplaceCase{.name = "All",
                    .text = "aXbXc",
                    .sought = "X",
                    .replacement = "",
                    .start = 1,
                    .count = -1,
                    .expected = "abc"},
        ReplaceCase{.name = "CountOne",
                    .text = "aXbXc",
                    .sought = "X",
                    .replacement = "",
                    .start = 1,
                    .count = 1,
                    .expected = "abXc"},
        ReplaceCase{.name = "CountZeroUnchanged",
                    .text = "aXbXc",
                    .sought = "X",
                    .replacement = "",
                    .start = 1,
                    .count = 0,
                    .expected = "aXbXc"},
        ReplaceCase{.name = "CountBelowMinusOneIsAll",
                    .text = "aXbXc",
                    .sought = "X",
                    .replacement = "",
                    .start = 1,
                    .count = -9,
                    .expected = "abc"},
        ReplaceCase{.name = "EmptySoughtUnchanged",
                    .text = "aXbXc",
                    .sought = "",
                    .replacement = "Q",
                    .start = 1,
                    .count = -1,
                    .expected = "aXbXc"},
        ReplaceCase{.name = "EmptyText",
                    .text = "",
                    .sought = "X",
                    .replacement = "Q",
                    .start = 1,
                    .count = -1,
                    .expected = ""},
        ReplaceCase{.name = "FromThree",
                    .text = "aXbXc",
                    .sought = "X",
                    .replacement = "",
                    .start = 3,
                    .count = -1,
                    .expected = "aXbc"},
        ReplaceCase{.name = "StartZeroIsOne",
                    .text = "XbX",
                    .sought = "X",
                    .replacement = "",
                    .start = 0,
                    .count = -1,
                    .expected = "b"},
        ReplaceCase{.name = "StartPastEndUnchanged",
                    .text = "abc",
                    .sought = "a",
                    .replacement = "",
                    .start = 4,
                    .count = -1,
                    .expected = "abc"},
        ReplaceCase{.name = "CaseIgnoredByDefault",
                    .text = "aXb",
                    .sought = "x",
                    .replacement = "",
                    .start = 1,
                    .count = -1,
                    .expected = "ab"},
        ReplaceCase{.name = "CaseSensitive",
                    .text = "aXb",
                    .sought = "x",
                    .replacement = "",
                    .start = 1,
                    .count = -1,
                    .caseSensitive = true,
                    .expected = "aXb"},
        ReplaceCase{.name = "ReplacementNotRescanned",
                    .text = "aa",
                    .sought = "a",
                    .replacement = "aa",
                    .start = 1,
                    .count = -1,
                    .caseSensitive = true,
                    .expected = "aaaa"},
        ReplaceCase{.name = "NonOverlapping",
                    .text = "aaa",
                    .sought = "aa",
                    .replacement = "b",
                    .start = 1,
                    .count = -1,
                    .caseSensitive = true,
                    .expected = "ba"},
        ReplaceCase{.name = "LongerReplacement",
                    .text = "a-b",
                    .sought = "-",
                    .replacement = "\xA1\xAA",
                    .start = 1,
                    .count = -1,
                    .caseSensitive = true,
                    .expected = "a\xA1\xAA"
                                "b"},
        ReplaceCase{.name = "SecondByteSkipped",
                    .text = "\xB0XX",
                    .sought = "x",
                    .replacement = "",
                    .start = 1,
                    .count = -1,
                    .expected = "\xB0X"},
        ReplaceCase{.name = "StartOnSecondByte",
                    .text = "\xB0XX",
                    .sought = "x",
                    .replacement = "",
                    .start = 2,
                    .count = -1,
                    .expected = "\xB0"},
        ReplaceCase{.name = "WholeCharacters",
                    .text = "\xB0\xB1\xB2\xB3",
                    .sought = "\xB1\xB2",
                    .replacement = "!",
                    .start = 1,
                    .count = -1,
                    .caseSensitive = true,
                    .expected = "\xB0\xB1\xB2\xB3"},
        ReplaceCase{.name = "FoldsSecondBytes",
                    .text = "\xB0\x41",
                    .sought = "\xB0\x61",
                    .replacement = "!",
                    .start = 1,
                    .count = -1,
                    .expected = "!"},
        // a lead byte that is the text's last byte: dropped only where the scan reaches it
        ReplaceCase{.name = "LoneLeadDroppedOneByteSought",
                    .text = "ab\xB0",
                    .sought = "x",
                    .replacement = "",
                    .start = 1,
                    .count = -1,
                    .expected = "ab"},
        ReplaceCase{.name = "LoneLeadKeptTwoByteSought",
                    .text = "ab\xB0",
                    .sought = "xy",
                    .replacement = "",
                    .start = 1,
                    .count = -1,
                    .expected = "ab\xB0"},
        ReplaceCase{.name = "LoneLeadKeptAfterCountRunsOut",
                    .text = "xa\xB0",
                    .sought = "x",
                    .replacement = "",
                    .start = 1,
                    .count = 1,
                    .expected = "a\xB0"},
        ReplaceCase{.name = "LoneLeadReplacedWhenSought",
                    .text = "a\xB0",
                    .sought = "\xB0",
                    .replacement = "!",
                    .start = 1,
                    .count = -1,
                    .caseSensitive = true,
                    .expected = "a!"},
        ReplaceCase{.name = "SecondByteAtEndNotDropped",
                    .text = "a\xB0\xB1",
                    .sought = "x",
                    .replacement = "",
                    .start = 1,
                    .count = -1,
                    .expected = "a\xB0\xB1"},
        ReplaceCase{.name = "LeadAfterPairDropped",
                    .text = "\xB0\xB1\xB2",
                    .sought = "x",
                    .replacement = "",
                    .start = 1,
                    .count = -1,
                    .expected = "\xB0\xB1"},
        ReplaceCase{.name = "LongSoughtInRun",
                    .text = TextConcat("x", Repeat("\xD6\xD0", 3000), "x"),
                    .sought = Repeat("\xD6\xD0", 1000),
                    .replacement = "!",
                    .start = 1,
                    .count = -1,
                    .caseSensitive = true,
                    .expected = "x!!!x"},
        ReplaceCase{.name = "LongSoughtStraddleKept",
                    .text = TextConcat("x", Repeat("\xD6\xD0", 100)),
                    .sought = Repeat("\xD0\xD6", 20),
                    .replacement = "!",
                    .start = 1,
                    .count = -1,
                    .caseSensitive = true,
                    .expected = TextConcat("x", Repeat("\xD6\xD0", 100))}),
    [](const auto& test) { return test.param.name; });

// --- cutting ---------------------------------------------------------------------------------

struct CutCase {
    const char* name;
    // Computed when the table is built, so the row holds the helper's result and the test only
    // compares.
    Text actual;
    Text expected;
};

class TextCutTable : public testing::TestWithParam<CutCase> {};

TEST_P(TextCutTable, Cuts) {
    EXPECT_EQ(GetParam().actual, GetParam().expected);
}

// Starts and counts at the int32 limits; the rows expect the same results as ordinary out-of-range
// values, for example TextLeft(abc, kMax) is abc just like TextLeft(abc, 5).
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// TextMid(abcdef, 5, 10) starts at e and stops at the end: ef. TextMid gives empty for a start of
// 0, while TextSplice treats 0 and kMin as 1. TextSplice(abcdef, 2, 3, XY) drops bcd for XY;
// removing past the end stops at the end, a start past the end appends the insert, and a negative
// length inserts without removing. TextLeft counts bytes and may cut a two-byte character in half.
// TextConcat's result ends at the first zero byte, dropping later parts too: a\0b then c gives a.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextCutTable,
    testing::Values(
        CutCase{.name = "LeftZero", .actual = TextLeft("abc", 0), .expected = ""},
        CutCase{.name = "LeftNegative", .actual = TextLeft("abc", -1), .expected = ""},
        CutCase{.name = "LeftTwo", .actual = TextLeft("abc", 2), .expected = "ab"},
        CutCase{.name = "LeftBeyond", .actual = TextLeft("abc", 5), .expected = "abc"},
        CutCase{.name = "LeftMax", .actual = TextLeft("abc", kMax), .expected = "abc"},
        CutCase{.name = "LeftCutsCharacter", .actual = TextLeft("\xD6\xD0", 1), .expected = "\xD6"},
        CutCase{.name = "RightMinusOne", .actual = TextRight("abc", -1), .expected = ""},
        CutCase{.name = "RightTwo", .actual = TextRight("abc", 2), .expected = "bc"},
        CutCase{.name = "RightBeyond", .actual = TextRight("abc", 9), .expected = "abc"},
        CutCase{.name = "RightMax", .actual = TextRight("abc", kMax), .expected = "abc"},
        CutCase{.name = "MidToEnd", .actual = TextMid("abcdef", 5, 10), .expected = "ef"},
        CutCase{.name = "MidPastEnd", .actual = TextMid("abcdef", 7, 1), .expected = ""},
        CutCase{.name = "MidStartZero", .actual = TextMid("abc", 0, 2), .expected = ""},
        CutCase{.name = "MidLastByte", .actual = TextMid("abc", 3, 1), .expected = "c"},
        CutCase{.name = "MidZeroCount", .actual = TextMid("abc", 2, 0), .expected = ""},
        CutCase{.name = "MidMaxCount", .actual = TextMid("abc", 2, kMax), .expected = "bc"},
        CutCase{.name = "MidMinStart", .actual = TextMid("abc", kMin, 2), .expected = ""},
        CutCase{.name = "SpliceRemovesPastEnd",
                .actual = TextSplice("0123456789", 1, 12),
                .expected = ""},
        CutCase{.name = "SpliceStartZeroIsOne",
                .actual = TextSplice("abc", 0, 1, "X"),
                .expected = "Xbc"},
        CutCase{.name = "SpliceMinStart", .actual = TextSplice("abc", kMin, 1), .expected = "bc"},
        CutCase{.name = "SpliceBeyondAppends",
                .actual = TextSplice("abc", 10, 2, "X"),
                .expected = "abcX"},
        CutCase{.name = "SpliceAtEndAppends",
                .actual = TextSplice("abc", 4, 0, "X"),
                .expected = "abcX"},
        CutCase{.name = "SpliceNegativeLengthInserts",
                .actual = TextSplice("abc", 2, -1, "X"),
                .expected = "aXbc"},
        CutCase{.name = "SpliceMiddle",
                .actual = TextSplice("abcdef", 2, 3, "XY"),
                .expected = "aXYef"},
        CutCase{
            .name = "SpliceMaxLength", .actual = TextSplice("abcdef", 3, kMax), .expected = "ab"},
        CutCase{.name = "SpliceMaxStart",
                .actual = TextSplice("abc", kMax, 1, "X"),
                .expected = "abcX"},
        CutCase{.name = "ConcatEmptyParts", .actual = TextConcat(Text(), Text()), .expected = ""},
        CutCase{.name = "ConcatMixed",
                .actual = TextConcat(Text("ab"), std::string_view(""), Text("c")),
                .expected = "abc"},
        CutCase{.name = "ConcatCutsAtZero",
                .actual = TextConcat(std::string_view("a\0b", 3), Text("c")),
                .expected = "a"}),
    [](const auto& test) { return test.param.name; });

// --- trimming and lower case -----------------------------------------------------------------

struct MapCase {
    const char* name;
    // Shared by the trim, lower-case and as-typed tables: the text given to the helper.
    Text input;
    Text expected;
};

// TextTrim strips ordinary spaces and the A1 A1 blank from the two ends only; tabs, line ends and
// inner blanks stay.
class TextTrimTable : public testing::TestWithParam<MapCase> {};
TEST_P(TextTrimTable, Trims) {
    EXPECT_EQ(TextTrim(GetParam().input), GetParam().expected);
}

// A lone lead byte at the end counts as a non-blank end and is then left out, so in a space B0 the
// space stays. Blanks are judged on character boundaries: a space that is B0's second byte is not
// trimmed, and in a B0 A1 A1 B1 the first A1 pairs with B0 rather than starting a blank. A1 A2 is
// a non-blank character, which stops the trim at the front.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextTrimTable,
    testing::Values(
        MapCase{.name = "SpacesAndFullWidth", .input = "  a\xA1\xA1", .expected = "a"},
        MapCase{.name = "FullWidthInFront", .input = "\xA1\xA1 a", .expected = "a"},
        MapCase{.name = "InnerSpacesStay", .input = " a \xA1\xA1 b ", .expected = "a \xA1\xA1 b"},
        MapCase{.name = "TabStays", .input = "\ta\t", .expected = "\ta\t"},
        MapCase{.name = "CrLfStays", .input = "a\r\n", .expected = "a\r\n"},
        MapCase{.name = "SpacesOnly", .input = "   ", .expected = ""},
        MapCase{.name = "FullWidthOnly", .input = "\xA1\xA1 \xA1\xA1", .expected = ""},
        MapCase{.name = "Empty", .input = "", .expected = ""},
        MapCase{.name = "LoneLeadDropped", .input = "a\xB0", .expected = "a"},
        MapCase{.name = "LoneLeadDroppedSpacesStay", .input = "a \xB0", .expected = "a "},
        MapCase{.name = "LoneFullWidthHalfDropped", .input = "a\xA1", .expected = "a"},
        MapCase{.name = "SpaceAsSecondByteStays", .input = "a\xB0 ", .expected = "a\xB0 "},
        MapCase{.name = "SpaceAsSecondByteInFront", .input = "\xB0 a", .expected = "\xB0 a"},
        MapCase{.name = "FullWidthSpaceAcrossCharacters",
                .input = "a\xB0\xA1\xA1\xB1",
                .expected = "a\xB0\xA1\xA1\xB1"},
        MapCase{.name = "OtherCharacterEndsFront", .input = "\xA1\xA2 ", .expected = "\xA1\xA2"}),
    [](const auto& test) { return test.param.name; });

// Only A to Z are lowered, and only where each stands as a character by itself: 41 after B0 is
// that character's second byte and stays, as does the full-width letter A3 C1. In B0 41 42 the 42
// stands alone and becomes b, and a lone lead byte left last is kept. @, [, ` and { sit just
// outside the letter ranges and stay.
class TextToLowerTable : public testing::TestWithParam<MapCase> {};
TEST_P(TextToLowerTable, Lowers) {
    EXPECT_EQ(TextToLower(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextToLowerTable,
    testing::Values(
        MapCase{.name = "Letters", .input = "ABC xyZ", .expected = "abc xyz"},
        MapCase{.name = "FullWidthLetterStays", .input = "\xA3\xC1", .expected = "\xA3\xC1"},
        MapCase{.name = "SecondByteStays", .input = "\xB0\x41", .expected = "\xB0\x41"},
        MapCase{.name = "AfterCharacter",
                .input = "\xB0\x41\x42",
                .expected = "\xB0\x41"
                            "b"},
        MapCase{.name = "LoneLeadStays", .input = "A\xB0", .expected = "a\xB0"},
        MapCase{.name = "BracketsStay", .input = "@[`{", .expected = "@[`{"}),
    [](const auto& test) { return test.param.name; });

// Pasted values brought to the form typing gives them.
class TextAsTypedTable : public testing::TestWithParam<MapCase> {};
// TextAsTyped folds full-width digits, minus and X or x to ASCII and drops every space, tab and A1
// A1 blank, not only those at the ends; line ends and other two-byte characters stay.
TEST_P(TextAsTypedTable, FoldsAndRemovesBlanks) {
    EXPECT_EQ(TextAsTyped(GetParam().input), GetParam().expected);
}

// Blanks and folded forms are found by stepping whole characters, so the two bytes of one
// character are not split across a match. Unlike TextTrim, a lone lead byte left last is kept
// here: 1, a space, A3 gives 1 A3 with only the space removed.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextAsTypedTable,
    testing::Values(
        MapCase{.name = "Empty", .input = "", .expected = ""},
        MapCase{.name = "AsciiUnchanged",
                .input = "11010119991231003X",
                .expected = "11010119991231003X"},
        // ０ to ９
        MapCase{.name = "FullWidthDigits",
                .input = "\xA3\xB0\xA3\xB1\xA3\xB5\xA3\xB9",
                .expected = "0159"},
        // －, Ｘ, ｘ
        MapCase{.name = "FullWidthMinusAndX",
                .input = "1\xA3\xAD"
                         "2\xA3\xD8\xA3\xF8",
                .expected = "1-2Xx"},
        // other full-width forms stay: Ａ, ＋, the yuan sign
        MapCase{.name = "OtherFullWidthFormsStay",
                .input = "\xA3\xC1\xA3\xAB\xA3\xA4",
                .expected = "\xA3\xC1\xA3\xAB\xA3\xA4"},
        MapCase{.name = "BlanksRemovedEverywhere",
                .input = " 1 2\t3\xA1\xA1"
                         "4 ",
                .expected = "1234"},
        MapCase{.name = "LineEndsStay", .input = "12\r\n", .expected = "12\r\n"},
        MapCase{.name = "ChineseStays",
                .input = "\xD6\xD0 1",
                .expected = "\xD6\xD0"
                            "1"},
        // a second byte that is an ASCII code is part of its character: B0 20, B0 09, 81 30
        MapCase{.name = "SpaceAsSecondByteStays", .input = "\xB0 1", .expected = "\xB0 1"},
        MapCase{.name = "TabAsSecondByteStays", .input = "\xB0\t", .expected = "\xB0\t"},
        // A3 B1 where A3 is the second byte of B0 A3 is no full-width digit
        MapCase{.name = "LeadAsSecondByte", .input = "\xB0\xA3\xB1", .expected = "\xB0\xA3\xB1"},
        // A1 A1 across two characters (啊 then a character beginning A1) is no blank
        MapCase{.name = "FullWidthSpaceAcrossCharacters",
                .input = "\xB0\xA1\xA1\xA2",
                .expected = "\xB0\xA1\xA1\xA2"},
        // GB18030's four-byte codes step as two pairs; their digit bytes stay
        MapCase{.name = "FourByteCodeStays",
                .input = "1\x81\x30\x84\x32"
                         "2",
                .expected = "1\x81\x30\x84\x32"
                            "2"},
        MapCase{.name = "LoneLeadAtTheEndKept", .input = "1 \xA3", .expected = "1\xA3"}),
    [](const auto& test) { return test.param.name; });

// --- comparing -------------------------------------------------------------------------------

TEST(TextOrder, UnsignedBytesAndPrefixes) {
    // Results are exactly -1, 0 or 1 in these rows; a text that is a prefix of the other orders
    // first, the empty text first of all.
    EXPECT_EQ(TextOrder("a", "b"), -1);
    EXPECT_EQ(TextOrder("b", "a"), 1);
    EXPECT_EQ(TextOrder("ab", "ab"), 0);
    EXPECT_EQ(TextOrder("", ""), 0);
    EXPECT_EQ(TextOrder("ab", "abc"), -1);
    EXPECT_EQ(TextOrder("", "a"), -1);
    EXPECT_EQ(TextOrder("\xB0", "a"), 1);  // 0xB0 orders after 'a' as an unsigned byte
    EXPECT_EQ(TextOrder("A", "a"), -1);    // case counts
}

struct CompareCase {
    const char* name;
    Text a;
    Text b;
    // Defaults to false, so rows that leave it out compare ignoring case.
    bool caseSensitive = false;
    // Whether TextCompare should give 0; the table fixes no direction for unequal rows.
    bool equal = false;
};

class TextCompareTable : public testing::TestWithParam<CompareCase> {};

TEST_P(TextCompareTable, ZeroOnlyWhenEqual) {
    const CompareCase& c = GetParam();
    const int forward = TextCompare(c.a, c.b, c.caseSensitive);
    const int backward = TextCompare(c.b, c.a, c.caseSensitive);
    // For equal rows both calls give 0, so the swap check below holds without saying anything
    // more.
    EXPECT_EQ(forward == 0, c.equal);
    // The sign is an order: swapping the sides swaps it.
    EXPECT_EQ(forward<0, backward> 0);
}

// Ignoring case folds more than ASCII: the full-width, Greek and Cyrillic letter pairs shown
// compare equal. A letter byte that is the second byte of B0's character is not folded, unlike in
// TextReplace. @ and ` are 0x40 and 0x60, the same gap as A and a, so the last row checks that
// only letters are folded.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextCompareTable,
    testing::Values(
        CompareCase{.name = "SchemeAnyCase", .a = "HTTP://", .b = "http://", .equal = true},
        CompareCase{
            .name = "SchemeCaseSensitive", .a = "HTTP://", .b = "http://", .caseSensitive = true},
        CompareCase{
            .name = "Identical", .a = "abc", .b = "abc", .caseSensitive = true, .equal = true},
        CompareCase{.name = "Prefix", .a = "ab", .b = "abc"},
        CompareCase{.name = "BothEmpty", .a = "", .b = "", .equal = true},
        CompareCase{.name = "EmptyAndText", .a = "", .b = "a"},
        CompareCase{.name = "FullWidthLetters", .a = "\xA3\xC1", .b = "\xA3\xE1", .equal = true},
        CompareCase{.name = "FullWidthLettersSensitive",
                    .a = "\xA3\xC1",
                    .b = "\xA3\xE1",
                    .caseSensitive = true},
        CompareCase{.name = "GreekLetters", .a = "\xA6\xA1", .b = "\xA6\xC1", .equal = true},
        CompareCase{.name = "CyrillicLetters", .a = "\xA7\xA1", .b = "\xA7\xD1", .equal = true},
        CompareCase{.name = "SecondBytesAreNotLetters", .a = "\xB0\x41", .b = "\xB0\x61"},
        // 0x80 is a character by itself in code page 936, so the letter after it
        // is a letter and folds
        CompareCase{.name = "SingleByte80",
                    .a = "\x80"
                         "A",
                    .b = "\x80"
                         "a",
                    .equal = true},
        CompareCase{.name = "NonLettersDiffer", .a = "@", .b = "`"}),
    [](const auto& test) { return test.param.name; });

// --- numbers and small conversions -----------------------------------------------------------

struct NumberCase {
    const char* name;
    Text text;
    // Compared with EXPECT_DOUBLE_EQ, which allows a few units in the last place of slack.
    double expected;
};

class TextToNumberTable : public testing::TestWithParam<NumberCase> {};

TEST_P(TextToNumberTable, Reads) {
    EXPECT_DOUBLE_EQ(TextToNumber(GetParam().text), GetParam().expected);
}

// TextToNumber reads the longest leading number and gives 0 when there is none. Leading blanks,
// the A1 A1 blank among them, are skipped, and full-width digits, minus and point read as ASCII.
// The exponent may be marked e or D: 2D3 is 2 x 10^3 = 2000. A marker with no digits after it is
// ignored, so 2e and 2e+x give 2. A second point or a comma ends the number: 1.2.3 gives 1.2, 1,5
// gives 1. A digit that is B0's second byte is no digit, so B0 5 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextToNumberTable,
    testing::Values(NumberCase{.name = "Empty", .text = "", .expected = 0},
                    NumberCase{.name = "Letters", .text = "abc", .expected = 0},
                    NumberCase{.name = "LeadingSpace", .text = " 80", .expected = 80},
                    NumberCase{.name = "TrailingLetters", .text = "80abc", .expected = 80},
                    NumberCase{
                        .name = "FullWidthDigits", .text = "\xA3\xB8\xA3\xB0", .expected = 80},
                    NumberCase{.name = "FullWidthSpaceAndMinus",
                               .text = "\xA1\xA1\xA3\xAD"
                                       "5",
                               .expected = -5},
                    NumberCase{.name = "FullWidthPoint",
                               .text = "1\xA3\xAE"
                                       "5",
                               .expected = 1.5},
                    NumberCase{.name = "Exponent", .text = "1.5e2", .expected = 150},
                    NumberCase{.name = "ExponentD", .text = "2D3", .expected = 2000},
                    NumberCase{.name = "NegativeExponent", .text = "-.5e-1", .expected = -0.05},
                    NumberCase{.name = "PointFirst", .text = ".5", .expected = 0.5},
                    NumberCase{.name = "PointLast", .text = "5.", .expected = 5},
                    NumberCase{.name = "Negative", .text = "-3", .expected = -3},
                    NumberCase{.name = "Plus", .text = "+7", .expected = 7},
                    NumberCase{.name = "SecondPointEnds", .text = "1.2.3", .expected = 1.2},
                    NumberCase{.name = "ExponentWithoutDigits", .text = "2e", .expected = 2},
                    NumberCase{.name = "ExponentSignWithoutDigits", .text = "2e+x", .expected = 2},
                    NumberCase{.name = "WhiteSpace", .text = "\t\n\v\f\r9", .expected = 9},
                    NumberCase{.name = "SignOnly", .text = "-", .expected = 0},
                    NumberCase{.name = "PointOnly", .text = ".", .expected = 0},
                    NumberCase{.name = "CommaEnds", .text = "1,5", .expected = 1},
                    NumberCase{.name = "OtherCharacterFirst",
                               .text = "\xB0\xA1"
                                       "5",
                               .expected = 0},
                    NumberCase{.name = "SecondByteDigitIsNotDigit",
                               .text = "\xB0"
                                       "5",
                               .expected = 0}),
    [](const auto& test) { return test.param.name; });

TEST(TextToNumber, OutOfRange) {
    // Past the double range the result is infinite, -1e999 only has to be negative, and a value
    // too small for a double reads as 0.
    EXPECT_TRUE(std::isinf(TextToNumber("1e999")));
    EXPECT_LT(TextToNumber("-1e999"), 0);
    EXPECT_EQ(TextToNumber("1e-999"), 0.0);
}

TEST(SmallConversions, IntegersBooleansBlanks) {
    EXPECT_EQ(IntegerToText(-5), Text("-5"));
    EXPECT_EQ(IntegerToText(0), Text("0"));
    // kMin's magnitude, 2147483648, is one more than kMax, so it has no positive int32 form; the
    // text must still be right.
    EXPECT_EQ(IntegerToText(kMin), Text("-2147483648"));
    EXPECT_EQ(IntegerToText(kMax), Text("2147483647"));
    EXPECT_EQ(BooleanToText(true), Text("\xD5\xE6"));   // true
    EXPECT_EQ(BooleanToText(false), Text("\xBC\xD9"));  // false
    // BlankText gives n spaces, and the empty text for 0 or below.
    EXPECT_EQ(BlankText(3), Text("   "));
    EXPECT_EQ(BlankText(0), Text());
    EXPECT_EQ(BlankText(-2), Text());
    // TextLength counts bytes, so one two-byte character and a give 3.
    EXPECT_EQ(TextLength("\xD6\xD0"
                         "a"),
              3);
}

TEST(TextValue, NeverHoldsZeroByte) {
    // Text stops at the first zero byte whether built from a view or a std::string, so ab\0c keeps
    // 2 bytes.
    EXPECT_EQ(Text(std::string_view("ab\0c", 4)).size(), 2);
    EXPECT_EQ(Text(std::string("ab\0c", 4)).size(), 2);
    // A null char pointer makes the empty text.
    EXPECT_EQ(Text(static_cast<const char*>(nullptr)), Text());
}

}  // namespace
}  // namespace quorlith

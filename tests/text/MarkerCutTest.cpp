// Marker cutting: the text between two markers and the text before one.
#include <gtest/gtest.h>

#include <optional>

#include "text/MarkerCut.h"

namespace quorlith {
namespace {

// "#引号", the placeholder for a double quote in a marker.
constexpr const char* kQuote = "#\xD2\xFD\xBA\xC5";

// One TextBetween row: the text, the two markers, an optional 1-based start, the case flag, and
// the expected cut.
struct BetweenCase {
    const char* name;
    Text text;
    Text left;
    Text right;
    // Applied to the search for the left marker, then again, counted from 1, within the text after
    // it.
    std::optional<int32_t> start = std::nullopt;
    // False by default, so markers match letters of either case unless this is set.
    bool caseSensitive = false;
    Text expected;
};

class TextBetweenTable : public testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetweenTable, Cuts) {
    const BetweenCase& c = GetParam();
    // Both markers go in as the row holds them; reading the quote placeholder as a double quote is
    // left to TextBetween.
    EXPECT_EQ(TextBetween(c.text, c.left, c.right, c.start, c.caseSensitive), c.expected);
}

// Worked example for StartCountedWithinRest: from byte 3 the left marker is found at 3, leaving
// "a>bcd>e"; start 3 applies again there, skips the '>' at 2 of the rest and finds the one at 6,
// so the cut is "a>bcd". In StartBeyondRestGivesEmpty the rest is "b>", shorter than 3, so no
// right marker is found. A marker that would begin on a second byte, as after the byte 0xB0, is
// not found.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextBetweenTable,
    testing::Values(
        BetweenCase{.name = "AgentValueKeepsBlank",
                    .text = "User-Agent: Foo/1.0\r\nAccept: */*",
                    .left = "User-Agent:",
                    .right = "\r\n",
                    .expected = " Foo/1.0"},
        BetweenCase{.name = "DefaultIgnoresCase",
                    .text = "USER-AGENT: x\r\n",
                    .left = "User-Agent:",
                    .right = "\r\n",
                    .expected = " x"},
        BetweenCase{.name = "CaseSensitiveFlagMisses",
                    .text = "USER-AGENT: x\r\n",
                    .left = "User-Agent:",
                    .right = "\r\n",
                    .caseSensitive = true,
                    .expected = ""},
        BetweenCase{.name = "FirstOccurrencesOnly",
                    .text = "a<b>c<d>",
                    .left = "<",
                    .right = ">",
                    .expected = "b"},
        BetweenCase{.name = "QuotePlaceholder",
                    .text = "name=\"v\"",
                    .left = TextConcat("name=", kQuote),
                    .right = kQuote,
                    .expected = "v"},
        // Only the markers are rewritten, never the text.
        BetweenCase{.name = "PlaceholderInTextIsLiteral",
                    .text = TextConcat("name=", kQuote, "v", kQuote),
                    .left = TextConcat("name=", kQuote),
                    .right = kQuote,
                    .expected = ""},
        BetweenCase{.name = "LeftMarkerEndsText",
                    .text = "abc<",
                    .left = "<",
                    .right = ">",
                    .expected = ""},
        BetweenCase{
            .name = "RightMarkerMissing", .text = "a<b", .left = "<", .right = ">", .expected = ""},
        BetweenCase{
            .name = "LeftMarkerMissing", .text = "ab>", .left = "<", .right = ">", .expected = ""},
        BetweenCase{.name = "EmptyLeftCutsFromStart",
                    .text = "ab>c",
                    .left = "",
                    .right = ">",
                    .expected = "ab"},
        BetweenCase{.name = "EmptyRightGivesEmpty",
                    .text = "a<b>",
                    .left = "<",
                    .right = "",
                    .expected = ""},
        BetweenCase{.name = "RightFollowsLeftAtOnce",
                    .text = "a<>b",
                    .left = "<",
                    .right = ">",
                    .expected = ""},
        // The start applies again inside the rest: the first '>' there is skipped.
        BetweenCase{.name = "StartCountedWithinRest",
                    .text = "xx<a>bcd>e",
                    .left = "<",
                    .right = ">",
                    .start = 3,
                    .expected = "a>bcd"},
        BetweenCase{.name = "StartBeyondRestGivesEmpty",
                    .text = "<a><b>",
                    .left = "<",
                    .right = ">",
                    .start = 3,
                    .expected = ""},
        BetweenCase{.name = "MarkerOnSecondByteNotFound",
                    .text = "\xB0<a>",
                    .left = "<",
                    .right = ">",
                    .expected = ""}),
    [](const auto& row) { return row.param.name; });

struct BeforeCase {
    const char* name;
    Text text;
    Text marker;
    // Absent means the first byte.
    std::optional<int32_t> start = std::nullopt;
    // The opposite sense to TextBetween's flag: false by default means the marker must match
    // exactly.
    bool ignoreCase = false;
    Text expected;
};

class TextBeforeTable : public testing::TestWithParam<BeforeCase> {};

TEST_P(TextBeforeTable, Cuts) {
    const BeforeCase& c = GetParam();
    EXPECT_EQ(TextBefore(c.text, c.marker, c.start, c.ignoreCase), c.expected);
}

// The cut always begins at the first byte, and the start only moves where the marker is sought, so
// "a;b;c" from 3 finds the ';' at 4 and gives "a;b". Starts of zero or below behave as 1, and a
// missing marker gives empty text, as a marker at the very start does.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextBeforeTable,
    testing::Values(
        BeforeCase{
            .name = "CookiePair", .text = "sid=XYZ; path=/", .marker = ";", .expected = "sid=XYZ"},
        BeforeCase{.name = "MissingMarkerGivesEmpty", .text = "a=b", .marker = ";", .expected = ""},
        BeforeCase{.name = "MarkerFirst", .text = ";x", .marker = ";", .expected = ""},
        BeforeCase{.name = "DefaultExactCase", .text = "aXbxc", .marker = "x", .expected = "aXb"},
        BeforeCase{.name = "IgnoreCaseFlag",
                   .text = "aXbxc",
                   .marker = "x",
                   .ignoreCase = true,
                   .expected = "a"},
        BeforeCase{
            .name = "FromStart", .text = "a;b;c", .marker = ";", .start = 3, .expected = "a;b"},
        BeforeCase{
            .name = "StartZeroIsOne", .text = "a;b;c", .marker = ";", .start = 0, .expected = "a"},
        BeforeCase{.name = "StartNegativeIsOne",
                   .text = "a;b;c",
                   .marker = ";",
                   .start = -5,
                   .expected = "a"},
        BeforeCase{.name = "NoPlaceholderRewrite",
                   .text = TextConcat("a", kQuote, "b"),
                   .marker = kQuote,
                   .expected = "a"},
        BeforeCase{.name = "Empty", .text = "", .marker = ";", .expected = ""}),
    [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace quorlith

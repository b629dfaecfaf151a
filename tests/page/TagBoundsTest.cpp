// The pass before the parser: tags with too many attributes lose the excess, nothing else changes,
// and what the parser reads as text, comment or script is never taken for a tag.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "page/TagBounds.h"
#include "support/Repeated.h"

namespace quorlith::page {
namespace {

// Builds count attributes, so Attributes(2) is " a0=0 a1=1". Input and expected output come from
// the same generator, so the kept prefix compares exactly.
std::string Attributes(int count) {
    std::string all;
    for (int i = 0; i < count; ++i) all += " a" + std::to_string(i) + "=" + std::to_string(i);
    return all;
}

struct BoundRow {
    const char* name;
    std::string page;
    std::optional<std::string> bounded;  // nothing: the page is left as it is
    friend void PrintTo(const BoundRow& row, std::ostream* os) { *os << row.name; }
};

class Bounded : public testing::TestWithParam<BoundRow> {};

TEST_P(Bounded, LeavesOutOnlyTheAttributesPastTheBound) {
    const BoundRow& row = GetParam();
    // With a bound of 2, a second pass over any changed page must return nothing, showing that no
    // tag is still over the bound.
    const std::optional<std::string> got = BoundTags(row.page, 2);
    EXPECT_EQ(got, row.bounded);
    if (got) {
        EXPECT_EQ(BoundTags(*got, 2), std::nullopt) << "bounded again";
    }
}

// Per the rows, a quoted value may hold > without ending its tag, and < followed by a blank starts
// no tag. Comment, script and style text is skipped up to its own end tag, matched in any case.
// End tags are not trimmed here. An unclosed quote leaves the page as it is, but an unclosed tag
// is still cut.
INSTANTIATE_TEST_SUITE_P(
    Pages, Bounded,
    testing::Values(
        BoundRow{"Empty", "", std::nullopt},
        BoundRow{"WithinTheBound", "<p a=1 b=2>x</p>", std::nullopt},
        BoundRow{"PastTheBound", "<p a=1 b=2 c=3 d=4>x</p>", "<p a=1 b=2>x</p>"},
        BoundRow{"SelfClosing", "<br a b c/>x", "<br a b/>x"},
        BoundRow{"QuotedValuesHoldingTagEnds", "<p a=\"x>y\" b='>' c=\">\">t</p>",
                 "<p a=\"x>y\" b='>'>t</p>"},
        BoundRow{"BlanksAroundEquals", "<p a = 1 b =\t'2' c= 3>t", "<p a = 1 b =\t'2'>t"},
        BoundRow{"NamesThatAreNoNamesCount", "<p 1a=2 -b c d>t", "<p 1a=2 -b>t"},
        BoundRow{"EveryTag", "<b a b c>x</b><i a b c>y</i>", "<b a b>x</b><i a b>y</i>"},
        BoundRow{"UpperCaseTag", "<P A B C>x", "<P A B>x"},
        BoundRow{"CommentsAreNotTags", "<!-- <p a b c d> -->x", std::nullopt},
        BoundRow{"TagAfterAComment", "<!-- a -->< p a b c><p a b c>",
                 "<!-- a -->< p a b c><p a b>"},
        BoundRow{"ScriptTextIsNotTags", "<script>if (a<b c d e f) x()</script><p a b c>",
                 "<script>if (a<b c d e f) x()</script><p a b>"},
        BoundRow{"StyleTextIsNotTags", "<STYLE>p<q a b c d {}</style >x", std::nullopt},
        BoundRow{"ScriptEndsAtItsOwnEndTag", "<script>a</b c d e>b</SCRIPT><i a b c>",
                 "<script>a</b c d e>b</SCRIPT><i a b>"},
        BoundRow{"EndTagsAreLeftToTheParser", "</p a b c d>x", std::nullopt},
        BoundRow{"LessThanInText", "a < b c d e > f", std::nullopt},
        BoundRow{"UnclosedQuoteRunsToTheEnd", "<p a='x b c d>y", std::nullopt},
        BoundRow{"UnclosedTag", "<p a b c", "<p a b"},
        BoundRow{"NonAsciiText", "<p>\xE4\xB8\xAD a b c d</p>", std::nullopt}),
    [](const testing::TestParamInfo<BoundRow>& test) { return std::string(test.param.name); });

class EndTags : public testing::TestWithParam<BoundRow> {};

TEST_P(EndTags, ThatCanCloseNothingAreLeftOutPastSixtyFour) {
    // With a bound of 64, end tags of one name that close no earlier start tag are kept up to 64,
    // with names compared without case. Any after that are removed, while an end tag closing a
    // start tag is not counted.
    EXPECT_EQ(BoundTags(GetParam().page, 64), GetParam().bounded);
}

// In TheRestLeftOut, 70 unmatched end tags give 64 kept and 6 removed, each y after them kept. In
// EndTagRunsToItsBracket, the removed end tag stops at its first >, even inside quotes, leaving
// '>z.
INSTANTIATE_TEST_SUITE_P(
    Pages, EndTags,
    testing::Values(
        BoundRow{"SixtyFourUnmatchedKept", "x" + Repeat("</i>", 64), std::nullopt},
        BoundRow{"TheRestLeftOut", "x" + Repeat("</i>y", 70),
                 "x" + Repeat("</i>y", 64) + Repeat("y", 6)},
        BoundRow{"EachNameCountedApart", Repeat("</i>", 64) + Repeat("</b>", 64), std::nullopt},
        BoundRow{"StartTagsMakeRoom", Repeat("</b>", 64) + Repeat("<b>x</b>", 100) + "</b>",
                 "" + Repeat("</b>", 64) + Repeat("<b>x</b>", 100)},
        BoundRow{"NamesInAnyCase", Repeat("</B>", 64) + "</b>" + "<b>x</B>",
                 Repeat("</B>", 64) + "<b>x</B>"},
        BoundRow{"EndTagRunsToItsBracket", Repeat("</i>", 64) + "</i a='>'>z",
                 Repeat("</i>", 64) + "'>z"},
        BoundRow{"InsideScriptsNotCounted", "<script>" + Repeat("</i>", 100) + "</script>",
                 std::nullopt}),
    [](const testing::TestParamInfo<BoundRow>& test) { return std::string(test.param.name); });

TEST(BoundTags, KeepsTheFirstAttributesOfAHugeTag) {
    // With 200000 attributes and a bound of 64, only a0 through a63 must remain, followed by the
    // tag's content.
    const std::string page = "<p" + Attributes(200000) + ">x</p>";
    const std::optional<std::string> got = BoundTags(page, 64);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, "<p" + Attributes(64) + ">x</p>");
}

}  // namespace
}  // namespace quorlith::page

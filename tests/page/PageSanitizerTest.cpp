// The sanitized page as it is written: what is kept, what is clamped, where breaks go in, what
// becomes plain text once a budget is spent, where the page is cut; a sanitized page sanitizes to
// itself.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "page/PageSanitizer.h"
#include "support/Repeated.h"

namespace quorlith {
namespace {

// Wraps a body in the html and body tags that the sanitizer writes around its output; the parser
// supplies them when the input lacks them. An empty input still gives empty output.
std::string Page(const std::string& body) {
    return "<html><body>" + body + "</body></html>";
}

// "（页面过长，其余部分未显示）"
const std::string kNotice =
    "\xEF\xBC\x88\xE9\xA1\xB5\xE9\x9D\xA2\xE8\xBF\x87\xE9\x95\xBF\xEF\xBC\x8C\xE5\x85\xB6"
    "\xE4\xBD\x99\xE9\x83\xA8\xE5\x88\x86\xE6\x9C\xAA\xE6\x98\xBE\xE7\xA4\xBA\xEF\xBC\x89";

// --- what is kept -------------------------------------------------------------------------------

struct OutputRow {
    // name is the test's name; page is the input; sanitized is the exact expected output.
    const char* name;
    std::string page;
    std::string sanitized;
    // Default bounds unless a row narrows them with With.
    PageBounds bounds = PageBounds();
    bool cut = false;  // the page ends in the notice, which is text of the page the second time
    friend void PrintTo(const OutputRow& row, std::ostream* os) { *os << row.name; }
};

// Starts from default bounds and applies one change, so each row states only the bound it tests.
PageBounds With(std::function<void(PageBounds&)> change) {
    PageBounds bounds;
    change(bounds);
    return bounds;
}

class Sanitized : public testing::TestWithParam<OutputRow> {};

TEST_P(Sanitized, IsWrittenWithWhatAResultPageUses) {
    const OutputRow& row = GetParam();
    // SanitizePageUtf8 takes UTF-8 and writes UTF-8; even a page declaring gb2312 in a meta tag is
    // read as UTF-8.
    const std::string out = SanitizePageUtf8(row.page, row.bounds);
    EXPECT_EQ(out, row.sanitized);
    // A cut page is not checked a second time, because its output no longer sanitizes to itself.
    if (!row.cut) {
        EXPECT_EQ(SanitizePageUtf8(out, row.bounds), out) << "sanitized again";
    }
}

// Traces worth following: a colspan of 1000000 is clamped to 100, and the cell after it joins the
// last cell with a space ("a b"). With maxMarks 2, five combining marks on "a" come out as two
// marks, a no-break space, two marks, a no-break space, and one mark. With runLength 4,
// "abcdefghij" gets a zero-width space after every four letters, while "k" after a blank needs
// none.
INSTANTIATE_TEST_SUITE_P(
    Pages, Sanitized,
    testing::Values(
        OutputRow{"EmptyPage", "", ""},
        OutputRow{"ScriptsStyleSheetsAndTitleGoWithTheirContent",
                  "<html><head><title>T</title><style>div div { color: red }</style>"
                  "<link rel=stylesheet href=a.css><script>var a = '<p>no</p>';</script></head>"
                  "<body><p>x</p></body></html>",
                  Page("<p>x</p>")},
        OutputRow{"CommentsGo", "<p>a<!-- b -->c</p>", Page("<p>ac</p>")},
        OutputRow{"UnknownElementsKeepTheirText", "<p>a<blink>b</blink><input value=v>c</p>",
                  Page("<p>abc</p>")},
        OutputRow{"UnknownBlocksKeepTheirLines", "<div>a<form>b</form>c</div>",
                  Page("<div>a<br>b<br>c</div>")},
        OutputRow{"ElementsThatWouldMoveAreUnwrapped", "<p><blink><p>x</p></blink></p>",
                  Page("<p>x</p>")},
        OutputRow{"EventHandlersAndIdsGo",
                  "<p id=i onclick=\"f()\" align=CENTER style=\"color:red\">x</p>",
                  Page("<p align=\"center\" style=\"color: red\">x</p>")},
        OutputRow{"ImagesKeepTheirBoxNotTheirSource",
                  "<p><img src=\"http://127.0.0.1:1/a.gif\" width=600 height=10000000 alt=a></p>",
                  Page("<p><img width=\"600\" height=\"2000\"></p>")},
        OutputRow{"LinksKeepTheirAddress", "<a href=\"index.asp?a=1&amp;b=2\" target=_top>back</a>",
                  Page("<a href=\"index.asp?a=1&amp;b=2\">back</a>")},
        OutputRow{"HugeMarginClamped", "<p style=\"margin-top:9000000px\">x</p>",
                  Page("<p style=\"margin-top: 200px\">x</p>")},
        OutputRow{"HugeLineHeightClamped", "<p style=\"line-height:9000000px\">x</p>",
                  Page("<p style=\"line-height: 200px\">x</p>")},
        OutputRow{"HugeColspanClampedAndLaterCellsJoinTheLast",
                  "<table><tr><td colspan=1000000>a</td><td>b</td></tr></table>",
                  Page("<table><tr><td colspan=\"100\">a b</td></tr></table>")},
        OutputRow{"Fonts",
                  "<font size=+9 face=\"'\xE5\xAE\x8B\xE4\xBD\x93',Verdana\" color=red>x</font>",
                  Page("<font size=\"7\" face=\"\xE5\xAE\x8B\xE4\xBD\x93, Verdana\" "
                       "color=\"red\">x</font>")},
        OutputRow{"TheBodyKeepsItsColour", "<body bgcolor=#FFFFFF topmargin=0><p>x</p></body>",
                  "<html><body bgcolor=\"#FFFFFF\"><p>x</p></body></html>"},
        OutputRow{"WbrBecomesABreakOpportunity", "<p>ab<wbr>cd</p>",
                  Page("<p>ab\xE2\x80\x8B"
                       "cd</p>")},
        OutputRow{"EntitiesDecodedOrEscaped", "<p>&nbsp;&lt;&amp;&#x4E2D;</p>",
                  Page("<p>\xC2\xA0&lt;&amp;\xE4\xB8\xAD</p>")},
        OutputRow{"TheMetaCharsetIsNotBelieved",
                  "<html><head><meta http-equiv=Content-Type content=\"text/html; charset=gb2312\">"
                  "</head><body><p>\xE4\xB8\xAD\xC3\xA9</p></body></html>",
                  Page("<p>\xE4\xB8\xAD\xC3\xA9</p>")},
        // libxml2 may drop part of a long name after '&'; no character reference is that long.
        OutputRow{"AnAmpersandBeforeALongNameIsText",
                  "<p>&amp;&" + Repeat("\xE4\xB8\xAD", 200) + "&nbsp;</p>",
                  Page("<p>&amp;&amp;" + Repeat("\xE4\xB8\xAD", 200) + "\xC2\xA0</p>")},
        OutputRow{"WhatARowHoldsAfterACellGoesIntoIt",
                  "<table><tr><td>a</td>x<b>y</b><b>z</b>\n<td>b</td></tr></table>",
                  Page("<table><tr><td>ax<b>y</b><b>z</b></td>\n<td>b</td></tr></table>")},
        // Bounds, made small so that the pages stay short.
        OutputRow{"NestingBounded", "<div><div><div><div>x</div></div></div></div>",
                  Page("<div><div><div>x</div></div></div>"),
                  With([](PageBounds& b) { b.maxDepth = 3; })},
        OutputRow{"TablesTooDeepGiveUpTheirTags",
                  "<table><tr><td><table><tr><td>a</td><td>b</td></tr></table></td></tr></table>",
                  Page("<table><tr><td>a<br>b</td></tr></table>"),
                  With([](PageBounds& b) { b.maxTableDepth = 1; })},
        OutputRow{"CellsPastTheLastColumnJoinTheCellBefore", "<table><tr><td>a<td>b<td>c</table>",
                  Page("<table><tr><td>a</td><td>b c</td></tr></table>"),
                  With([](PageBounds& b) { b.maxColumns = 2; })},
        OutputRow{"RowspansLeaveOneColumnAtMost",
                  "<table><tr><td rowspan=3>a<td rowspan=3>b</tr><tr><td>c<td>d</tr></table>",
                  Page("<table><tr><td rowspan=\"3\">a</td><td rowspan=\"3\">b</td></tr>"
                       "<tr><td>c d</td></tr></table>"),
                  With([](PageBounds& b) { b.maxColumns = 2; })},
        OutputRow{"LongRunsGetZeroWidthSpaces", "<p>abcdefghij k</p>",
                  Page("<p>abcd\xE2\x80\x8B"
                       "efgh\xE2\x80\x8Bij k</p>"),
                  With([](PageBounds& b) { b.runLength = 4; })},
        OutputRow{"MarksStayWithTheirLetter",
                  "<p>ab\xCC\x81"
                  "c</p>",
                  Page("<p>ab\xCC\x81\xE2\x80\x8B"
                       "c</p>"),
                  With([](PageBounds& b) { b.runLength = 2; })},
        // U+0301 is \xCC\x81, the no-break space \xC2\xA0, U+200B \xE2\x80\x8B.
        OutputRow{"StackedMarksGoOnANoBreakSpace",
                  "<p>a\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81</p>",
                  Page("<p>a\xCC\x81\xCC\x81\xC2\xA0\xCC\x81\xCC\x81\xC2\xA0\xCC\x81</p>"),
                  With([](PageBounds& b) { b.maxMarks = 2; })},
        OutputRow{"InvisibleCharactersLeaveAStackWhole",
                  "<p>a\xCC\x81\xE2\x80\x8B\xCC\x81\xCC\x81</p>",
                  Page("<p>a\xCC\x81\xE2\x80\x8B\xCC\x81\xC2\xA0\xCC\x81</p>"),
                  With([](PageBounds& b) { b.maxMarks = 2; })},
        OutputRow{"ALetterStartsAStackAfresh",
                  "<p>a\xCC\x81\xCC\x81"
                  "b\xCC\x81\xCC\x81</p>",
                  Page("<p>a\xCC\x81\xCC\x81"
                       "b\xCC\x81\xCC\x81</p>"),
                  With([](PageBounds& b) { b.maxMarks = 2; })},
        // Hebrew alef (\xD7\x90) with qamats (\xD6\xB8), Arabic beh (\xD8\xA8) with fatha
        // (\xD9\x8E): marks of every script count.
        OutputRow{"MarksOfOtherScriptsStackToo",
                  "<p>\xD7\x90\xD6\xB8\xD6\xB8\xD6\xB8 \xD8\xA8\xD9\x8E\xD9\x8E\xD9\x8E</p>",
                  Page("<p>\xD7\x90\xD6\xB8\xD6\xB8\xC2\xA0\xD6\xB8 "
                       "\xD8\xA8\xD9\x8E\xD9\x8E\xC2\xA0\xD9\x8E</p>"),
                  With([](PageBounds& b) { b.maxMarks = 2; })},
        OutputRow{"IdeographsBreakByThemselves", "<p>\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97</p>",
                  Page("<p>\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97</p>"),
                  With([](PageBounds& b) { b.runLength = 1; })},
        OutputRow{"LongBlocksAreSplit", "<p>aaaa bbbb cccc</p>",
                  Page("<p>aaaa bbbb \xE2\x80\xA9"
                       "cccc</p>"),
                  With([](PageBounds& b) { b.blockLength = 8; })},
        OutputRow{"LineBreaksWeighOnABlock", "<p>a<br>b<br>c</p>",
                  Page("<p>a<br>b<br>\xE2\x80\xA9"
                       "c</p>"),
                  With([](PageBounds& b) { b.blockLength = 200; })},
        OutputRow{"OnceTheHeightIsSpentTheRestIsPlainText",
                  "<p>a</p><p>b</p><table><tr><td>c</td><td>d</td></tr></table><p>e</p>",
                  Page("<p>a</p><p>b</p>c d e"), With([](PageBounds& b) { b.layoutHeight = 100; })},
        OutputRow{"OnceTheBudgetIsSpentTheRestIsPlainText", "<p>a</p><p>b</p><p>c</p>",
                  Page("<p>a</p><p>b</p>c"), With([](PageBounds& b) {
                      // Pays for exactly two paragraphs, each with one letter and one format
                      // change. The third p is not paid for, so its "c" is written as plain text
                      // with no tag.
                      b.budget = 2 * (page::ElementCost(page::Element::kP) +
                                      page::CharacterCost(U'a') + page::kFormatChangeCost);
                  })},
        OutputRow{"InlineElementsSpendTheBudget", "<b>a</b><i>b</i><u>c</u>",
                  Page("<b>a</b><i>b</i>c"), With([](PageBounds& b) {
                      // The same arithmetic with b as the element: the third inline element, u,
                      // loses its tag and only "c" remains.
                      b.budget = 2 * (page::ElementCost(page::Element::kB) +
                                      page::CharacterCost(U'a') + page::kFormatChangeCost);
                  })},
        OutputRow{"AttributesSpendTheBudget", "<p align=left>a</p><p align=left>b</p>",
                  Page("<p align=\"left\">a</p>b"), With([](PageBounds& b) {
                      // Enough for both paragraphs and their text, but for one attribute.
                      b.budget = 2 * page::ElementCost(page::Element::kP) + page::kAttributeCost +
                                 2 * page::CharacterCost(U'a');
                  })},
        OutputRow{"ThePageHeightCutsTheText", "<p>aaaa</p>" + Repeat("b", 4000),
                  Page("<p>aaaa</p>b<p>" + kNotice + "</p>"), With([](PageBounds& b) {
                      // Both heights are small, so the first paragraph fits and the long run of b
                      // is cut after one letter, followed by the notice.
                      b.layoutHeight = 50;
                      b.pageHeight = 50;
                  }),
                  true},
        OutputRow{
            "TheCapOnCharactersEndsThePage", "<p>abcdef</p><p>g</p>",
            Page("<p>abc</p><p>" + kNotice + "</p>"),
            // Three characters and three tags (html and body, which the parser supplies, and p).
            With([](PageBounds& b) {
                // The cap counts characters and tags together. Three tags (html, body, p) and
                // three letters fit, so "abc" comes through, and everything after it ends in the
                // notice.
                b.textBudget = 3 * page::CharacterCost(U'a') + 3 * page::kTagCost;
            }),
            true},
        OutputRow{"TagsPastTheBudgetCountTowardsTheCap", "<b></b><b></b><b></b><b></b>x",
                  Page("<p>" + kNotice + "</p>"), With([](PageBounds& b) {
                      // A budget of 0 keeps no b element, yet each b tag still counts towards the
                      // cap. After html, body and one b tag, the cap of three tags is spent before
                      // "x".
                      b.budget = 0;
                      b.textBudget = 3 * page::kTagCost;
                  }),
                  true},
        // Four tags (html and body, which the parser supplies, and two unwrapped) and a
        // character; the fifth tag is past the cap.
        OutputRow{"TagsUnwrappedCountTowardsTheCap", "<blink><blink>x<blink>y",
                  Page("x<p>" + kNotice + "</p>"), With([](PageBounds& b) {
                      // Both the cap and the characters are counted against the same textBudget
                      // here: four tags and one character, so "x" is written and "y" falls past
                      // the cap.
                      b.textBudget = 4 * page::kTagCost + page::CharacterCost(U'x');
                  }),
                  true},
        OutputRow{"ScriptLinksLoseTheirAddress",
                  "<a href=\"JavaScript:printit()\">a</a><a href=\"java&#9;script:f()\">b</a>"
                  "<a href=\"data:text/html,x\">c</a><a href=\"http://127.0.0.1/\">d</a>",
                  Page("<a>a</a><a>b</a><a>c</a><a href=\"http://127.0.0.1/\">d</a>")},
        OutputRow{"AttributesPastTheBoundAreNotRead",
                  "<p" + Repeat(" x=1", 64) + " align=center>a</p><p align=center>b</p>",
                  Page("<p>a</p><p align=\"center\">b</p>")}),
    [](const testing::TestParamInfo<OutputRow>& test) { return std::string(test.param.name); });

// A budget that pays for a table's first row and no more: the first row comes through as a
// table, and everything after it is plain text. (The budget is found by search, so that this
// holds whatever the costs are.)
TEST(Budget, RunsOutBetweenTwoRows) {
    // The row is written without its closing tags; the parser supplies them, so whole is the
    // complete form the sanitizer writes.
    const std::string oneRow = "<table><tr><td>a<td>b</tr></table>";
    const std::string whole = Page("<table><tr><td>a</td><td>b</td></tr></table>");
    // True when the budget pays for the whole first row as a table. The search below relies on
    // this never turning false as the budget grows.
    auto fits = [&](int64_t budget) {
        PageBounds bounds;
        bounds.budget = budget;
        return SanitizePageUtf8(oneRow, bounds) == whole;
    };
    // Throughout the search, low does not fit and high does fit. The loop ends with high as the
    // smallest budget that fits.
    int64_t low = 0, high = 100'000'000;
    ASSERT_TRUE(fits(high));
    while (low + 1 < high) {
        const int64_t mid = (low + high) / 2;
        (fits(mid) ? high : low) = mid;
    }
    // With exactly that budget, a second row cannot be paid for, so "c d" and the later paragraph
    // "e" become plain text.
    PageBounds bounds;
    bounds.budget = high;
    EXPECT_EQ(
        SanitizePageUtf8("<table><tr><td>a<td>b</tr><tr><td>c<td>d</tr></table><p>e</p>", bounds),
        Page("<table><tr><td>a</td><td>b</td></tr></table>c d e"));
    // Cells in a table inside another cost more than the same cells outside: twice the budget
    // of the row alone, which would pay for the outer table, its one cell and the row at the
    // same cost, is not enough.
    bounds.budget = 2 * high;
    // The same row inside one cell of an outer table.
    const std::string nested = "<table><tr><td>" + oneRow + "</td></tr></table>";
    // Even twice the budget does not pay for the nested table, since its cells are weighted by the
    // tables around them.
    EXPECT_NE(SanitizePageUtf8(nested, bounds),
              Page("<table><tr><td><table><tr><td>a</td><td>b</td></tr></table></td></tr>"
                   "</table>"));
}

}  // namespace
}  // namespace quorlith

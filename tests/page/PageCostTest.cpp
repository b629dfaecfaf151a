// The cost model: which class each character falls in, and the shape of the costs that the
// sanitizer relies on (nothing kept is free, cells in nested tables cost more, the budget and the
// cap are reached by any kind of content long before the window would freeze).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "page/PageCost.h"

namespace quorlith::page {
namespace {

struct ClassRow {
    const char* name;
    char32_t c;
    CharacterClass expected;
    friend void PrintTo(const ClassRow& row, std::ostream* os) { *os << row.name; }
};

class Characters : public testing::TestWithParam<ClassRow> {};

TEST_P(Characters, FallInTheirClass) {
    EXPECT_EQ(ClassOf(GetParam().c), GetParam().expected);
    EXPECT_GT(CharacterCost(GetParam().c), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, Characters,
    testing::Values(ClassRow{"Ascii", U'x', CharacterClass::kSimple},
                    ClassRow{"Blank", U' ', CharacterClass::kSimple},
                    ClassRow{"LatinAccented", U'\u00E9', CharacterClass::kSimple},
                    ClassRow{"Cyrillic", U'\u0416', CharacterClass::kSimple},
                    ClassRow{"ZeroWidthSpace", U'\u200B', CharacterClass::kSimple},
                    ClassRow{"ParagraphSeparator", U'\u2029', CharacterClass::kSimple},
                    ClassRow{"Ideograph", U'\u4E2D', CharacterClass::kIdeograph},
                    ClassRow{"Kana", U'\u3042', CharacterClass::kIdeograph},
                    ClassRow{"Hangul", U'\uAC00', CharacterClass::kIdeograph},
                    ClassRow{"FullWidthComma", U'\uFF0C', CharacterClass::kIdeograph},
                    ClassRow{"CombiningAcute", U'\u0301', CharacterClass::kMark},
                    ClassRow{"ZeroWidthJoiner", U'\u200D', CharacterClass::kMark},
                    ClassRow{"VariationSelector", U'\uFE0F', CharacterClass::kMark},
                    ClassRow{"Hebrew", U'\u05D0', CharacterClass::kRightToLeft},
                    ClassRow{"Arabic", U'\u0645', CharacterClass::kRightToLeft},
                    ClassRow{"ArabicPresentationForm", U'\uFEFB', CharacterClass::kRightToLeft},
                    ClassRow{"Devanagari", U'\u0915', CharacterClass::kShaped},
                    ClassRow{"Thai", U'\u0E2A', CharacterClass::kShaped},
                    ClassRow{"Emoji", U'\U0001F600', CharacterClass::kAstral},
                    ClassRow{"RareIdeograph", U'\U00020000', CharacterClass::kAstral},
                    ClassRow{"Tab", U'\t', CharacterClass::kTab}),
    [](const testing::TestParamInfo<ClassRow>& test) { return std::string(test.param.name); });

TEST(ElementCosts, NothingKeptIsFree) {
    for (int i = 0; i < kElementCount; ++i)
        EXPECT_GT(ElementCost(static_cast<Element>(i)), 0) << Info(static_cast<Element>(i)).name;
    EXPECT_GT(kAttributeCost, 0);
    EXPECT_GT(kFormatChangeCost, 0);
    EXPECT_GT(kGridCellCost, 0);
}

TEST(ElementCosts, BlocksCostMoreThanTheFormatOfAWord) {
    for (Element block : {Element::kP, Element::kLi, Element::kTd, Element::kTr, Element::kTable})
        EXPECT_GT(ElementCost(block), ElementCost(Element::kB)) << Info(block).name;
}

TEST(TableWeights, DoubleWithEachTableAroundAndStayFinite) {
    EXPECT_EQ(TableWeight(0), 1);
    EXPECT_EQ(TableWeight(1), 1);
    EXPECT_EQ(TableWeight(2), 2);
    EXPECT_EQ(TableWeight(8), 128);
    EXPECT_GT(TableWeight(1000), 0);
    EXPECT_LE(TableWeight(1000), kPageBudget);
}

// The budgets leave room for a large score sheet several times over, whatever its script.
TEST(Budget, HoldsALargeScoreSheetSeveralTimesOver) {
    // Five thousand characters, a hundred cells, two hundred inline elements with an attribute.
    const Cost sheet = 5000 * CharacterCost(U'\U0001F600') + 100 * ElementCost(Element::kTd) +
                       100 * kGridCellCost + 200 * (ElementCost(Element::kFont) + kAttributeCost);
    EXPECT_GT(kPageBudget, 4 * sheet);
    for (char32_t c : {U'x', U'\u4E2D', U'\u0E2A', U'\u0645'})
        EXPECT_GT(kTextBudget / CharacterCost(c), 30'000) << static_cast<uint32_t>(c);
}

// A list's items cost more the more come before them, so that a long list (whose layout grows
// with the square of its items) spends the budget long before it would freeze the window.
TEST(Budget, BoundsTheItemsOfOneList) {
    Cost spent = 0;
    int items = 0;
    while (spent + ElementCost(Element::kLi) + items * kListItemGrowth <= kPageBudget)
        spent += ElementCost(Element::kLi) + items++ * kListItemGrowth;
    EXPECT_LT(items, 2000);
    EXPECT_GT(items, 500);
}

}  // namespace
}  // namespace quorlith::page

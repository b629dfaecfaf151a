// Which elements a result page keeps, flattens or drops with their content.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "page/ElementPolicy.h"

namespace quorlith::page {
namespace {

// One element name, spelled as the parser gives it, and the Treatment expected for it; name is the
// test's name and what PrintTo shows.
struct ElementRow {
    const char* name;
    const char* element;
    Treatment treatment;
    friend void PrintTo(const ElementRow& row, std::ostream* os) { *os << row.name; }
};

class Elements : public testing::TestWithParam<ElementRow> {};

TEST_P(Elements, AreKeptFlattenedOrDropped) {
    const ElementRow& row = GetParam();
    // DecideElement returns the treatment and, only for kept elements, the Element it maps to.
    const ElementDecision decision = DecideElement(row.element);
    EXPECT_EQ(decision.treatment, row.treatment);
    if (decision.treatment == Treatment::kKept) {
        EXPECT_EQ(std::string(Info(decision.element).name), row.element) << "kept as itself";
    } else {
        // Every treatment other than kKept carries Element::kCount, which serves as the no-element
        // value.
        EXPECT_EQ(decision.element, Element::kCount);
    }
}

// The name is matched exactly. Upper-case "P" is not recognised and, like the empty name and
// unknown names such as blink or svg, is flattened inline. form, iframe and object flatten as
// blocks, and body and head are treated as frame.
INSTANTIATE_TEST_SUITE_P(
    Names, Elements,
    testing::Values(
        ElementRow{"Paragraph", "p", Treatment::kKept}, ElementRow{"Cell", "td", Treatment::kKept},
        ElementRow{"HeaderCell", "th", Treatment::kKept},
        ElementRow{"ListItem", "li", Treatment::kKept},
        ElementRow{"Image", "img", Treatment::kKept},
        ElementRow{"LineBreak", "br", Treatment::kKept}, ElementRow{"Link", "a", Treatment::kKept},
        ElementRow{"Font", "font", Treatment::kKept}, ElementRow{"Body", "body", Treatment::kFrame},
        ElementRow{"Head", "head", Treatment::kFrame},
        ElementRow{"Script", "script", Treatment::kDropped},
        ElementRow{"StyleSheet", "style", Treatment::kDropped},
        ElementRow{"Title", "title", Treatment::kDropped},
        ElementRow{"WordBreak", "wbr", Treatment::kBreak},
        ElementRow{"Form", "form", Treatment::kFlattenedBlock},
        ElementRow{"Frame", "iframe", Treatment::kFlattenedBlock},
        ElementRow{"Object", "object", Treatment::kFlattenedBlock},
        ElementRow{"Blink", "blink", Treatment::kFlattenedInline},
        ElementRow{"Input", "input", Treatment::kFlattenedInline},
        ElementRow{"Svg", "svg", Treatment::kFlattenedInline},
        ElementRow{"Meta", "meta", Treatment::kFlattenedInline},
        ElementRow{"UpperCaseIsNotTheParsersSpelling", "P", Treatment::kFlattenedInline},
        ElementRow{"Empty", "", Treatment::kFlattenedInline}),
    [](const testing::TestParamInfo<ElementRow>& test) { return std::string(test.param.name); });

// Every kept element: its name leads back to it, and its flags agree with what it is.
TEST(ElementTable, EveryKeptElementIsFoundByItsName) {
    // A round trip over all kElementCount kept elements: Info(e).name must lead DecideElement back
    // to e itself, so no two elements share a name and none is missing from the lookup.
    for (int i = 0; i < kElementCount; ++i) {
        const Element e = static_cast<Element>(i);
        const ElementDecision decision = DecideElement(Info(e).name);
        EXPECT_EQ(decision.treatment, Treatment::kKept) << Info(e).name;
        EXPECT_EQ(decision.element, e) << Info(e).name;
    }
    // Flags are bit values tested with Has and can be combined with |, as kVoid | kBlock is for
    // hr.
    EXPECT_TRUE(Has(Element::kBr, kVoid));
    EXPECT_TRUE(Has(Element::kImg, kVoid));
    EXPECT_TRUE(Has(Element::kHr, kVoid | kBlock));
    EXPECT_FALSE(Has(Element::kB, kBlock));
    EXPECT_TRUE(Has(Element::kPre, kPreformatted));
    EXPECT_TRUE(IsCell(Element::kTh));
    EXPECT_TRUE(IsTableFrame(Element::kTbody));
    EXPECT_FALSE(IsTableFrame(Element::kTd));
}

}  // namespace
}  // namespace quorlith::page

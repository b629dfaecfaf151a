// Which attributes each kept element keeps, which values pass, and which link addresses.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "page/AttributePolicy.h"

namespace quorlith::page {
namespace {

struct AttributeRow {
    const char* name;
    Element element;
    const char* attribute;
    Attribute kind;
    friend void PrintTo(const AttributeRow& row, std::ostream* os) { *os << row.name; }
};

class Attributes : public testing::TestWithParam<AttributeRow> {};

// DecideAttribute maps an element and an attribute name, as the parser spells it, to an Attribute,
// where kNone means the attribute is dropped. The rows show that the same name depends on its
// element: colspan is kept on td but dropped on p, and href is kept on a but dropped on span.
TEST_P(Attributes, AreKeptOnlyWhereTheElementTakesThem) {
    EXPECT_EQ(DecideAttribute(GetParam().element, GetParam().attribute), GetParam().kind);
}

// The last argument turns each row's name into the test's name, so every name here must be unique
// and a valid gtest identifier. Rows ending in Dropped, or naming an element that does not take
// the attribute, expect kNone.
INSTANTIATE_TEST_SUITE_P(
    Names, Attributes,
    testing::Values(AttributeRow{"CellSpan", Element::kTd, "colspan", Attribute::kColspan},
                    AttributeRow{"CellRowSpan", Element::kTh, "rowspan", Attribute::kRowspan},
                    AttributeRow{"CellWidth", Element::kTd, "width", Attribute::kWidth},
                    AttributeRow{"TableBorder", Element::kTable, "border", Attribute::kBorder},
                    AttributeRow{"TablePadding", Element::kTable, "cellpadding",
                                 Attribute::kCellpadding},
                    AttributeRow{"FontFace", Element::kFont, "face", Attribute::kFace},
                    AttributeRow{"FontSize", Element::kFont, "size", Attribute::kSize},
                    AttributeRow{"LinkAddress", Element::kA, "href", Attribute::kHref},
                    AttributeRow{"ListType", Element::kOl, "type", Attribute::kType},
                    AttributeRow{"ParagraphAlign", Element::kP, "align", Attribute::kAlign},
                    AttributeRow{"AnyStyle", Element::kB, "style", Attribute::kStyle},
                    AttributeRow{"AnyClass", Element::kSpan, "class", Attribute::kClass},
                    AttributeRow{"ImageBox", Element::kImg, "height", Attribute::kHeight},
                    AttributeRow{"ImageSourceDropped", Element::kImg, "src", Attribute::kNone},
                    AttributeRow{"EventHandlerDropped", Element::kP, "onclick", Attribute::kNone},
                    AttributeRow{"IdDropped", Element::kDiv, "id", Attribute::kNone},
                    AttributeRow{"TargetDropped", Element::kA, "target", Attribute::kNone},
                    AttributeRow{"SpanOutsideACell", Element::kP, "colspan", Attribute::kNone},
                    AttributeRow{"HrefOutsideALink", Element::kSpan, "href", Attribute::kNone},
                    AttributeRow{"BorderOutsideATable", Element::kTd, "border", Attribute::kNone},
                    AttributeRow{"FontSizeOutsideAFont", Element::kP, "size", Attribute::kNone},
                    AttributeRow{"BreakTakesNothing", Element::kBr, "style", Attribute::kNone},
                    AttributeRow{"UnknownName", Element::kP, "data-x", Attribute::kNone}),
    [](const testing::TestParamInfo<AttributeRow>& test) { return std::string(test.param.name); });

// One value check: kept is the text expected back, or nullopt when the value is rejected. number
// is the parsed number expected with it; it stays 0 for rows that are not plain numbers, such as
// the percent width "96%".
struct ValueRow {
    const char* name;
    Element element;
    Attribute kind;
    const char* value;
    std::optional<std::string> kept;
    int number = 0;
    friend void PrintTo(const ValueRow& row, std::ostream* os) { *os << row.name; }
};

class AttributeValues : public testing::TestWithParam<ValueRow> {};

// Checks that a value passes, is rejected, or passes clamped, and that what passes comes out the
// same when it is checked again.
TEST_P(AttributeValues, PassClampedOrNot) {
    const ValueRow& row = GetParam();
    // The default AttributeBounds set the clamps that the rows expect: with them a table width of
    // 9000000 becomes 2000, a border of 500 becomes 20, and a colspan of 1000000 becomes 100.
    const std::optional<PassedValue> passed =
        AttributeValue(row.element, row.kind, row.value, AttributeBounds());
    // ASSERT rather than EXPECT: this stops the test when only one side has a value, so *row.kept
    // below is read only when both are present.
    ASSERT_EQ(passed.has_value(), row.kept.has_value());
    if (!passed) return;
    EXPECT_EQ(passed->text, *row.kept);
    EXPECT_EQ(passed->number, row.number);
    // The written text must be a fixed point. For example, "Arial,Verdana" is written "Arial,
    // Verdana", and checking that again must give "Arial, Verdana" unchanged.
    const std::optional<PassedValue> again =
        AttributeValue(row.element, row.kind, passed->text, AttributeBounds());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->text, passed->text) << "checked again";
}

// Rows worth tracing: "x" as a rowspan is not rejected but becomes 1. "+1" as a font size comes
// out as the absolute "4" with number 4. Keywords are lower-cased ("Center" becomes "center"),
// except an ordered list's type, where "A" keeps its case. A leading blank before "i" is removed.
// A colour carrying "expression(" is rejected.
INSTANTIATE_TEST_SUITE_P(
    Values, AttributeValues,
    testing::Values(
        ValueRow{"AlignKeyword", Element::kP, Attribute::kAlign, "Center", "center"},
        ValueRow{"AlignUnknown", Element::kP, Attribute::kAlign, "middle", std::nullopt},
        ValueRow{"ValignKeyword", Element::kTd, Attribute::kValign, "TOP", "top"},
        ValueRow{"Background", Element::kTd, Attribute::kBgcolor, "#E8F0F8", "#E8F0F8"},
        ValueRow{"BackgroundWithScript", Element::kTd, Attribute::kBgcolor, "red;x:expression(f())",
                 std::nullopt},
        ValueRow{"WidthClamped", Element::kTable, Attribute::kWidth, "9000000", "2000", 2000},
        ValueRow{"WidthPercent", Element::kTable, Attribute::kWidth, "96%", "96%", 0},
        ValueRow{"HeightNoPercent", Element::kImg, Attribute::kHeight, "50%", std::nullopt},
        ValueRow{"BorderClamped", Element::kTable, Attribute::kBorder, "500", "20", 20},
        ValueRow{"SpacingClamped", Element::kTable, Attribute::kCellspacing, "500", "50", 50},
        ValueRow{"SpanClamped", Element::kTd, Attribute::kColspan, "1000000", "100", 100},
        ValueRow{"SpanNotANumberIsOne", Element::kTd, Attribute::kRowspan, "x", "1", 1},
        ValueRow{"FontSizeRelative", Element::kFont, Attribute::kSize, "+1", "4", 4},
        ValueRow{"FontFaces", Element::kFont, Attribute::kFace, "Arial,Verdana", "Arial, Verdana"},
        ValueRow{"OrderedListKeepsCase", Element::kOl, Attribute::kType, "A", "A"},
        ValueRow{"OrderedListBlankBefore", Element::kOl, Attribute::kType, " i", "i"},
        ValueRow{"OrderedListUnknown", Element::kOl, Attribute::kType, "disc", std::nullopt},
        ValueRow{"BulletListType", Element::kUl, Attribute::kType, "Square", "square"},
        ValueRow{"ClassNames", Element::kSpan, Attribute::kClass, "comment", "comment"},
        ValueRow{"LinkRelative", Element::kA, Attribute::kHref, "index.asp", "index.asp"},
        ValueRow{"LinkScript", Element::kA, Attribute::kHref, "javascript:printit()", std::nullopt},
        ValueRow{"Dropped", Element::kP, Attribute::kNone, "x", std::nullopt}),
    [](const testing::TestParamInfo<ValueRow>& test) { return std::string(test.param.name); });

// The address is a std::string rather than a const char* so that the row with an embedded zero
// byte keeps the bytes after it. That row builds its string with an explicit length of 20.
struct LinkRow {
    const char* name;
    std::string address;
    bool kept;
    friend void PrintTo(const LinkRow& row, std::ostream* os) { *os << row.name; }
};

class Links : public testing::TestWithParam<LinkRow> {};

// LinkAddress returns the address unchanged when it is kept, and nullopt otherwise.
TEST_P(Links, KeepOnlyHttpHttpsAndRelativeForms) {
    const std::optional<std::string> kept = LinkAddress(GetParam().address);
    EXPECT_EQ(kept.has_value(), GetParam().kept);
    if (kept) {
        EXPECT_EQ(*kept, GetParam().address) << "kept as written";
    }
}

// The length bound sits at 2048 bytes: 2048 'a' pass and 2049 fail. A colon after a slash or in a
// query ("a/b:c", "a?t=10:31") does not make a scheme, so those pass. Tabs, newlines, zero, escape
// or delete bytes inside "javascript" still fail, as do a blank inside the scheme and the empty or
// all-blank address.
INSTANTIATE_TEST_SUITE_P(
    Addresses, Links,
    testing::Values(
        LinkRow{"Http", "http://127.0.0.1/a.asp", true},
        LinkRow{"HttpsUpperCase", "HTTPS://127.0.0.1/", true},
        LinkRow{"RelativePath", "index.asp?a=1&b=2", true},
        LinkRow{"AbsolutePath", "/score/index.asp", true}, LinkRow{"QueryOnly", "?page=2", true},
        LinkRow{"Fragment", "#top", true},
        // two slashes of either kind begin another host (a file share in a saved page)
        LinkRow{"SchemeRelative", "//127.0.0.1/a", false},
        LinkRow{"FileShare", "\\\\host\\share\\x", false},
        LinkRow{"SlashBackslash", "/\\host/x", false},
        LinkRow{"BackslashSlash", "\\/host/x", false},
        LinkRow{"SchemeRelativeAfterBlanks", "  //host/x", false},
        LinkRow{"OneBackslashThenPath", "\\score\\a.asp", true},
        LinkRow{"PathThenTwoSlashes", "a//b", true},
        LinkRow{"HttpBackslashes", "http:\\\\127.0.0.1\\", true},
        LinkRow{"ColonAfterPath", "a/b:c", true}, LinkRow{"ColonInQuery", "a?t=10:31", true},
        LinkRow{"LeadingBlanksBeforeHttp", "  http://127.0.0.1/", true},
        LinkRow{"JavaScript", "javascript:printit()", false},
        LinkRow{"JavaScriptMixedCase", "JaVaScRiPt:alert(1)", false},
        LinkRow{"JavaScriptAfterBlanks", "  javascript:alert(1)", false},
        LinkRow{"JavaScriptWithTab", "java\tscript:alert(1)", false},
        LinkRow{"JavaScriptWithNewline", "java\nscript:alert(1)", false},
        LinkRow{"JavaScriptWithZero", std::string("java\0script:alert(1)", 20), false},
        LinkRow{"JavaScriptWithEscapeCharacter", "\x1Bjavascript:alert(1)", false},
        LinkRow{"JavaScriptWithDelete", "java\x7Fscript:alert(1)", false},
        LinkRow{"VbScript", "vbscript:msgbox(1)", false},
        LinkRow{"Data", "data:text/html;base64,PHA+", false},
        LinkRow{"File", "file:///etc/passwd", false},
        LinkRow{"FileUpperCase", "FILE:///etc/passwd", false},
        LinkRow{"Ftp", "ftp://127.0.0.1/", false}, LinkRow{"Mailto", "mailto:a@b", false},
        LinkRow{"SchemeWithBlank", "java script:alert(1)", false},
        LinkRow{"FullWidthLetters",
                "\xEF\xBD\x8A"
                "avascript:alert(1)",
                false},
        LinkRow{"HttpLookalike", "http-x:y", false}, LinkRow{"Empty", "", false},
        LinkRow{"OnlyBlanks", "   ", false}, LinkRow{"TooLong", std::string(2049, 'a'), false},
        LinkRow{"AtTheBound", std::string(2048, 'a'), true}),
    [](const testing::TestParamInfo<LinkRow>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorlith::page

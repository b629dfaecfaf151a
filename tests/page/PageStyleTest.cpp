// The values a sanitized page keeps: each is kept as written when allowed, clamped when too large,
// dropped when not allowed, and comes back unchanged when checked again.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "page/PageStyle.h"

namespace quorlith::page {
namespace {

// One case for the value checks: name becomes the test name, check wraps one sanitizer, value is
// the raw input, and kept is the expected output, with std::nullopt meaning the value is dropped.
struct ValueRow {
    const char* name;
    std::function<std::optional<std::string>(std::string_view)> check;
    const char* value;
    std::optional<std::string> kept;
    friend void PrintTo(const ValueRow& row, std::ostream* os) { *os << row.name; }
};

class Values : public testing::TestWithParam<ValueRow> {};

TEST_P(Values, AreKeptClampedOrDropped) {
    const ValueRow& row = GetParam();
    EXPECT_EQ(row.check(row.value), row.kept);
    // Only a kept value is checked again: sanitized output must come back unchanged, so " #FF9900
    // " gives "#FF9900" and that gives "#FF9900" again. A dropped value has nothing to recheck.
    if (row.kept) {
        EXPECT_EQ(row.check(*row.kept), row.kept) << "checked again";
    }
}

// The flag is what splits RgbOnlyInStyles from RgbClamped. With false, rgb(1,2,3) is dropped. With
// true, rgb(1, 300,3) is kept, each part clamped to 255 and rewritten as rgb(1, 255, 3).
std::optional<std::string> Color(std::string_view v) {
    return ColorValue(v, false);
}
std::optional<std::string> StyleColor(std::string_view v) {
    return ColorValue(v, true);
}
// 2000 is the cap, so 9000000 becomes 2000. The last argument lets a percentage through: 50%
// survives here but not in Height, and 250% clamps to 100%. A px unit and a fraction are cut away,
// so 600px gives 600 and 33.7 gives 33.
std::optional<std::string> Width(std::string_view v) {
    return LengthAttribute(v, 2000, true);
}
std::optional<std::string> Height(std::string_view v) {
    return LengthAttribute(v, 2000, false);
}
// With false, quotes are stripped and names are joined by a comma and a blank. With true, every
// name comes back in double quotes. The rows keep at most four names, and a brace drops the whole
// value.
std::optional<std::string> Faces(std::string_view v) {
    return FontFamilies(v, false);
}
std::optional<std::string> QuotedFaces(std::string_view v) {
    return FontFamilies(v, true);
}
// The bounds clamp at both ends, so 0 gives 1 and 1000000 gives 100, while text such as two gives
// nothing. The int is turned back into a string so the row compares it like any other value.
std::optional<std::string> Span(std::string_view v) {
    const std::optional<int> n = IntegerAttribute(v, 1, 100);
    return n ? std::optional<std::string>(std::to_string(*n)) : std::nullopt;
}
// Per the rows, a signed size counts from 3, so +2 gives 5. Every result is clamped to 1..7, so +9
// gives 7 and -9 gives 1.
std::optional<std::string> FontSize(std::string_view v) {
    const std::optional<int> n = FontSizeAttribute(v);
    return n ? std::optional<std::string>(std::to_string(*n)) : std::nullopt;
}
// Matching ignores case and returns the listed spelling, so CENTER gives center. A word off the
// list, such as middle, is dropped.
std::optional<std::string> Align(std::string_view v) {
    return KeywordValue(v, {"left", "right", "center"});
}

// The last lambda names each test after its row, so row names must be unique and made only of
// letters, digits and underscores. EndlessDigits shows that an overlong number is clamped rather
// than rejected. ClassNames keeps valid names, drops bad<name and joins the rest with single
// blanks.
INSTANTIATE_TEST_SUITE_P(
    Attributes, Values,
    testing::Values(
        ValueRow{"ShortHexColour", Color, "#f90", "#f90"},
        ValueRow{"LongHexColour", Color, " #FF9900 ", "#FF9900"},
        ValueRow{"ColourName", Color, "green", "green"},
        ValueRow{"ColourWithScript", Color, "red;background:url(x)", std::nullopt},
        ValueRow{"RgbOnlyInStyles", Color, "rgb(1,2,3)", std::nullopt},
        ValueRow{"RgbClamped", StyleColor, "rgb(1, 300,3)", "rgb(1, 255, 3)"},
        ValueRow{"FiveHexDigits", Color, "#12345", std::nullopt},
        ValueRow{"WidthInPixels", Width, "600", "600"},
        ValueRow{"WidthWithUnit", Width, "600px", "600"},
        ValueRow{"WidthFraction", Width, "33.7", "33"},
        ValueRow{"HugeWidth", Width, "9000000", "2000"},
        ValueRow{"EndlessDigits", Width, "99999999999999999999999", "2000"},
        ValueRow{"WidthPercent", Width, "50%", "50%"},
        ValueRow{"WidthOverAHundredPercent", Width, "250%", "100%"},
        ValueRow{"HeightPercentNotAllowed", Height, "50%", std::nullopt},
        ValueRow{"NegativeHeight", Height, "-5", std::nullopt},
        ValueRow{"HeightInEm", Height, "3em", std::nullopt},
        ValueRow{"HugeHeight", Height, "10000000", "2000"}, ValueRow{"SpanInRange", Span, "3", "3"},
        ValueRow{"HugeSpan", Span, "1000000", "100"}, ValueRow{"ZeroSpan", Span, "0", "1"},
        ValueRow{"SpanNotANumber", Span, "two", std::nullopt},
        ValueRow{"FontSizeAbsolute", FontSize, "2", "2"},
        ValueRow{"FontSizeRelative", FontSize, "+2", "5"},
        ValueRow{"FontSizeBeyondSeven", FontSize, "+9", "7"},
        ValueRow{"FontSizeBelowOne", FontSize, "-9", "1"},
        ValueRow{"Faces", Faces, "'\xE5\xAE\x8B\xE4\xBD\x93',Verdana",
                 "\xE5\xAE\x8B\xE4\xBD\x93, Verdana"},
        ValueRow{"QuotedFaces", QuotedFaces, "\xE5\xAE\x8B\xE4\xBD\x93, \"Courier New\"",
                 "\"\xE5\xAE\x8B\xE4\xBD\x93\", \"Courier New\""},
        ValueRow{"AtMostFourFaces", Faces, "a,b,c,d,e,f", "a, b, c, d"},
        ValueRow{"FaceWithBrace", Faces, "a}b", std::nullopt},
        ValueRow{"KeywordInUpperCase", Align, "CENTER", "center"},
        ValueRow{"UnknownKeyword", Align, "middle", std::nullopt},
        ValueRow{"ClassNames", ClassNames, "comment  x-1 bad<name", "comment x-1"}),
    [](const testing::TestParamInfo<ValueRow>& test) { return std::string(test.param.name); });

// One case for ReduceStyle: kept is the whole reduced declaration text, and an empty string means
// every declaration was dropped.
struct StyleRow {
    const char* name;
    const char* style;
    const char* kept;
    friend void PrintTo(const StyleRow& row, std::ostream* os) { *os << row.name; }
};

class Styles : public testing::TestWithParam<StyleRow> {};

TEST_P(Styles, KeepAShortListOfPropertiesWithinBounds) {
    // Both passes use the same 12 and default ValueBounds, so the second pass sees exactly the
    // limits of the first.
    const StyleEffect effect = ReduceStyle(GetParam().style, 12, ValueBounds());
    EXPECT_EQ(effect.text, GetParam().kept);
    // Reduction must hold still when repeated: margin: 1px 2pt becomes four longhand declarations,
    // and reducing those four gives the same four.
    EXPECT_EQ(ReduceStyle(effect.text, 12, ValueBounds()).text, effect.text) << "reduced again";
}

// Per the rows, names are lower-cased and each declaration is rewritten as name: value, joined by
// a semicolon and blank. Margin, border and background shorthands are split into longhands, values
// are clamped, and a negative margin becomes 0px. Only the first sixteen declarations are kept, so
// the final color: blue is lost.
INSTANTIATE_TEST_SUITE_P(
    Declarations, Styles,
    testing::Values(
        StyleRow{"Colours", "COLOR:#FF0000; background-color : yellow",
                 "color: #FF0000; background-color: yellow"},
        StyleRow{"HugeMarginClamped", "margin-top:9000000px", "margin-top: 200px"},
        StyleRow{"NegativeMarginIsNone", "margin-bottom:-50px", "margin-bottom: 0px"},
        StyleRow{"MarginShorthandInFourParts", "margin: 1px 2pt",
                 "margin-top: 1px; margin-right: 2pt; margin-bottom: 1px; margin-left: 2pt"},
        StyleRow{"MarginInEmDropped", "margin-left: 3em", ""},
        StyleRow{"HugeLineHeightClamped", "line-height:9000000px", "line-height: 200px"},
        StyleRow{"LineHeightPercent", "line-height: 900%", "line-height: 500%"},
        StyleRow{"HugeFontSizeClamped", "font-size: 900px", "font-size: 72px"},
        StyleRow{"RelativeFontSizeDropped", "font-size: 300%; font-size: 2em", ""},
        StyleRow{"FontSizeKeyword", "font-size: X-Large", "font-size: x-large"},
        StyleRow{"Families", "font-family: '\xE5\xAE\x8B\xE4\xBD\x93', serif",
                 "font-family: \"\xE5\xAE\x8B\xE4\xBD\x93\", \"serif\""},
        StyleRow{"WidthsAndHeights", "width: 50000px; height: 120%; width: 101%",
                 "width: 2000px; width: 100%"},
        StyleRow{"BorderShorthandInParts", "border: 900px solid #999",
                 "border-width: 20px; border-style: solid; border-color: #999"},
        StyleRow{"BorderCollapse", "border-collapse: collapse", "border-collapse: collapse"},
        StyleRow{"BackgroundKeepsItsColourOnly", "background: url(big.png) #fbedbb no-repeat",
                 "background-color: #fbedbb"},
        StyleRow{"PositionsDisplayAndWhiteSpaceDropped",
                 "position: fixed; display: none; white-space: nowrap; float: left; z-index: 9",
                 ""},
        StyleRow{"ScriptInAValueDropped", "color: expression(alert(1)); width: calc(1px)", ""},
        StyleRow{"PropertiesOfQtDropped", "-qt-block-indent: 9000; -qt-paragraph-type: empty", ""},
        StyleRow{"AtMostSixteenDeclarations",
                 "color:red;color:red;color:red;color:red;color:red;color:red;color:red;"
                 "color:red;color:red;color:red;color:red;color:red;color:red;color:red;"
                 "color:red;color:red;color:blue",
                 "color: red; color: red; color: red; color: red; color: red; color: red; "
                 "color: red; color: red; color: red; color: red; color: red; color: red; "
                 "color: red; color: red; color: red; color: red"}),
    [](const testing::TestParamInfo<StyleRow>& test) { return std::string(test.param.name); });

// Vertical room is 10 + 10 from the margin's top and bottom plus padding-top 5, so 25. Horizontal
// room is 20 + 20 plus text-indent 7, so 47. Height is the clamped 2000, not 90000.
TEST(StyleEffect, SaysHowMuchRoomTheElementTakes) {
    const StyleEffect effect = ReduceStyle(
        "margin: 10px 20px; padding-top: 5px; text-indent: 7px; height: 90000px; "
        "font-size: 30px; line-height: 200%",
        12, ValueBounds());
    EXPECT_EQ(effect.verticalPx, 10 + 10 + 5);
    EXPECT_EQ(effect.horizontalPx, 20 + 20 + 7);
    EXPECT_EQ(effect.heightPx, 2000);
    ASSERT_TRUE(effect.fontPx.has_value());
    EXPECT_EQ(*effect.fontPx, 30);
    // For font-size 30px and line-height 200%, the expected line height is 30 * 1.5 * 2 = 90 px.
    EXPECT_EQ(effect.lineHeightPx, 30 * 1.5 * 2);
}

}  // namespace
}  // namespace quorlith::page

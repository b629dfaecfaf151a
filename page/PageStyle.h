// The values a sanitized result page keeps in its attributes and style attributes. Each function
// takes a value as the page wrote it and returns the text to write back: the value when it is
// allowed, clamped to its bound when it is too large, nothing when it is not allowed. Writing a
// returned value through the same function gives it back unchanged, so sanitizing a sanitized page
// changes nothing.
//
// Example:
//   using namespace page;
//   LengthAttribute("9000000", 2000, /*percentAllowed=*/true) == "2000";
//   LengthAttribute("50%", 2000, /*percentAllowed=*/true) == "50%";
//   ReduceStyle("margin-top:9000000px;position:fixed", 12, ValueBounds()).text ==
//       "margin-top: 200px";
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorlith::page {

// Sizes are in pixels; the page's font sizes are modelled in pixels too (9pt is 12 px).
struct ValueBounds {
    int maxLength = 2000;  // widths and heights
    int maxSpacing = 200;  // margins, paddings, indents and line heights
    int maxFontPx = 72;
    int maxBorder = 20;
};

// "#rgb", "#rrggbb" or a colour name; in a style also "rgb(r, g, b)".
std::optional<std::string> ColorValue(std::string_view value, bool inStyle);
// A width or height attribute: whole pixels up to maxPx, or a percentage up to 100 when allowed.
// *px receives the pixels (0 for a percentage).
std::optional<std::string> LengthAttribute(std::string_view value, int maxPx, bool percentAllowed,
                                           int* px = nullptr);
// A whole number, clamped to [low, high]; leading and trailing blanks are allowed.
std::optional<int> IntegerAttribute(std::string_view value, int low, int high);
// A font list ("宋体, Verdana"): at most four names of at most 50 bytes, each quoted when `quote`.
std::optional<std::string> FontFamilies(std::string_view value, bool quote);
// `<font size>`: 1 to 7, or +n / -n from 3; written as the absolute size.
std::optional<int> FontSizeAttribute(std::string_view value);
// The value in lower case when it is one of `allowed` (compared without regard to case).
std::optional<std::string> KeywordValue(std::string_view value,
                                        std::initializer_list<std::string_view> allowed);
// The class attribute: at most four names of letters, digits, '-' and '_', 32 bytes each.
std::optional<std::string> ClassNames(std::string_view value);
// What a reduced style attribute keeps, and what it does to the size of the element.
struct StyleEffect {
    std::string text;              // "name: value; name: value", or empty
    std::optional<double> fontPx;  // a font size it sets
    double lineHeightPx = 0;       // a line height it sets (0: none)
    int verticalPx = 0;            // margins and paddings above and below
    int horizontalPx = 0;          // margins, paddings and the first line's indent beside
    int heightPx = 0;              // a height it sets in pixels
    int widthPx = 0;               // a width it sets in pixels
};

// Keeps at most 16 declarations of a short list of properties (colours, fonts, text alignment and
// decoration, margins, paddings, indent, line height, widths, heights, borders), each with its
// value checked and clamped; shorthands for margins, paddings and borders are written as their
// parts. `parentFontPx` is the font size around the element.
StyleEffect ReduceStyle(std::string_view style, double parentFontPx, const ValueBounds& bounds);

}  // namespace quorlith::page

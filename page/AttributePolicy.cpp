/*
 * Decides which attributes a kept element keeps and turns each kept value into the text written
 * back, plus a number where layout needs one. DecideAttribute is called first: a name is looked up
 * in a fixed table and passes only when the element's attribute group bits, taken from Info,
 * include that entry's group. AttributeValue then takes the resulting Attribute and sends the raw
 * value to a parser chosen by attribute. A parser that rejects the value leaves the text empty,
 * and the whole attribute is dropped. Link addresses go through LinkAddress, which is also usable
 * on its own.
 */
#include "page/AttributePolicy.h"

#include <array>

#include "text/AsciiText.h"

namespace quorlith::page {

namespace {

// One table row: an attribute name, the Attribute it becomes, and the single group bit the element
// must carry.
struct Known {
    std::string_view name;
    Attribute attribute;
    uint16_t group;  // the AttributeGroup an element must take
};

// Several names share one group, so an element takes all of them or none: border, cellspacing and
// cellpadding all hang on kTableFrameGroup.
constexpr std::array<Known, 17> kKnown{{
    {"align", Attribute::kAlign, kAlignGroup},
    {"valign", Attribute::kValign, kValignGroup},
    {"bgcolor", Attribute::kBgcolor, kBgcolorGroup},
    {"width", Attribute::kWidth, kWidthGroup},
    {"height", Attribute::kHeight, kHeightGroup},
    {"border", Attribute::kBorder, kTableFrameGroup},
    {"cellspacing", Attribute::kCellspacing, kTableFrameGroup},
    {"cellpadding", Attribute::kCellpadding, kTableFrameGroup},
    {"colspan", Attribute::kColspan, kSpanGroup},
    {"rowspan", Attribute::kRowspan, kSpanGroup},
    {"color", Attribute::kColor, kFontGroup},
    {"size", Attribute::kSize, kFontGroup},
    {"face", Attribute::kFace, kFontGroup},
    {"href", Attribute::kHref, kHrefGroup},
    {"type", Attribute::kType, kListTypeGroup},
    {"class", Attribute::kClass, kStyleGroup},
    {"style", Attribute::kStyle, kStyleGroup},
}};

}  // namespace

// Names are compared exactly, so an upper-case name is never found. For example, "colspan" on td
// passes because td's kCellAttributes contains kSpanGroup, while "onclick" has no row and gives
// kNone.
Attribute DecideAttribute(Element e, std::string_view name) {
    for (const Known& known : kKnown)
        if (known.name == name)
            return (Info(e).attributes & known.group) ? known.attribute : Attribute::kNone;
    return Attribute::kNone;
}

std::optional<PassedValue> AttributeValue(Element e, Attribute a, std::string_view value,
                                          const AttributeBounds& bounds) {
    PassedValue passed;
    std::optional<std::string> text;
    // Sets the number and its decimal text together, and only when the parser gave a value;
    // otherwise text stays empty and the attribute drops.
    auto number = [&](std::optional<int> n) {
        if (n) {
            passed.number = *n;
            text = std::to_string(*n);
        }
    };
    switch (a) {
        case Attribute::kAlign:
            text = KeywordValue(value, {"left", "right", "center", "justify"});
            break;
        case Attribute::kValign:
            text = KeywordValue(value, {"top", "middle", "bottom", "baseline"});
            break;
        case Attribute::kBgcolor:
        case Attribute::kColor:
            text = ColorValue(value, false);
            break;
        case Attribute::kWidth:
            // LengthAttribute writes the pixel count straight into passed.number, so no call to
            // the number lambda is needed here.
            text = LengthAttribute(value, bounds.maxLength, true, &passed.number);
            break;
        case Attribute::kHeight:
            text = LengthAttribute(value, bounds.maxLength, false, &passed.number);
            break;
        case Attribute::kBorder:
            number(IntegerAttribute(value, 0, bounds.maxBorder));
            break;
        case Attribute::kCellspacing:
        case Attribute::kCellpadding:
            number(IntegerAttribute(value, 0, bounds.maxCellSpacing));
            break;
        case Attribute::kColspan:
        case Attribute::kRowspan:
            // A span the page gets wrong counts as 1, as browsers read it.
            number(IntegerAttribute(value, 1, bounds.maxSpan).value_or(1));
            break;
        case Attribute::kSize:
            number(FontSizeAttribute(value));
            break;
        case Attribute::kFace:
            text = FontFamilies(value, false);
            break;
        case Attribute::kHref:
            text = LinkAddress(value);
            break;
        case Attribute::kType:
            // The written text is the first character of the trimmed original, not the keyword
            // that matched, so "A" stays "A".
            if (e == Element::kOl) {
                // The ordered list's types differ in case alone ("a" and "A").
                if (KeywordValue(value, {"1", "a", "i"}))
                    text = std::string(1, TrimBlanks(value).front());
            } else {
                text = KeywordValue(value, {"disc", "circle", "square"});
            }
            break;
        case Attribute::kClass:
            text = ClassNames(value);
            break;
        // These give no text, so AttributeValue returns nothing for them.
        case Attribute::kNone:
        case Attribute::kStyle:
        case Attribute::kCount:
            break;
    }
    if (!text) return std::nullopt;
    passed.text = std::move(*text);
    return passed;
}

// The address is returned unchanged, leading spaces included; the trimmed form is used only for
// the checks.
std::optional<std::string> LinkAddress(std::string_view value) {
    if (value.empty() || value.size() > 2048) return std::nullopt;
    for (char c : value) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return std::nullopt;
    }
    // Leading blanks are no part of the address to whoever reads it.
    size_t start = value.find_first_not_of(' ');
    // A value of nothing but spaces has no address.
    if (start == std::string_view::npos) return std::nullopt;
    const std::string_view address = value.substr(start);
    // Two slashes, either way round ("//", "\\\\", "/\\", "\\/"), begin another host's address to
    // a browser (a file share's, in a page opened from a file), not a path of this site.
    const auto slash = [](char c) { return c == '/' || c == '\\'; };
    if (address.size() >= 2 && slash(address[0]) && slash(address[1])) return std::nullopt;
    const size_t colon = address.find(':');
    const size_t pathStart = address.find_first_of("/?#");
    // When no '/', '?' or '#' exists, pathStart is npos and any colon counts. So "JavaScript:f()"
    // has colon 10 before npos, and its scheme fails. "a/b:c" has its colon at 3, after the '/' at
    // 1, and passes as a path.
    if (colon != std::string_view::npos && colon < pathStart) {
        const std::string_view scheme = address.substr(0, colon);
        if (!EqualsIgnoringAsciiCase(scheme, "http") && !EqualsIgnoringAsciiCase(scheme, "https")) {
            return std::nullopt;
        }
    }
    return std::string(value);
}

}  // namespace quorlith::page

// Which attributes a kept element keeps, and which of their values pass. An attribute the element
// does not take (event handlers, ids, src, target, any unknown name) is dropped; a value that does
// not pass is dropped with its attribute; a value too large is clamped (PageStyle.h). Link
// addresses keep only http, https and relative forms: the box never follows a link, but an
// address it shows must not be one that runs or reads something when copied elsewhere.
//
// Example:
//   using namespace page;
//   DecideAttribute(Element::kTd, "colspan") == Attribute::kColspan;
//   DecideAttribute(Element::kP, "onclick") == Attribute::kNone;
//   LinkAddress("index.asp?a=1") == "index.asp?a=1";
//   LinkAddress("JavaScript:f()") == std::nullopt;
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "page/ElementPolicy.h"
#include "page/PageStyle.h"

namespace quorlith::page {

enum class Attribute : uint8_t {
    kNone,  // dropped
    kAlign,
    kValign,
    kBgcolor,
    kWidth,
    kHeight,
    kBorder,
    kCellspacing,
    kCellpadding,
    kColspan,
    kRowspan,
    kColor,
    kSize,
    kFace,
    kHref,
    kType,
    kClass,
    kStyle,  // reduced by ReduceStyle (PageStyle.h), not by AttributeValue
    kCount
};

// What `name` (lower case, as the parser reports it) is to element `e`.
Attribute DecideAttribute(Element e, std::string_view name);

struct AttributeBounds {
    int maxLength = 2000;  // px: widths and heights
    int maxSpan = 100;     // colspan and rowspan
    int maxBorder = 20;
    int maxCellSpacing = 50;  // cellspacing and cellpadding
};

struct PassedValue {
    std::string text;  // as written back
    int number = 0;    // pixels of a width or height (0 for a percentage), the count or size
};

// The value as it is written back, or nothing when the attribute is dropped.
std::optional<PassedValue> AttributeValue(Element e, Attribute a, std::string_view value,
                                          const AttributeBounds& bounds);

// A link's address: http, https or a form relative to the page's site (a path, a query, a
// fragment), at most 2048 bytes, with no control character anywhere (so no blank hidden inside a
// scheme's name). Anything with a colon before its first '/', '?' or '#' names a scheme, and only
// "http" and "https" pass, in any case. An address that begins with two slashes of either kind
// ("//host/x", "\\\\host\\share", "/\\host") names another host without a scheme and is dropped.
std::optional<std::string> LinkAddress(std::string_view value);

}  // namespace quorlith::page

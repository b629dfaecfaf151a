/*
 * Holds one fixed table describing each kept element: its tag name, its kind bits, the attribute
 * groups it takes, and the numbers the layout uses. Info reads that table by element value.
 * DecideElement maps a tag name to how the page treats it: kept as one of the table's elements,
 * kept as a frame, dropped, a break, or flattened. The table's row order must follow the Element
 * enumeration, because both functions turn positions into elements and back.
 */
#include "page/ElementPolicy.h"

#include <array>
#include <string>
#include <unordered_map>

namespace quorlith::page {

namespace {

// Every element but br takes class and style, through kCommon alone.
constexpr uint16_t kCommon = kStyleGroup;
constexpr uint16_t kCellAttributes =
    kWidthGroup | kHeightGroup | kBgcolorGroup | kSpanGroup | kAlignGroup | kValignGroup | kCommon;
// Headings take align and the common group only.
constexpr uint16_t kHeading = kAlignGroup | kCommon;

// Font sizes in px: 9pt is 12 px; relative sizes are taken a quarter larger than they are.
constexpr std::array<ElementInfo, kElementCount> kInfo{{
    {"p", kBlock, kAlignGroup | kCommon, 0, 12, 0},
    {"div", kBlock, kAlignGroup | kCommon, 0, 0, 0},
    {"center", kBlock, kCommon, 0, 0, 0},
    {"blockquote", kBlock, kCommon, 80, 0, 0},
    {"pre", kBlock | kPreformatted, kCommon, 0, 12, 0},
    {"h1", kBlock, kHeading, 0, 18.7, 0},
    {"h2", kBlock, kHeading, 0, 17.4, 0},
    {"h3", kBlock, kHeading, 0, 16, 0},
    {"h4", kBlock, kHeading, 0, 13.4, 0},
    {"h5", kBlock, kHeading, 0, 12, 0},
    {"h6", kBlock, kHeading, 0, 0, 0},
    {"ul", kBlock, kListTypeGroup | kCommon, 40, 0, 0},
    {"ol", kBlock, kListTypeGroup | kCommon, 40, 0, 0},
    {"li", kBlock, kCommon, 0, 0, 0},
    {"dl", kBlock, kCommon, 0, 0, 0},
    {"dt", kBlock, kCommon, 0, 0, 0},
    {"dd", kBlock, kCommon, 40, 0, 0},
    {"hr", kBlock | kVoid, kWidthGroup | kCommon, 0, 0, 0},
    {"br", kVoid, 0, 0, 0, 0},
    {"table", kBlock,
     kWidthGroup | kHeightGroup | kTableFrameGroup | kBgcolorGroup | kAlignGroup | kCommon, 0, 0,
     0},
    {"caption", kBlock, kAlignGroup | kCommon, 0, 0, 0},
    {"thead", kBlock, kCommon, 0, 0, 0},
    {"tbody", kBlock, kCommon, 0, 0, 0},
    {"tfoot", kBlock, kCommon, 0, 0, 0},
    {"tr", kBlock, kBgcolorGroup | kAlignGroup | kValignGroup | kCommon, 0, 0, 0},
    {"td", kBlock, kCellAttributes, 0, 0, 0},
    {"th", kBlock, kCellAttributes, 0, 0, 0},
    {"font", 0, kFontGroup | kCommon, 0, 0, 0},
    {"b", 0, kCommon, 0, 0, 0},
    {"strong", 0, kCommon, 0, 0, 0},
    {"i", 0, kCommon, 0, 0, 0},
    {"em", 0, kCommon, 0, 0, 0},
    {"u", 0, kCommon, 0, 0, 0},
    {"s", 0, kCommon, 0, 0, 0},
    {"strike", 0, kCommon, 0, 0, 0},
    {"sub", 0, kCommon, 0, 0, 0},
    {"sup", 0, kCommon, 0, 0, 0},
    {"big", 0, kCommon, 0, 0, 18},
    {"small", 0, kCommon, 0, 0, 0},
    {"code", 0, kCommon, 0, 0, 0},
    {"tt", 0, kCommon, 0, 0, 0},
    {"span", 0, kCommon, 0, 0, 0},
    {"a", 0, kHrefGroup | kCommon, 0, 0, 0},
    {"img", kVoid, kWidthGroup | kHeightGroup | kCommon, 0, 0, 0},
}};

}  // namespace

// Expects a real element below kElementCount; DecideElement gives kCount for every treatment
// except kKept, so those results must not reach here.
const ElementInfo& Info(Element e) {
    return kInfo[static_cast<size_t>(e)];
}

ElementDecision DecideElement(std::string_view name) {
    // Built once on the first call; function-local static initialisation runs a single time even
    // with several threads.
    static const std::unordered_map<std::string_view, ElementDecision> kNames = [] {
        std::unordered_map<std::string_view, ElementDecision> names;
        for (int i = 0; i < kElementCount; ++i)
            names[kInfo[static_cast<size_t>(i)].name] = {Treatment::kKept, static_cast<Element>(i)};
        for (const char* frame : {"html", "head", "body"})
            names[frame] = {Treatment::kFrame, Element::kCount};
        for (const char* dropped : {"script", "style", "title"})
            names[dropped] = {Treatment::kDropped, Element::kCount};
        names["wbr"] = {Treatment::kBreak, Element::kCount};
        for (const char* block :
             {"address", "applet",    "article", "aside",  "dir",      "fieldset", "figcaption",
              "figure",  "footer",    "form",    "frame",  "frameset", "header",   "iframe",
              "legend",  "listing",   "main",    "menu",   "nav",      "noframes", "object",
              "option",  "plaintext", "section", "select", "textarea", "xmp"})
            names[block] = {Treatment::kFlattenedBlock, Element::kCount};
        return names;
    }();
    const auto found = kNames.find(name);
    // Any name in no list, such as "marquee" or a made-up tag, is flattened as inline.
    return found == kNames.end() ? ElementDecision{Treatment::kFlattenedInline, Element::kCount}
                                 : found->second;
}

}  // namespace quorlith::page

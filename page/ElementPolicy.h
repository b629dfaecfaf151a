// Which elements a sanitized result page keeps, and what becomes of the rest. An element is kept
// (written with its tag), flattened (its tags go, its text stays, a block's lines too), a frame
// (html, head, body: written once by the sanitizer itself), a break opportunity (wbr), or dropped
// with all its content (script, style, title: their text is no text of the page's).
//
// Example:
//   using namespace page;
//   DecideElement("td").treatment == Treatment::kKept;
//   DecideElement("form").treatment == Treatment::kFlattenedBlock;
//   DecideElement("script").treatment == Treatment::kDropped;
//   DecideElement("blink").treatment == Treatment::kFlattenedInline;
#pragma once

#include <cstdint>
#include <string_view>

namespace quorlith::page {

// The elements a result page keeps: text, paragraphs, line breaks, headings, lists, tables,
// fonts, emphasis, links and image placeholders.
enum class Element : uint8_t {
    kP,
    kDiv,
    kCenter,
    kBlockquote,
    kPre,
    kH1,
    kH2,
    kH3,
    kH4,
    kH5,
    kH6,
    kUl,
    kOl,
    kLi,
    kDl,
    kDt,
    kDd,
    kHr,
    kBr,
    kTable,
    kCaption,
    kThead,
    kTbody,
    kTfoot,
    kTr,
    kTd,
    kTh,
    kFont,
    kB,
    kStrong,
    kI,
    kEm,
    kU,
    kS,
    kStrike,
    kSub,
    kSup,
    kBig,
    kSmall,
    kCode,
    kTt,
    kSpan,
    kA,
    kImg,
    kCount
};
constexpr int kElementCount = static_cast<int>(Element::kCount);

enum ElementFlag : uint8_t {
    kBlock = 1,  // a block of its own: a line break before and after
    kVoid = 2,   // never has content
    kPreformatted = 4,
};

// The groups of attributes an element may keep (see AttributePolicy.h).
enum AttributeGroup : uint16_t {
    kAlignGroup = 1 << 0,
    kValignGroup = 1 << 1,
    kBgcolorGroup = 1 << 2,
    kWidthGroup = 1 << 3,
    kHeightGroup = 1 << 4,
    kTableFrameGroup = 1 << 5,  // border, cellspacing, cellpadding
    kSpanGroup = 1 << 6,        // colspan, rowspan
    kFontGroup = 1 << 7,        // color, size, face
    kHrefGroup = 1 << 8,
    kListTypeGroup = 1 << 9,
    kStyleGroup = 1 << 10,  // style and class
};

struct ElementInfo {
    const char* name;
    uint8_t flags;        // ElementFlag
    uint16_t attributes;  // AttributeGroup
    int indentPx;         // room the element takes beside its content by default
    double pointPx;       // the font size the box's style sheet gives it (0: that of its parent)
    double adjustPx;      // the font size a relative size (<big>) gives at most
};

const ElementInfo& Info(Element e);
inline bool Has(Element e, uint8_t flag) {
    return (Info(e).flags & flag) != 0;
}
inline bool IsTableSection(Element e) {
    return e == Element::kThead || e == Element::kTbody || e == Element::kTfoot;
}
inline bool IsCell(Element e) {
    return e == Element::kTd || e == Element::kTh;
}
// Parts of a table that hold no text of their own: anything else directly inside one is moved.
inline bool IsTableFrame(Element e) {
    return e == Element::kTable || e == Element::kTr || IsTableSection(e);
}

enum class Treatment : uint8_t {
    kKept,
    kFrame,            // html, head, body
    kDropped,          // script, style, title: with their content
    kBreak,            // wbr: a zero-width space
    kFlattenedBlock,   // an element that stands on lines of its own: its text keeps its lines
    kFlattenedInline,  // any other element, known or not
};

struct ElementDecision {
    Treatment treatment;
    Element element;  // for kKept; kCount otherwise
};

// `name` as libxml2's parser reports it (lower case).
ElementDecision DecideElement(std::string_view name);

}  // namespace quorlith::page

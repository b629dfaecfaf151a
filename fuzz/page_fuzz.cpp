// Properties of the result page's sanitizer, checked against libxml2's own reading of the page:
// the sanitized page parses, holds only the elements and attributes a result page keeps with
// their values inside the bounds, keeps the page's text (less blanks, and apart from the breaks
// it puts in), and sanitizes to itself.
#include <libxml/HTMLparser.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "page/PageSanitizer.h"
#include "page/TagBounds.h"

using namespace quorlith;
using quorlith::fuzz::Require;

namespace {

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

Doc Parse(const std::string& html) {
    return Doc(htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                              HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                  HTML_PARSE_NONET | HTML_PARSE_NODEFDTD | XML_PARSE_HUGE));
}

std::string_view Name(const xmlNode* node) {
    return reinterpret_cast<const char*>(node->name);
}

// The text without blanks, zero-width spaces and paragraph separators.
std::string Visible(const std::string& text) {
    std::string kept;
    for (size_t i = 0; i < text.size();) {
        const std::string_view rest(text.data() + i, text.size() - i);
        if (rest.substr(0, 3) == "\xE2\x80\x8B" || rest.substr(0, 3) == "\xE2\x80\xA9") {
            i += 3;
        } else if (std::strchr(" \t\n\r\f", text[i])) {
            ++i;
        } else {
            kept += text[i++];
        }
    }
    return kept;
}

// The page as libxml2's parser reports it: its text outside scripts, style sheets and the title,
// and how deep its elements nest. (Read through the parser's callbacks, as the sanitizer reads it:
// a tree drops text that stands before any element.)
struct Reading {
    std::string text;
    int depth = 0;
    int dropped = 0;
};

// libxml2 2.9 may drop the first characters of a name longer than about 100 (it reads names in
// pieces), and after '&' in text those are the page's: an '&' before a run of more than 32 name
// characters (no character reference is that long) is read as the text it is meant to be.
std::string WithLongReferencesAsText(const std::string& html) {
    std::string out;
    for (size_t i = 0; i < html.size(); ++i) {
        size_t names = 0;
        if (html[i] == '&') {
            for (size_t at = i + 1; at < html.size(); ++at) {
                const unsigned char c = static_cast<unsigned char>(html[at]);
                if (!(c >= 0x80 || std::isalnum(c) || std::strchr(".-_:", c))) break;
                names += (c & 0xC0) != 0x80;
            }
        }
        out += names > 32 ? "&amp;" : std::string(1, html[i]);
    }
    return out;
}

Reading Read(const std::string& page) {
    std::string html = WithLongReferencesAsText(page);
    // What the parser is given: tags within their bounds (TagBounds.h has its own tests).
    if (std::optional<std::string> bounded = page::BoundTags(html, PageBounds().maxAttributes))
        html = std::move(*bounded);
    Reading reading;
    htmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElement = [](void* ctx, const xmlChar* name, const xmlChar**) {
        auto* parser = static_cast<htmlParserCtxtPtr>(ctx);
        auto* r = static_cast<Reading*>(parser->_private);
        r->depth = std::max(r->depth, parser->nameNr);
        const std::string_view n = reinterpret_cast<const char*>(name);
        if (r->dropped > 0 || n == "script" || n == "style" || n == "title") ++r->dropped;
    };
    sax.endElement = [](void* ctx, const xmlChar*) {
        auto* r = static_cast<Reading*>(static_cast<htmlParserCtxtPtr>(ctx)->_private);
        if (r->dropped > 0) --r->dropped;
    };
    sax.characters = [](void* ctx, const xmlChar* text, int length) {
        auto* r = static_cast<Reading*>(static_cast<htmlParserCtxtPtr>(ctx)->_private);
        if (r->dropped == 0)
            r->text.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
    };
    sax.ignorableWhitespace = sax.characters;
    sax.cdataBlock = [](void*, const xmlChar*, int) {};
    htmlParserCtxtPtr parser = htmlNewParserCtxt();
    *parser->sax = sax;
    htmlCtxtReset(parser);
    parser->_private = &reading;
    if (htmlDocPtr doc =
            htmlCtxtReadMemory(parser, html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                               HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                   HTML_PARSE_NONET | HTML_PARSE_NODEFDTD | XML_PARSE_HUGE))
        xmlFreeDoc(doc);
    htmlFreeParserCtxt(parser);
    reading.text = Visible(reading.text);
    return reading;
}

// The text of a sanitized page, from its tree.
std::string TextOf(const xmlDoc* doc) {
    std::string text;
    std::vector<const xmlNode*> todo;
    for (const xmlNode* node = doc->last; node; node = node->prev) todo.push_back(node);
    while (!todo.empty()) {
        const xmlNode* node = todo.back();
        todo.pop_back();
        if (node->type == XML_TEXT_NODE && node->content) {
            text += reinterpret_cast<const char*>(node->content);
        } else if (node->type == XML_ELEMENT_NODE) {
            for (const xmlNode* kid = node->last; kid; kid = kid->prev) todo.push_back(kid);
        }
    }
    return Visible(text);
}

bool IsSubsequence(const std::string& part, const std::string& whole) {
    size_t at = 0;
    for (char c : whole)
        if (at < part.size() && part[at] == c) ++at;
    return at == part.size();
}

// The bytes as valid UTF-8, each invalid sequence replaced by U+FFFD (as the box's conversion
// through QString does).
std::string ValidUtf8(std::string_view bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        const int more = lead < 0x80   ? 0
                         : lead < 0xC2 ? -1
                         : lead < 0xE0 ? 1
                         : lead < 0xF0 ? 2
                         : lead < 0xF5 ? 3
                                       : -1;
        uint32_t c = more > 0 ? lead & (0x3F >> more) : lead;
        bool valid = more >= 0 && i + static_cast<size_t>(more) < bytes.size();
        for (int k = 1; valid && k <= more; ++k) {
            const unsigned char next =
                static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (valid && more == 2) valid = c >= 0x800 && (c < 0xD800 || c > 0xDFFF);
        if (valid && more == 3) valid = c >= 0x10000 && c <= 0x10FFFF;
        if (!valid) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        out.append(bytes.substr(i, static_cast<size_t>(more) + 1));
        i += static_cast<size_t>(more) + 1;
    }
    return out;
}

// --- what the sanitized page may hold -----------------------------------------------------------

bool IsNumber(std::string_view v, long low, long high) {
    if (v.empty() || v.size() > 9 ||
        !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const long n = std::stol(std::string(v));
    return n >= low && n <= high;
}

bool IsLength(std::string_view v, long maxPx, bool percent) {
    if (percent && !v.empty() && v.back() == '%')
        return IsNumber(v.substr(0, v.size() - 1), 0, 100);
    return IsNumber(v, 0, maxPx);
}

// A length in a style: a decimal number of pixels or points, at most `maxPx` pixels.
bool IsStyleLength(std::string_view v, double maxPx) {
    double scale = 1;
    std::string unit(v.substr(v.size() > 2 ? v.size() - 2 : v.size()));
    for (char& c : unit) c = static_cast<char>(c | 0x20);
    if (unit == "px") {
        v.remove_suffix(2);
    } else if (unit == "pt") {
        v.remove_suffix(2);
        scale = 4.0 / 3;
    }
    if (!v.empty() && v.front() == '-') v.remove_prefix(1);
    if (v.empty() ||
        !std::all_of(v.begin(), v.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
        return false;
    return std::stod(std::string(v)) * scale <= maxPx + 0.001;
}

void CheckStyle(std::string_view style, const PageBounds& b) {
    int declarations = 0;
    while (!style.empty()) {
        const size_t end = style.find("; ");
        const std::string_view d = style.substr(0, end);
        style = end == std::string_view::npos ? std::string_view() : style.substr(end + 2);
        ++declarations;
        const size_t colon = d.find(": ");
        Require(colon != std::string_view::npos);
        const std::string_view name = d.substr(0, colon), value = d.substr(colon + 2);
        static const std::vector<std::string_view> kSpacing{
            "margin-top",    "margin-right",   "margin-bottom", "margin-left", "padding-top",
            "padding-right", "padding-bottom", "padding-left",  "text-indent"};
        if (std::find(kSpacing.begin(), kSpacing.end(), name) != kSpacing.end()) {
            Require(IsStyleLength(value, b.maxSpacing));
        } else if (name == "line-height") {
            Require(value == "normal" || IsStyleLength(value, b.maxSpacing) ||
                    (!value.empty() && value.back() == '%' &&
                     std::stod(std::string(value.substr(0, value.size() - 1))) <= 500));
        } else if (name == "font-size") {
            Require(IsStyleLength(value, b.maxFontPx) ||
                    value.find("small") != std::string_view::npos ||
                    value.find("large") != std::string_view::npos || value == "medium");
        } else if (name == "width" || name == "height") {
            Require(IsStyleLength(value, b.maxLength) ||
                    (name == "width" && !value.empty() && value.back() == '%' &&
                     std::stod(std::string(value.substr(0, value.size() - 1))) <= 100));
        } else if (name == "border-width") {
            Require(IsStyleLength(value, 20));
        } else {
            static const std::vector<std::string_view> kOthers{
                "color",          "background-color", "border-color",    "font-family",
                "font-weight",    "font-style",       "text-decoration", "text-align",
                "vertical-align", "border-style",     "border-collapse", "list-style-type"};
            Require(std::find(kOthers.begin(), kOthers.end(), name) != kOthers.end());
            Require(value.size() <= 4 * 53 + 6);
            Require(value.find_first_of("{};<>\\") == std::string_view::npos);
        }
    }
    Require(declarations <= 16);
}

// The attributes each element may keep besides style and class.
const std::map<std::string_view, std::vector<std::string_view>>& Allowed() {
    static const std::map<std::string_view, std::vector<std::string_view>> allowed{
        {"html", {}},
        {"body", {"bgcolor"}},
        {"p", {"align"}},
        {"div", {"align"}},
        {"center", {}},
        {"blockquote", {}},
        {"pre", {}},
        {"h1", {"align"}},
        {"h2", {"align"}},
        {"h3", {"align"}},
        {"h4", {"align"}},
        {"h5", {"align"}},
        {"h6", {"align"}},
        {"ul", {"type"}},
        {"ol", {"type"}},
        {"li", {}},
        {"dl", {}},
        {"dt", {}},
        {"dd", {}},
        {"hr", {"width"}},
        {"br", {}},
        {"caption", {"align"}},
        {"thead", {}},
        {"tbody", {}},
        {"tfoot", {}},
        {"tr", {"bgcolor", "align", "valign"}},
        {"font", {"color", "size", "face"}},
        {"b", {}},
        {"strong", {}},
        {"i", {}},
        {"em", {}},
        {"u", {}},
        {"s", {}},
        {"strike", {}},
        {"sub", {}},
        {"sup", {}},
        {"big", {}},
        {"small", {}},
        {"code", {}},
        {"tt", {}},
        {"span", {}},
        {"a", {"href"}},
        {"img", {"width", "height"}},
        {"table", {"width", "height", "border", "cellspacing", "cellpadding", "bgcolor", "align"}},
        {"td", {"width", "height", "bgcolor", "colspan", "rowspan", "align", "valign"}},
        {"th", {"width", "height", "bgcolor", "colspan", "rowspan", "align", "valign"}},
    };
    return allowed;
}

void CheckAttribute(std::string_view element, std::string_view name, std::string_view value,
                    const PageBounds& b) {
    if (name == "style") {
        Require(element != "html" && element != "body" && element != "br");
        CheckStyle(value, b);
        return;
    }
    if (name == "class") {
        Require(value.size() <= 4 * 33);
        return;
    }
    const auto& names = Allowed().at(element);
    Require(std::find(names.begin(), names.end(), name) != names.end());
    if (name == "width") {
        Require(IsLength(value, b.maxLength, true));
    } else if (name == "height") {
        Require(IsLength(value, b.maxLength, false));
    } else if (name == "border") {
        Require(IsNumber(value, 0, 20));
    } else if (name == "cellspacing" || name == "cellpadding") {
        Require(IsNumber(value, 0, 50));
    } else if (name == "colspan" || name == "rowspan") {
        Require(IsNumber(value, 2, b.maxSpan));
    } else if (name == "size") {
        Require(IsNumber(value, 1, 7));
    } else if (name == "href") {
        Require(value.size() <= 2048);
    } else if (name == "face") {
        Require(value.size() <= 4 * 52);
    }
}

// Longest stretch of one text without a blank, a zero-width space or a paragraph separator,
// counting only characters below U+3000 (ideographs break by themselves).
size_t LongestRun(std::string_view text) {
    size_t longest = 0, run = 0;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        const std::string_view ch = text.substr(i, length);
        i += length;
        const bool breaks = std::strchr(" \t\n\r\f\v", c) != nullptr || length == 4 ||
                            ch == "\xE2\x80\x8B" || ch == "\xE2\x80\xA8" || ch == "\xE2\x80\xA9" ||
                            (length == 3 && c >= 0xE3);
        run = breaks ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

void CheckTree(const xmlNode* node, int depth, int tables, const PageBounds& b) {
    for (; node; node = node->next) {
        if (node->type == XML_TEXT_NODE) {
            Require(LongestRun(reinterpret_cast<const char*>(node->content)) <=
                    static_cast<size_t>(2 * b.runLength));
            continue;
        }
        Require(node->type == XML_ELEMENT_NODE);  // no comments, no processing instructions
        const std::string_view name = Name(node);
        Require(Allowed().count(name) == 1);
        const bool frame = name == "html" || name == "body";
        const bool isVoid = name == "br" || name == "hr" || name == "img";
        if (!frame) Require(depth + 1 <= b.maxDepth + (isVoid ? 1 : 0));
        const int inTables = tables + (name == "table" ? 1 : 0);
        Require(inTables <= b.maxTableDepth);
        for (const xmlAttr* a = node->properties; a; a = a->next) {
            const xmlChar* value = xmlGetProp(node, a->name);
            CheckAttribute(name, reinterpret_cast<const char*>(a->name),
                           value ? reinterpret_cast<const char*>(value) : "", b);
            xmlFree(const_cast<xmlChar*>(value));
        }
        CheckTree(node->children, frame ? depth : depth + 1, inTables, b);
    }
}

}  // namespace

// The line that ends a page cut short: "（页面过长，其余部分未显示）".
const std::string kNotice =
    "\xEF\xBC\x88\xE9\xA1\xB5\xE9\x9D\xA2\xE8\xBF\x87\xE9\x95\xBF\xEF\xBC\x8C\xE5\x85"
    "\xB6\xE4\xBD\x99\xE9\x83\xA8\xE5\x88\x86\xE6\x9C\xAA\xE6\x98\xBE\xE7\xA4\xBA\xEF\xBC\x89";
const std::string kCutEnd = "<p>" + kNotice + "</p></body></html>";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput in(data, size);
    const std::string_view bytes = in.Rest();
    // The box takes the page up to its first zero byte, as valid UTF-8.
    const std::string original = ValidUtf8(bytes.substr(0, bytes.find('\0')));

    const PageBounds bounds;
    const std::string out = SanitizePageUtf8(original, bounds);
    Require(out.empty() == original.empty());
    if (out.empty()) return 0;

    const Doc after = Parse(out);
    Require(after != nullptr);
    CheckTree(xmlDocGetRootElement(after.get()), 0, 0, bounds);
    const bool cut = out.size() >= kCutEnd.size() &&
                     out.compare(out.size() - kCutEnd.size(), kCutEnd.size(), kCutEnd) == 0;
    std::string text = TextOf(after.get());
    if (cut) text.resize(text.size() - kNotice.size());
    // A page nesting deeper than the sanitizer lets libxml2's parser go is read on by a fresh
    // parser, which cannot tell where the first would have ended a title: from there on titles
    // show, text that libxml2 counts as a title's, but none goes missing. A page cut short shows
    // its beginning.
    const Reading before = Read(original);
    if (before.depth > std::max(64, 2 * bounds.maxDepth)) {
        if (!cut) Require(IsSubsequence(before.text, text));
    } else if (cut) {
        Require(before.text.compare(0, text.size(), text) == 0);
    } else {
        Require(text == before.text);
    }
    if (!cut) Require(SanitizePageUtf8(out, bounds) == out);
    return 0;
}

#include "page/PageSanitizer.h"

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "page/AttributePolicy.h"
#include "page/CombiningMarks.h"
#include "page/ElementPolicy.h"
#include "page/HtmlEscape.h"
#include "page/PageCost.h"
#include "page/PageStyle.h"
#include "page/TagBounds.h"
#include "text/AsciiText.h"

namespace quorlith {

namespace {

using page::AppendHtmlEscaped;
using page::Element;
using El = page::Element;
using page::Has;
using page::HtmlEntity;
using page::Info;
using page::IsCell;
using page::kBlock;
using page::kPreformatted;
using page::kVoid;
using page::Treatment;
constexpr int kElements = page::kElementCount;
bool IsSection(El e) {
    return page::IsTableSection(e);
}

// Whether libxml2's parser, meeting `child`'s start tag inside `parent`, closes `parent` first.
// A sanitized page never puts an element where the parser would move it, so that parsing it again
// gives the same tree. Learnt from the parser itself, one pair at a time.
bool ClosesParent(El child, El parent) {
    static std::array<std::atomic<int8_t>, size_t{kElements} * kElements> known{};
    std::atomic<int8_t>& slot =
        known[static_cast<size_t>(parent) * kElements + static_cast<size_t>(child)];
    if (const int8_t value = slot.load(std::memory_order_relaxed); value != 0) return value > 0;
    const std::string p = Info(parent).name, c = Info(child).name;
    const std::string probe = "<html><body><" + p + "><" + c + ">x" +
                              (Has(child, kVoid) ? "" : "</" + c + ">") + "</" + p +
                              "></body></html>";
    bool closes = true;
    if (htmlDocPtr doc = htmlReadMemory(
            probe.data(), static_cast<int>(probe.size()), nullptr, "UTF-8",
            HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_NODEFDTD)) {
        // The first element named like the parent: whether the child stayed inside it.
        std::vector<xmlNode*> todo{xmlDocGetRootElement(doc)};
        while (!todo.empty()) {
            xmlNode* node = todo.back();
            todo.pop_back();
            if (!node) continue;
            if (node->type == XML_ELEMENT_NODE && p == reinterpret_cast<const char*>(node->name)) {
                for (xmlNode* kid = node->children; kid; kid = kid->next)
                    if (kid->type == XML_ELEMENT_NODE &&
                        c == reinterpret_cast<const char*>(kid->name))
                        closes = false;
                break;
            }
            for (xmlNode* kid = node->last; kid; kid = kid->prev) todo.push_back(kid);
        }
        xmlFreeDoc(doc);
    }
    slot.store(closes ? 1 : -1, std::memory_order_relaxed);
    return closes;
}

// --- characters -------------------------------------------------------------------------------

constexpr char32_t kZeroWidthSpace = 0x200B;
}  // namespace

const std::string_view kCutNotice =
    "\xEF\xBC\x88\xE9\xA1\xB5\xE9\x9D\xA2\xE8\xBF\x87\xE9\x95\xBF\xEF\xBC\x8C\xE5\x85\xB6"
    "\xE4\xBD\x99\xE9\x83\xA8\xE5\x88\x86\xE6\x9C\xAA\xE6\x98\xBE\xE7\xA4\xBA\xEF\xBC\x89";

namespace {
constexpr char32_t kParagraphSeparator = 0x2029;
constexpr char32_t kNoBreakSpace = 0x00A0;

// Characters after which a line may break (besides a zero-width space): blanks and ideographs.
bool IsRunBreak(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' ||
           c == kZeroWidthSpace || c == 0x2028 || c == kParagraphSeparator || c == 0x3000 ||
           (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

// Marks that belong to the character before them; a break is not put in front of one.
bool IsMark(char32_t c) {
    return page::IsCombiningMark(c) || c == 0x200D;
}

bool IsBlank(char32_t c) {
    return c < 0x80 && IsAsciiBlank(static_cast<char>(c));
}

// Decodes one character of valid UTF-8 (which is what libxml2 hands over) and steps past it.
char32_t NextChar(const unsigned char*& at, const unsigned char* end) {
    const unsigned char lead = *at++;
    int more = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    char32_t c = more == 0 ? char32_t{lead} : static_cast<char32_t>(lead & (0x3F >> more));
    for (; more > 0 && at < end && (*at & 0xC0) == 0x80; --more) c = (c << 6) | (*at++ & 0x3F);
    return more == 0 ? c : 0xFFFD;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// --- the writer -------------------------------------------------------------------------------

// Heights are counted in 1/64 px.
constexpr int64_t kUnits = 64;
// How deep libxml2's parser may nest (or twice the depth bound, when that is more) before the rest
// of the page goes to a fresh parser: the parser looks through all open elements for every end
// tag it cannot match at once.
constexpr int kParserDepth = 64;

// A line break counts as this many characters towards the length of a block: a block is laid out
// in one go, and each line costs time and memory of its own.
constexpr int kLineLength = 128;
// So do a change of format and a picture. QTextDocument lays a block out in time that grows with
// the square of the fragments in it (20,000 of `<b>x</b>y` in one block take 1.5 ms each, 200
// times what they take spread over blocks of 128), which the page's budget cannot express: it
// depends on how the fragments are spread, not on how many there are.
constexpr int kFragmentLength = 128;

struct Context {
    El element;
    bool ended = false;  // a cell whose end tag waits for the next cell or the end of its row
    int frame = 0;       // the parser's element it was written for
    int table = -1;      // the innermost open table around its content
    int tableLevel = 0;  // tables around its content
    // What its text looks like, taken from above: the font size set in absolute terms, the one
    // a relative size (<font size>, <big>) gives, a line height set on it or around it, and the
    // room it and the elements around it take beside their content.
    double pointPx = 12;
    double adjustPx = 0;
    double lineSpecPx = 0;
    int insetPx = 0;
    bool preformatted = false;
    int64_t lineUnits = 0;  // the height of one line
    int64_t charUnits = 0;  // the height one character may add
};

struct TableState {
    int64_t weight;  // what its content costs against what the same costs outside tables
    int rows = 0;
    int columns = 0;
    int cursor = 0;  // the next free column in the current row
    int border = 0;
    int spacing = 2;
    int padding = 1;
    std::vector<int> coveredUntil;  // per column: the first row a rowspan above leaves free
};

enum class Frame : uint8_t { kWritten, kVoid, kUnwrapped, kUnwrappedBlock, kDropped, kTransparent };

class Sanitizer {
public:
    explicit Sanitizer(const PageBounds& bounds);
    std::string Run(std::string_view html);

    // libxml2's SAX callbacks; `ctx` is the parser context.
    static void StartElement(void* ctx, const xmlChar* name, const xmlChar** attributes);
    static void EndElement(void* ctx, const xmlChar* name);
    static void Characters(void* ctx, const xmlChar* text, int length);
    static void IgnoreBlock(void*, const xmlChar*, int) {}

private:
    struct Opening;

    const Context& Current() const { return written_.empty() ? body_ : written_.back(); }
    void FinishContext(Context& context) const;

    void Start(const char* name, const xmlChar** attributes);
    void End();
    void Text(const unsigned char* text, int length);

    void EnsureBody(const xmlChar** attributes);
    void Unwrap(bool block);
    bool MayStand(El element, const Context& parent) const;
    void Open(El element, const xmlChar** attributes);
    bool PlaceCell(El element, const xmlChar** attributes, Opening& opening);
    Opening Prepare(El element, const xmlChar** attributes, const Context& parent);
    void Write(El element, const Opening& opening, bool pushed);
    void CloseTop();
    void FlushAfterCell();
    void CloseUntil(int frame);
    void Breakout();
    void BlockBoundary();
    void RequestBreak() {
        if (lineHasContent_) pendingBreak_ = true;
    }
    void FlushBreak();

    bool Fits(int64_t height, int64_t cost) const {
        return height_ + height <= layoutUnits_ && cost_ + cost <= bounds_.budget;
    }
    // The open table at `index` (a context's table, never -1 here).
    TableState& TableAt(int index) { return tables_[static_cast<size_t>(index)]; }
    const TableState& TableAt(int index) const { return tables_[static_cast<size_t>(index)]; }
    int64_t WeightIn(const Context& c) const { return c.table >= 0 ? TableAt(c.table).weight : 1; }
    bool Spend(char32_t c);
    void Cut();
    void WriteChar(char32_t c);
    bool WriteOne(char32_t c);

    PageBounds bounds_;
    page::ValueBounds valueBounds_;
    int64_t layoutUnits_;
    int64_t pageUnits_;

    std::string out_;
    std::vector<Frame> frames_;
    std::vector<Context> written_;
    std::vector<TableState> tables_;
    Context body_;
    std::string afterCell_;  // blanks that followed a cell still open, see CloseTop
    int dropDepth_ = 0;
    bool bodyOpen_ = false;
    bool plain_ = false;  // the budget is spent: the rest is written as plain text
    bool cut_ = false;    // the page height is reached: the rest is left out
    bool pendingBreak_ = false;
    bool lineHasContent_ = false;
    int run_ = 0;       // characters since the last break opportunity
    int marks_ = 0;     // combining marks on the last character that carries them
    int blockLen_ = 0;  // characters since the last block boundary
    int64_t height_ = 0;
    int64_t cost_ = 0;   // what the page laid out so far costs (PageCost.h)
    int64_t shown_ = 0;  // what the characters written cost, and tags met past the budget
    std::vector<int64_t> listItems_{0};  // items so far in each open list (first: outside any)
    bool formatChanged_ = false;         // a tag since the last character

    // The parser in use, the bytes it reads before its part of the page, and where in that part
    // it was stopped.
    htmlParserCtxtPtr parser_ = nullptr;
    size_t lead_ = 0;
    bool restarted_ = false;
    bool halted_ = false;
    size_t resumeAt_ = 0;
};

Sanitizer::Sanitizer(const PageBounds& bounds)
    : bounds_(bounds),
      valueBounds_{bounds.maxLength, bounds.maxSpacing, bounds.maxFontPx, 20},
      layoutUnits_(bounds.layoutHeight * kUnits),
      pageUnits_(bounds.pageHeight * kUnits) {
    body_.element = El::kDiv;
    FinishContext(body_);
}

// The line height and the height one character may add, from the font and the room beside.
void Sanitizer::FinishContext(Context& c) const {
    const double fontPx = std::max(c.pointPx, c.adjustPx);
    c.lineUnits = static_cast<int64_t>(std::ceil(std::max(fontPx * 1.5, c.lineSpecPx) * kUnits));
    // In a table the column may be as narrow as one character; elsewhere the line is as wide as
    // the box less the room the elements around take, and no character is wider than its font.
    const int width = bounds_.boxWidth - 16 - c.insetPx;
    if (c.table >= 0 || width <= fontPx) {
        c.charUnits = c.lineUnits;
    } else {
        c.charUnits =
            static_cast<int64_t>(std::ceil(static_cast<double>(c.lineUnits) * fontPx / width));
    }
}

// Characters that end a line wherever they stand, and line ends in preformatted text.
bool IsLineChar(char32_t c, const Context& here) {
    return c == 0x2028 || c == kParagraphSeparator || c == '\v' || c == '\f' || c == 0x85 ||
           (here.preformatted && (c == '\n' || c == '\r'));
}

// --- parsing ----------------------------------------------------------------------------------

// The page for one parser: what it reads first (a blank when the part is not the page's beginning,
// so that a byte order mark there is read as the character it is), then the part.
struct Reader {
    std::string_view lead;
    std::string_view rest;
    static int Read(void* context, char* buffer, int length) {
        Reader* self = static_cast<Reader*>(context);
        int done = 0;
        for (std::string_view* from : {&self->lead, &self->rest}) {
            const size_t n = std::min(from->size(), static_cast<size_t>(length - done));
            std::copy_n(from->data(), n, buffer + done);
            from->remove_prefix(n);
            done += static_cast<int>(n);
        }
        return done;
    }
};

Sanitizer* From(void* ctx) {
    return static_cast<Sanitizer*>(static_cast<htmlParserCtxtPtr>(ctx)->_private);
}

void Sanitizer::StartElement(void* ctx, const xmlChar* name, const xmlChar** attributes) {
    Sanitizer* self = From(ctx);
    if (self->halted_) return;
    const char* tag = reinterpret_cast<const char*>(name);
    self->Start(tag, attributes);
    // Stop this parser when it nests deep, and go on with a fresh one right after this tag.
    const htmlParserCtxtPtr parser = self->parser_;
    const page::ElementDecision decision = page::DecideElement(tag);
    const bool voidOrRaw =
        (decision.treatment == Treatment::kKept && Has(decision.element, kVoid)) ||
        decision.treatment == Treatment::kDropped || decision.treatment == Treatment::kBreak;
    if (parser->nameNr > std::max(kParserDepth, 2 * self->bounds_.maxDepth) && !voidOrRaw &&
        parser->input) {
        const xmlParserInputPtr in = parser->input;
        // Where the parser stands in the part (less the blank read before it).
        size_t at = static_cast<size_t>(in->consumed) + static_cast<size_t>(in->cur - in->base) -
                    self->lead_;
        if (in->cur[0] == '>') {
            at += 1;
        } else if (in->cur[0] == '/' && in->cur[1] == '>') {
            at += 2;
        }
        // Only a title holds elements among those dropped with their content, and a fresh parser
        // cannot tell where the first would have ended one: an end tag of an element opened
        // before it ends a title too. From here on titles are shown, rather than the page after
        // one lost.
        self->dropDepth_ = 0;
        self->restarted_ = true;
        self->resumeAt_ = at;
        self->halted_ = true;
        xmlStopParser(parser);
    }
}

void Sanitizer::EndElement(void* ctx, const xmlChar* /*name*/) {
    Sanitizer* self = From(ctx);
    if (!self->halted_) self->End();
}

void Sanitizer::Characters(void* ctx, const xmlChar* text, int length) {
    Sanitizer* self = From(ctx);
    if (!self->halted_) self->Text(text, length);
}

// libxml2 2.9 reads a name of more than about 100 characters in pieces and may drop those before
// the last piece; after '&' in text that loses the page's text. No character reference has a
// name that long, so the parser would give such an '&' and its name back as text anyway: the
// '&' is written as "&amp;" first. (Every non-ASCII character is taken as a name character, which
// only escapes more.) Returns the page so escaped, or nothing when there is nothing to escape.
std::string EscapeLongReferences(std::string_view html) {
    constexpr size_t kLongestName = 32;
    std::string out;
    size_t copied = 0;
    for (size_t amp = html.find('&'); amp != std::string_view::npos;
         amp = html.find('&', amp + 1)) {
        size_t names = 0;
        for (size_t at = amp + 1; at < html.size() && names <= kLongestName; ++at) {
            const unsigned char c = static_cast<unsigned char>(html[at]);
            const bool name = c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' ||
                              c == ':';
            if (!name) break;
            if ((c & 0xC0) != 0x80) ++names;  // count characters, not bytes
        }
        if (names <= kLongestName) continue;
        out.append(html.substr(copied, amp - copied)).append("&amp;");
        copied = amp + 1;
    }
    if (copied == 0) return out;
    return out.append(html.substr(copied));
}

std::string Sanitizer::Run(std::string_view original) {
    if (original.empty()) return {};
    const std::string escaped = EscapeLongReferences(original);
    std::string_view html = escaped.empty() ? original : escaped;
    // libxml2 is quadratic in the attributes of one tag; the pass before it is linear. (An HTML5
    // parser, Debian's gumbo 0.10, was measured as the other way: it is as quadratic there, 66 s
    // for one tag of 1 MiB of attributes, and 6 times slower with 9 times the memory on a
    // 16 MiB page of score sheets: 2.7 s and 290 MiB against 0.43 s and 33 MiB.)
    const std::optional<std::string> bounded = page::BoundTags(html, bounds_.maxAttributes);
    if (bounded) html = *bounded;
    // What is written is bounded by the budgets, whatever the page's size.
    out_.reserve(std::min<size_t>(html.size() + html.size() / 16 + 64, size_t{1} << 20));
    out_ += "<html>";

    xmlSAXHandler sax{};
    sax.startElement = StartElement;
    sax.endElement = EndElement;
    sax.characters = Characters;
    sax.ignorableWhitespace = Characters;
    sax.cdataBlock = IgnoreBlock;  // the content of scripts and style sheets
    sax.initialized = XML_SAX2_MAGIC;
    const std::unique_ptr<htmlParserCtxt, void (*)(htmlParserCtxtPtr)> parser(htmlNewParserCtxt(),
                                                                              htmlFreeParserCtxt);
    if (!parser) return {};
    parser_ = parser.get();
    // The page is valid UTF-8 here, whatever its <meta> says.
    constexpr int kOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                             HTML_PARSE_NONET | HTML_PARSE_NODEFDTD | HTML_PARSE_IGNORE_ENC |
                             XML_PARSE_HUGE;
    size_t at = 0;
    while (at < html.size() && !cut_) {
        *parser_->sax = sax;
        parser_->_private = this;
        const std::string_view part = html.substr(at);
        // Read through a callback: a fresh parser reads only what it gets to, and the page is
        // not copied whole for each one.
        const std::string_view lead = at == 0 ? "" : " ";
        lead_ = lead.size();
        Reader reader{lead, part};
        halted_ = false;
        if (htmlDocPtr doc =
                htmlCtxtReadIO(parser_, Reader::Read, nullptr, &reader, nullptr, "UTF-8", kOptions))
            xmlFreeDoc(doc);
        if (!halted_ || resumeAt_ == 0) break;
        at += resumeAt_;
    }
    parser_ = nullptr;

    EnsureBody(nullptr);
    while (!written_.empty()) CloseTop();
    out_ += "</body></html>";
    return std::move(out_);
}

// --- elements ---------------------------------------------------------------------------------

void Sanitizer::EnsureBody(const xmlChar** attributes) {
    if (bodyOpen_) return;
    bodyOpen_ = true;
    out_ += "<body";
    for (const xmlChar** a = attributes; a && a[0]; a += 2) {
        if (!a[1] || std::string_view(reinterpret_cast<const char*>(a[0])) != "bgcolor") continue;
        if (auto color = page::ColorValue(reinterpret_cast<const char*>(a[1]), false)) {
            out_ += " bgcolor=\"";
            AppendHtmlEscaped(out_, *color, /*inAttribute=*/true);
            out_ += '"';
            break;
        }
    }
    out_ += '>';
}

void Sanitizer::Start(const char* name, const xmlChar** attributes) {
    if (cut_) return;
    // Every tag takes the parser's time and the sanitizer's, whatever becomes of it (one nested
    // too deep is unwrapped, one past the budget shows nothing): each counts as a character
    // towards the cap, so that a page of nothing but tags ends too (10 MiB of <div> took 1.3 s
    // to read, most of it in the fresh parsers that deep nesting calls for).
    if ((shown_ += page::kTagCost) > bounds_.textBudget) {
        Cut();
        return;
    }
    if (dropDepth_ > 0) {
        ++dropDepth_;
        frames_.push_back(Frame::kDropped);
        return;
    }
    const page::ElementDecision decision = page::DecideElement(name);
    switch (decision.treatment) {
        case Treatment::kFrame:
            if (std::string_view(name) == "body") EnsureBody(attributes);
            frames_.push_back(Frame::kTransparent);
            return;
        case Treatment::kDropped:
            if (restarted_ && std::string_view(name) == "title") {
                EnsureBody(nullptr);
                Unwrap(false);
                return;
            }
            ++dropDepth_;
            frames_.push_back(Frame::kDropped);
            return;
        case Treatment::kBreak:
            EnsureBody(nullptr);
            WriteChar(kZeroWidthSpace);
            frames_.push_back(Frame::kUnwrapped);
            return;
        case Treatment::kFlattenedBlock:
        case Treatment::kFlattenedInline:
            EnsureBody(nullptr);
            Unwrap(decision.treatment == Treatment::kFlattenedBlock);
            return;
        case Treatment::kKept:
            EnsureBody(nullptr);
            Open(decision.element, attributes);
            return;
    }
}

void Sanitizer::Unwrap(bool block) {
    frames_.push_back(block ? Frame::kUnwrappedBlock : Frame::kUnwrapped);
    if (block) RequestBreak();
}

void Sanitizer::End() {
    if (cut_ || frames_.empty()) return;
    const Frame frame = frames_.back();
    frames_.pop_back();
    const int index = static_cast<int>(frames_.size());
    switch (frame) {
        case Frame::kDropped:
            --dropDepth_;
            return;
        case Frame::kUnwrappedBlock:
            RequestBreak();
            return;
        case Frame::kWritten:
            // A cell stays open for what the row holds after it, up to the next cell.
            if (!written_.empty() && written_.back().frame == index &&
                IsCell(written_.back().element) && !written_.back().ended) {
                // From now on it closes with its row: the parser's next element takes its place.
                Context& cell = written_.back();
                cell.ended = true;
                cell.frame = written_[written_.size() - 2].frame;
                return;
            }
            CloseUntil(index);
            return;
        case Frame::kVoid:
        case Frame::kUnwrapped:
        case Frame::kTransparent:
            return;
    }
}

struct Sanitizer::Opening {
    std::string attributes;  // written after the name, each with a leading blank
    Context context;
    int64_t height = 0;  // units
    int64_t cost = 0;    // PageCost.h
    // Filled in for tables and cells.
    int border = 0, spacing = 2, padding = 1;
    int span = 1, rowSpan = 1;
    int attributeCount = 0;  // attributes and style declarations written
};

// The element's attributes as they are written, its context, and what it costs.
Sanitizer::Opening Sanitizer::Prepare(El e, const xmlChar** attributes, const Context& parent) {
    Opening o;
    const page::ElementInfo& info = Info(e);
    Context& c = o.context;
    c = parent;
    c.element = e;
    c.ended = false;
    c.frame = static_cast<int>(frames_.size());
    if (info.pointPx > 0) c.pointPx = info.pointPx;
    if (info.adjustPx > 0) c.adjustPx = std::max(c.adjustPx, info.adjustPx);
    c.insetPx += info.indentPx;
    if (Has(e, kPreformatted)) c.preformatted = true;

    int heightAttr = 0, widthAttr = 0;
    // libxml2 drops a repeated attribute; one kind repeated under two names counts once too.
    std::bitset<static_cast<size_t>(page::Attribute::kCount)> seen;
    std::string_view style;
    bool hasStyle = false;
    const page::AttributeBounds attributeBounds{bounds_.maxLength, bounds_.maxSpan, 20, 50};
    for (const xmlChar** a = attributes; a && a[0]; a += 2) {
        if (!a[1]) continue;
        const std::string_view name(reinterpret_cast<const char*>(a[0]));
        const std::string_view value(reinterpret_cast<const char*>(a[1]));
        const page::Attribute kind = page::DecideAttribute(e, name);
        if (kind == page::Attribute::kNone || seen[static_cast<size_t>(kind)]) continue;
        if (kind == page::Attribute::kStyle) {
            seen.set(static_cast<size_t>(kind));
            hasStyle = true;
            style = value;
            o.attributes += " style=\"\x01\"";  // filled in below, in the page's order
            continue;
        }
        const std::optional<page::PassedValue> kept =
            page::AttributeValue(e, kind, value, attributeBounds);
        if (!kept) continue;
        seen.set(static_cast<size_t>(kind));
        switch (kind) {
            case page::Attribute::kWidth:
                widthAttr = kept->number;
                break;
            case page::Attribute::kHeight:
                heightAttr = kept->number;
                break;
            case page::Attribute::kBorder:
                o.border = kept->number;
                break;
            case page::Attribute::kCellspacing:
                o.spacing = kept->number;
                break;
            case page::Attribute::kCellpadding:
                o.padding = kept->number;
                break;
            case page::Attribute::kColspan:
                o.span = kept->number;
                continue;  // written by PlaceCell, which knows where the cell goes
            case page::Attribute::kRowspan:
                o.rowSpan = kept->number;
                continue;
            case page::Attribute::kSize: {
                static constexpr std::array<double, 8> kScale{0, 0.7, 0.8, 1, 1.2, 1.5, 2, 2.4};
                c.adjustPx =
                    std::max(c.adjustPx, 12 * 1.25 * kScale[static_cast<size_t>(kept->number)]);
                break;
            }
            default:
                break;
        }
        ++o.attributeCount;
        o.attributes += ' ';
        o.attributes += name;
        o.attributes += "=\"";
        AppendHtmlEscaped(o.attributes, kept->text, /*inAttribute=*/true);
        o.attributes += '"';
    }

    page::StyleEffect effect;
    if (hasStyle) {
        effect = page::ReduceStyle(style, std::max(c.pointPx, c.adjustPx), valueBounds_);
        const size_t mark = o.attributes.find(" style=\"\x01\"");
        if (effect.text.empty()) {
            o.attributes.erase(mark, 10);
        } else {
            o.attributeCount +=
                1 + static_cast<int>(std::count(effect.text.begin(), effect.text.end(), ';'));
            std::string escaped;
            AppendHtmlEscaped(escaped, effect.text, /*inAttribute=*/true);
            o.attributes.replace(mark + 8, 1, escaped);
        }
        if (effect.fontPx) {
            c.pointPx = *effect.fontPx;
            c.adjustPx = 0;
        }
        c.lineSpecPx = std::max(c.lineSpecPx, effect.lineHeightPx);
        c.insetPx += effect.horizontalPx;
    }
    if (e == El::kTable) {
        c.tableLevel = parent.tableLevel + 1;
        c.table = static_cast<int>(tables_.size());
    }
    FinishContext(c);

    // What it adds to the page's height at most, in px.
    const int64_t line = (c.lineUnits + kUnits - 1) / kUnits;
    int64_t px = effect.verticalPx + effect.heightPx;
    if (e == El::kBr) {
        px = line;
    } else if (e == El::kImg) {
        const int box =
            std::max({heightAttr, effect.heightPx,
                      heightAttr || effect.heightPx ? 0 : std::max(widthAttr, effect.widthPx), 1});
        px += box;
    } else if (e == El::kHr) {
        px += 30;
    } else if (e == El::kTable) {
        px += 30 + 2 * o.border + o.spacing + heightAttr;
    } else if (e == El::kTr) {
        px += line + (parent.table >= 0 ? TableAt(parent.table).spacing : 0);
    } else if (IsCell(e)) {
        px += heightAttr;
        if (parent.table >= 0) {
            const TableState& t = TableAt(parent.table);
            px += 2 * t.padding + 2 * std::min(t.border, 1) + t.spacing;
        }
    } else if (IsSection(e)) {
        // nothing of its own
    } else if (Has(e, kBlock)) {
        px += 30 + line;
    }
    o.height = px * kUnits;
    o.cost = (page::ElementCost(e) + o.attributeCount * page::kAttributeCost) * WeightIn(parent);
    if (e == El::kLi) o.cost += listItems_.back() * page::kListItemGrowth * WeightIn(parent);
    return o;
}

// Whether the element may be written inside `parent`: table parts only where they belong, and
// nothing else directly in a table; tables and elements within their depth bounds; and nothing
// that libxml2's parser would move elsewhere when it reads the sanitized page. A cell is placed in
// the grid by PlaceCell.
bool Sanitizer::MayStand(El e, const Context& parent) const {
    bool allowed = true;
    if (e == El::kTr) {
        allowed = parent.element == El::kTable || IsSection(parent.element);
    } else if (IsSection(e) || e == El::kCaption) {
        allowed = parent.element == El::kTable;
    } else if (IsCell(e)) {
        allowed = parent.element == El::kTr || (parent.ended && written_.size() >= 2 &&
                                                written_[written_.size() - 2].element == El::kTr);
    } else if (parent.element == El::kTable || parent.element == El::kTr ||
               IsSection(parent.element)) {
        allowed = false;
    }
    if (e == El::kTable && parent.tableLevel >= bounds_.maxTableDepth) allowed = false;
    if (!Has(e, kVoid) && static_cast<int>(written_.size()) >= bounds_.maxDepth) allowed = false;
    if (allowed && !IsCell(e) && !written_.empty() && ClosesParent(e, parent.element))
        allowed = false;
    return allowed;
}

void Sanitizer::Open(El e, const xmlChar** attributes) {
    if (plain_) {
        Unwrap(Has(e, kBlock));
        return;
    }
    Context parent = Current();
    const bool allowed = MayStand(e, parent);
    if (!allowed) {
        Unwrap(Has(e, kBlock));
        return;
    }

    if (IsCell(e)) {
        Opening opening;
        if (!PlaceCell(e, attributes, opening)) return;
        Write(e, opening, true);
        return;
    }
    if (parent.ended) {
        FlushAfterCell();
        if (plain_) {
            Unwrap(Has(e, kBlock));
            return;
        }
    }
    if (e == El::kImg) {
        FlushBreak();
        if (!plain_ && blockLen_ >= bounds_.blockLength) WriteChar(kParagraphSeparator);
    }
    if (plain_) {  // the break did not fit
        Unwrap(false);
        return;
    }
    Opening opening = Prepare(e, attributes, Current());
    if (e == El::kTr) {
        const TableState& t = TableAt(parent.table);
        // Each row is laid out across the whole grid, whatever cells it holds.
        opening.cost += t.weight * page::kGridCellCost * std::max(t.columns, 1);
    }
    Write(e, opening, !Has(e, kVoid));
}

// Puts a cell in its table's grid: at the first column no rowspan above covers, spanning no
// covered column and no column past the bound. A cell that finds no column left joins the cell
// before it in the row. Returns false when the cell is not written as one.
bool Sanitizer::PlaceCell(El e, const xmlChar** attributes, Opening& opening) {
    const bool joinable = Current().ended;
    const int table = joinable ? written_[written_.size() - 2].table : Current().table;
    const int maxColumns = bounds_.maxColumns;
    int column = TableAt(table).cursor;
    {
        const TableState& t = TableAt(table);
        while (column < maxColumns && column < static_cast<int>(t.coveredUntil.size()) &&
               t.coveredUntil[static_cast<size_t>(column)] > t.rows - 1)
            ++column;
    }
    if (column >= maxColumns && joinable) {
        FlushAfterCell();
        WriteChar(' ');
        frames_.push_back(Frame::kUnwrapped);
        return false;
    }
    if (joinable) {
        CloseTop();
        if (plain_) {  // the blanks after it did not fit
            Unwrap(true);
            return false;
        }
    }

    TableState& t = TableAt(table);
    const int rowIndex = t.rows - 1;
    opening = Prepare(e, attributes, Current());
    int span = 1, rowSpan = 1;
    if (column < maxColumns) {
        span = std::min(opening.span, maxColumns - column);
        rowSpan = opening.rowSpan;
        if (static_cast<int>(t.coveredUntil.size()) < column + span)
            t.coveredUntil.resize(static_cast<size_t>(column) + static_cast<size_t>(span), 0);
        for (int k = column + 1; k < column + span; ++k) {
            if (t.coveredUntil[static_cast<size_t>(k)] > rowIndex) {
                span = k - column;
                break;
            }
        }
        for (int k = column; k < column + span; ++k)
            t.coveredUntil[static_cast<size_t>(k)] = rowIndex + rowSpan;
    } else {
        column = maxColumns;  // one column past the bound, for a row that rowspans fill
    }
    if (span > 1) opening.attributes += " colspan=\"" + std::to_string(span) + '"';
    if (rowSpan > 1) opening.attributes += " rowspan=\"" + std::to_string(rowSpan) + '"';
    const int width = column + span;
    if (width > t.columns) {
        // The rows above grow by the new columns.
        opening.cost += t.weight * page::kGridCellCost * (width - t.columns) * std::max(t.rows, 1);
        t.columns = width;
    }
    t.cursor = width;
    return true;
}

void Sanitizer::Write(El e, const Opening& o, bool pushed) {
    if (!Fits(o.height, o.cost)) {
        Breakout();
        Unwrap(Has(e, kBlock));
        return;
    }
    height_ += o.height;
    cost_ += o.cost;
    if (!Has(e, kBlock) && !Has(e, kVoid)) formatChanged_ = true;
    out_ += '<';
    out_ += Info(e).name;
    out_ += o.attributes;
    out_ += '>';
    if (Has(e, kBlock)) BlockBoundary();
    if (e == El::kBr) {
        blockLen_ += kLineLength;
        run_ = 0;
        pendingBreak_ = false;
        lineHasContent_ = false;
    }
    if (e == El::kImg) {
        lineHasContent_ = true;
        blockLen_ += kFragmentLength;
    }
    if (e == El::kTable) {
        TableState t;
        t.weight = page::TableWeight(o.context.tableLevel);
        t.border = o.border;
        t.spacing = o.spacing;
        t.padding = o.padding;
        tables_.push_back(std::move(t));
    }
    if (e == El::kLi) ++listItems_.back();
    if (e == El::kUl || e == El::kOl) listItems_.push_back(0);
    if (e == El::kTr) {
        TableState& t = TableAt(o.context.table);
        ++t.rows;
        t.cursor = 0;
    }
    if (pushed) {
        written_.push_back(o.context);
        frames_.push_back(Frame::kWritten);
    } else {
        frames_.push_back(Frame::kVoid);
    }
}

void Sanitizer::CloseTop() {
    const Context c = written_.back();
    written_.pop_back();
    out_ += "</";
    out_ += Info(c.element).name;
    out_ += '>';
    if (Has(c.element, kBlock)) BlockBoundary();
    if (c.element == El::kTable) tables_.pop_back();
    if (c.element == El::kUl || c.element == El::kOl) listItems_.pop_back();
    if (!Has(c.element, kBlock)) formatChanged_ = true;
    // The blanks that followed the cell on the page follow it here too (inside it they could
    // make it a line taller).
    if (c.ended && !afterCell_.empty()) {
        const std::string blanks = std::move(afterCell_);
        afterCell_.clear();
        for (char b : blanks) WriteChar(static_cast<unsigned char>(b));
    }
}

// What the row holds after a cell goes into it: the blanks before it first.
void Sanitizer::FlushAfterCell() {
    const std::string blanks = std::move(afterCell_);
    afterCell_.clear();
    for (char b : blanks) WriteChar(static_cast<unsigned char>(b));
}

void Sanitizer::CloseUntil(int frame) {
    while (!written_.empty() && written_.back().frame >= frame) CloseTop();
}

// Closes every element still open; the rest of the page is plain text in the body.
void Sanitizer::Breakout() {
    afterCell_.clear();
    for (const Context& c : written_)
        frames_[static_cast<size_t>(c.frame)] =
            Has(c.element, kBlock) ? Frame::kUnwrappedBlock : Frame::kUnwrapped;
    while (!written_.empty()) CloseTop();
    plain_ = true;
}

void Sanitizer::BlockBoundary() {
    run_ = 0;
    blockLen_ = 0;
    pendingBreak_ = false;
    lineHasContent_ = false;
}

// The line break that an unwrapped block stood for, before what comes after it on the page.
void Sanitizer::FlushBreak() {
    if (!pendingBreak_) return;
    pendingBreak_ = false;
    if (!plain_ && MayStand(El::kBr, Current())) {
        Opening o = Prepare(El::kBr, nullptr, Current());
        Write(El::kBr, o, false);
        if (!plain_) {
            frames_.pop_back();  // the break was not the page's element
            return;
        }
        frames_.pop_back();
    }
    WriteChar(' ');
    lineHasContent_ = false;
}

// --- text -------------------------------------------------------------------------------------

void Sanitizer::Text(const unsigned char* text, int length) {
    if (cut_ || dropDepth_ > 0) return;
    EnsureBody(nullptr);
    if (!written_.empty() && written_.back().ended) {
        if (std::all_of(text, text + length, [](unsigned char c) { return IsBlank(c); })) {
            afterCell_.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
            return;
        }
        FlushAfterCell();
    }
    const unsigned char* at = text;
    const unsigned char* end = text + length;
    while (at < end && !cut_) {
        const char32_t c = NextChar(at, end);
        if (!IsBlank(c)) FlushBreak();
        WriteChar(c);
    }
}

// Writes the character, with a paragraph separator before it when the block is long and a
// zero-width space when the run without a break is long. The separator goes where a line may
// break anyway (the zero-width spaces see to it that such a place comes soon), so that it does not
// split a word.
void Sanitizer::WriteChar(char32_t c) {
    while (!cut_) {
        if (c != kParagraphSeparator && blockLen_ >= bounds_.blockLength &&
            (run_ == 0 || blockLen_ >= bounds_.blockLength + 4 * bounds_.runLength)) {
            if (!WriteOne(kParagraphSeparator)) return;
            continue;
        }
        if (!IsRunBreak(c) &&
            ((run_ >= bounds_.runLength && !IsMark(c)) || run_ >= 2 * bounds_.runLength)) {
            WriteOne(kZeroWidthSpace);
            continue;
        }
        // Marks stacked on one character are shaped and measured in time that grows with the
        // square of their number (30,000 of them took half a second, more in nested tables),
        // whatever invisible characters stand among them: past the bound, the marks that follow
        // go on a no-break space.
        if (page::IsCombiningMark(c) && marks_ >= bounds_.maxMarks) {
            if (!WriteOne(kNoBreakSpace)) return;
            continue;
        }
        WriteOne(c);
        return;
    }
}

// Pays for one character, closing what is open when the budget is spent, and writes it.
bool Sanitizer::WriteOne(char32_t c) {
    const bool changed = formatChanged_;
    if (!Spend(c)) return false;
    const bool fragment = changed && !formatChanged_;  // Spend paid for a new fragment
    const bool line = IsLineChar(c, Current());
    const std::string_view entity =
        c < 0x80 ? HtmlEntity(static_cast<char>(c), /*inAttribute=*/false) : std::string_view();
    if (entity.empty()) {
        AppendUtf8(out_, c);
    } else {
        out_ += entity;
    }
    run_ = IsRunBreak(c) ? 0 : run_ + 1;
    if (page::IsCombiningMark(c)) {
        ++marks_;
    } else if (!page::IsInvisibleFormat(c)) {
        marks_ = 0;
    }
    blockLen_ = c == kParagraphSeparator
                    ? 0
                    : blockLen_ + (line ? kLineLength : 1) + (fragment ? kFragmentLength : 0);
    if (!IsBlank(c) && c != kZeroWidthSpace) lineHasContent_ = true;
    return true;
}

bool Sanitizer::Spend(char32_t c) {
    // A character that ends a line costs what a line break costs.
    const int64_t text =
        IsLineChar(c, Current()) ? page::ElementCost(El::kBr) : page::CharacterCost(c);
    if (shown_ + text > bounds_.textBudget) {
        Cut();
        return false;
    }
    for (;;) {
        const Context& here = Current();
        const bool line = IsLineChar(c, here);
        const int64_t height = c == kZeroWidthSpace ? 0 : line ? here.lineUnits : here.charUnits;
        if (!plain_) {
            const int64_t cost =
                text * WeightIn(here) + (formatChanged_ ? page::kFormatChangeCost : 0);
            if (Fits(height, cost)) {
                height_ += height;
                cost_ += cost;
                formatChanged_ = false;
                shown_ += text;
                return true;
            }
            Breakout();
            continue;
        }
        if (height_ + height > pageUnits_) {
            Cut();
            return false;
        }
        height_ += height;
        shown_ += text;
        return true;
    }
}

// The rest of the page is not shown: what is open is closed, a line of its own says so, and the
// parser stops.
void Sanitizer::Cut() {
    if (cut_) return;
    if (!plain_) Breakout();
    cut_ = true;
    out_ += "<p>";
    out_ += kCutNotice;
    out_ += "</p>";
    if (parser_) {
        halted_ = true;
        xmlStopParser(parser_);
    }
}

}  // namespace

void InitPageSanitizer() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

std::string SanitizePageUtf8(std::string_view html, const PageBounds& bounds) {
    return Sanitizer(bounds).Run(html);
}

}  // namespace quorlith

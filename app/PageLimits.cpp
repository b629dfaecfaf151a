#include "app/PageLimits.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace quorlith {

namespace {

// Counts the opening tags named `name` ("<table", "<tr"), in any letter case; an upper bound on
// what the parser will make of them.
int CountOpeningTags(const QString& html, QStringView name) {
    int count = 0;
    for (qsizetype at = html.indexOf(name, 0, Qt::CaseInsensitive); at >= 0;
         at = html.indexOf(name, at + name.size(), Qt::CaseInsensitive)) {
        const qsizetype after = at + name.size();
        if (after >= html.size() || !html.at(after).isLetterOrNumber()) ++count;
    }
    return count;
}

bool IsNamed(const xmlNode* node, std::string_view name) {
    return node->type == XML_ELEMENT_NODE && name == reinterpret_cast<const char*>(node->name);
}

bool IsTablePart(const xmlNode* node) {
    for (std::string_view part : {"tr", "tbody", "thead", "tfoot", "caption", "colgroup", "col"})
        if (IsNamed(node, part)) return true;
    return false;
}

void Rename(xmlNode* node, const char* name) {
    xmlNodeSetName(node, reinterpret_cast<const xmlChar*>(name));
}

// Beyond this many tables a cell weighs no more (and the shift stays well inside 64 bits).
constexpr int kDeepestWeighed = 32;

// What a cell inside `tables` tables counts against the cell bound: 2^(tables - 1), the depth
// taken as at least 1 and at most `deepest`.
int64_t CellWeight(int tables, int deepest) {
    const int depth = std::clamp(tables, 1, std::clamp(deepest, 1, kDeepestWeighed));
    return int64_t{1} << (depth - 1);
}

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// Walks the tree without recursion (a hostile page may nest thousands of elements), turning
// tables beyond the depth bound into blocks and dropping the rows that no longer fit the cell
// bound. A table's cells cost about twice as much to lay out for every table around it (their
// widths are measured before they are laid out), so a cell counts 2^(depth - 1) against the
// bound, up to the depth bound; the rows of flattened tables count as cells of the deepest table
// kept.
void Limit(xmlNode* root, const PageLimits& limits) {
    struct Visit {
        xmlNode* node;
        int tableDepth;  // tables among the node's ancestors, the node itself included
    };
    std::vector<Visit> stack{{root, 0}};
    std::vector<xmlNode*> dropped;
    int64_t cells = 0;
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (node->type != XML_ELEMENT_NODE) continue;

        if (IsNamed(node, "table")) ++depth;
        if (IsNamed(node, "tr")) {
            int rowCells = 0;
            for (const xmlNode* child = node->children; child; child = child->next)
                if (IsNamed(child, "td") || IsNamed(child, "th")) ++rowCells;
            cells += CellWeight(depth, limits.maxTableDepth) * std::max(rowCells, 1);
            if (cells > limits.maxTableCells) {
                dropped.push_back(node);
                continue;
            }
        }
        if (depth > limits.maxTableDepth) {
            if (IsNamed(node, "table") || IsTablePart(node)) Rename(node, "div");
            if (IsNamed(node, "td") || IsNamed(node, "th")) Rename(node, "span");
        }
        for (xmlNode* child = node->last; child; child = child->prev)
            stack.push_back({child, depth});
    }
    for (xmlNode* node : dropped) {
        xmlUnlinkNode(node);
        xmlFreeNode(node);
    }
}

}  // namespace

QString LimitPageLayout(const QString& html, const PageLimits& limits) {
    // No table can be deeper than there are tables, and no cell can weigh more than the deepest
    // nesting they allow.
    const int tables = CountOpeningTags(html, u"<table");
    if (tables <= limits.maxTableDepth) {
        const int64_t cells = CountOpeningTags(html, u"<td") + CountOpeningTags(html, u"<th");
        if (cells * CellWeight(tables, limits.maxTableDepth) <= limits.maxTableCells) return html;
    }

    const QByteArray utf8 = html.toUtf8();
    // Without XML_PARSE_HUGE the parser gives up at 256 levels of elements and what stands
    // deeper is lost.
    const std::unique_ptr<xmlDoc, DocFree> doc(
        htmlReadMemory(utf8.constData(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
                       HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                           HTML_PARSE_NONET | XML_PARSE_HUGE));
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    // A page the parser cannot make anything of has nothing to lay out either.
    if (!root) return QString();

    Limit(root, limits);

    xmlChar* out = nullptr;
    int size = 0;
    htmlDocDumpMemoryFormat(doc.get(), &out, &size, 0);
    const QString limited = QString::fromUtf8(reinterpret_cast<const char*>(out), size);
    xmlFree(out);
    return limited;
}

}  // namespace quorlith

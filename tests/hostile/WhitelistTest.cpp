// Every element the result page may keep, every attribute it may keep at its bound, and plain text
// of every character class, each as a page of 1 MiB and of 16 MiB, shown in the real window's
// result box: the box takes the page as code page 936 bytes, makes it safe, and the document is
// laid out whole at the box's width and painted. Pages are built three ways: a flat run of one
// piece, that piece nested past the depth any page may keep, and every piece in turn. Whatever
// the page holds, the window's thread may spend at most a second of processor time on it (and
// the process, the sanitizer's worker with it, three), resident memory must grow by less than
// 256 MiB, and a page sixteen times as large may take at most sixteen times as long, with half as
// much again for noise.
//
// Characters outside code page 936 are written as numeric character references, as a hostile
// page would write them. One row runs the 1 MiB page first; the 16 MiB page follows only when
// that one kept its bound (a page that already freezes the window at 1 MiB would hold the suite
// for minutes at 16 MiB and prove nothing more), and only in a build without AddressSanitizer,
// where the time and memory of 16 MiB say something about the program and not the sanitizer.
//
// A subset runs with a filter on the rows' names, e.g.
//   hostile_whitelist_tests --gtest_filter='*Element_b_*:*Text_Thai*'
// and QUORLITH_WHITELIST_ALWAYS_LARGE=1 lays out the 16 MiB page even after the 1 MiB one failed.
#include <gtest/gtest.h>
#include <malloc.h>

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ProcessProbe.h"
#include "support/AppTestSupport.h"
#include "support/BuildPaths.h"
#include "support/Repeated.h"
#include "support/SanitizerBuild.h"
#include "tools/demo-site/ResultPages.h"
#include "window/MainWindow.h"

namespace quorlith::hostile {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMiB = size_t{1} << 20;
// The window's thread spends at most a second of processor time on a page, the time it does not
// answer (the sanitizer runs on a worker meanwhile, the window answering): that is the bound, and
// other work on the machine does not move it. The whole, the worker's part too, is bounded the
// same way: the process's processor time over it, all threads together, stays under three
// seconds. That used to be three seconds by the clock, which counts the time other work holds the
// processors as well (the suite runs two tests at a time, besides those that wait). On the
// development machine the process spent 0.04-0.31 s on the 1 MiB pages and 0.22-0.55 s on the
// 16 MiB pages, alone and beside two busy loops alike; beside the loops the clock said up to
// 0.96 s and 1.8 s.
constexpr double kFreeWithinSeconds = 1;
constexpr double kProcessSeconds = 3;
constexpr int64_t kGrowthBoundKiB = 256 * 1024;
// Sixteen times the page in at most sixteen times the time, and half as much again. Times below
// the floor count as the floor: a page that the box shows in a few milliseconds leaves the ratio
// to the machine's noise.
constexpr double kGrowthFactor = 16 * 1.5;
constexpr double kFloorSeconds = 0.025;
// Our own code runs some times slower under AddressSanitizer (Qt and libxml2 are not instrumented,
// and do much of the work): 2.6 to 3.2 times for the pages measured. Freed memory stays in
// quarantine (256 MiB) and every block has red zones: 1 MiB of "<b>x</b>" grew by 721 MiB there
// against 169 MiB without, 1 MiB of score sheets by 419 MiB against 36 MiB. The bounds still fail
// for a page that holds the window for seconds or takes gibibytes.
constexpr double kSlowdown = kUnderAddressSanitizer ? 5 : 1;
constexpr int64_t kGrowthAllowedKiB = kUnderAddressSanitizer ? 2048 * 1024 : kGrowthBoundKiB;
constexpr bool kLargePages = !kUnderAddressSanitizer;

// Nested this deep, a page passes every depth bound the box keeps for elements and for tables.
constexpr int kNestDepth = 40;
constexpr int kTableNestDepth = 10;

// A page: `open`, then `unit` as often as fits in about `size` bytes, then `close`.
struct Shape {
    std::string open;
    std::string unit;
    std::string close;
};

std::string PageOf(const Shape& shape, size_t size) {
    static const std::string kHead = "<html><body><p>page-start</p>";
    static const std::string kTail = "</body></html>";
    std::string page;
    page.reserve(size + shape.unit.size());
    page += kHead;
    page += shape.open;
    const size_t rest = shape.close.size() + kTail.size();
    do {
        page += shape.unit;
    } while (page.size() + shape.unit.size() + rest <= size);
    page += shape.close;
    page += kTail;
    return page;
}

// --- text of every character class ----------------------------------------------------------

struct TextClass {
    const char* name;
    std::string text;  // code page 936, other characters as references
};

// A base letter carrying `marks` combining marks, one after another.
std::string Stacked(int marks) {
    std::string s = "a";
    static const char* const kMarks[] = {"&#x301;", "&#x300;", "&#x302;", "&#x303;",
                                         "&#x308;", "&#x30A;", "&#x327;", "&#x332;"};
    for (int i = 0; i < marks; ++i) s += kMarks[i % 8];
    return s;
}

const std::vector<TextClass>& TextClasses() {
    static const std::vector<TextClass> classes = {
        {"Latin", "The quick brown fox jumps over the lazy dog, caf&#xE9; na&#xEF;ve Zo&#xEB;. "},
        {"LatinWithoutSpaces", std::string(1000, 'w')},
        {"Cjk", apptest::Gbk("语文数学英语物理化学生物思想政治历史地理信息技术成绩等级合格")},
        {"CombiningMarks", "Zoe&#x308; cafe&#x301; a&#x301;&#x302;b&#x303;&#x304;c&#x327; "},
        {"StackedMarks", Stacked(40)},
        // Repeated, one stack as long as the page: shaping such a stack takes time that grows
        // with the square of its length.
        {"MarksWithoutALetter", "&#x301;&#x302;&#x303;&#x308;&#x5B8;&#x64E;&#x20D0;"},
        {"Arabic",
         "&#x627;&#x644;&#x639;&#x631;&#x628;&#x64A;&#x629; &#x645;&#x631;&#x62D;&#x628;&#x627; "},
        {"Hebrew", "&#x5E2;&#x5D1;&#x5E8;&#x5D9;&#x5EA; &#x5E9;&#x5DC;&#x5D5;&#x5DD; "},
        {"Thai",
         "&#xE20;&#xE32;&#xE29;&#xE32;&#xE44;&#xE17;&#xE22;&#xE2A;&#xE27;&#xE31;&#xE2A;"
         "&#xE14;&#xE35;&#xE04;&#xE23;&#xE31;&#xE1A;"},
        {"Emoji",
         "&#x1F600;&#x1F44D;&#x1F3FD;&#x1F468;&#x200D;&#x1F469;&#x200D;&#x1F467;&#x1F1E8;"
         "&#x1F1F3;&#x2764;&#xFE0F;"},
        {"Tabs", "a\tbb\t\tccc\t"},
        {"LineBreaks", "line\r\nand\nline\r\n"},
    };
    return classes;
}

// --- the elements kept, each as the smallest piece that stands where it belongs -------------

struct ElementForm {
    const char* name;
    Shape flat;             // a run of the element, each holding "x" (or nothing, when void)
    std::string nestOpen;   // opened kNestDepth times (kTableNestDepth for tables) ...
    std::string nestClose;  // ... around "x"; empty for void elements
    bool table = false;
};

ElementForm Plain(const char* name) {
    const std::string n = name;
    return {name, {"", "<" + n + ">x</" + n + ">", ""}, "<" + n + ">", "</" + n + ">"};
}

std::string Cells(const std::string& cell, int count) {
    return "<tr>" + Repeat(cell, count) + "</tr>";
}

const std::vector<ElementForm>& Elements() {
    static const std::vector<ElementForm> elements = [] {
        std::vector<ElementForm> all;
        for (const char* name :
             {"p", "div", "center", "blockquote", "pre", "h1", "h2", "h3", "h4", "h5", "h6"})
            all.push_back(Plain(name));
        all.push_back({"ul", {"", "<ul><li>x</li></ul>", ""}, "<ul><li>", "</li></ul>"});
        all.push_back({"ol", {"", "<ol><li>x</li></ol>", ""}, "<ol><li>", "</li></ol>"});
        all.push_back({"li", {"<ul>", "<li>x</li>", "</ul>"}, "<ul><li>", "</li></ul>"});
        all.push_back({"dl", {"", "<dl><dt>x</dt><dd>x</dd></dl>", ""}, "<dl><dd>", "</dd></dl>"});
        all.push_back({"dt", {"<dl>", "<dt>x</dt>", "</dl>"}, "<dl><dt>", "</dt></dl>"});
        all.push_back({"dd", {"<dl>", "<dd>x</dd>", "</dl>"}, "<dl><dd>", "</dd></dl>"});
        all.push_back({"hr", {"", "<hr>", ""}, "", ""});
        all.push_back({"br", {"<p>", "x<br>", "</p>"}, "", ""});
        all.push_back({"table",
                       {"", "<table><tr><td>x</td></tr></table>", ""},
                       "<table><tr><td>",
                       "</td></tr></table>",
                       true});
        all.push_back({"caption",
                       {"<table>", "<caption>x</caption>", "</table>"},
                       "<table><caption>",
                       "</caption></table>",
                       true});
        for (const char* section : {"thead", "tbody", "tfoot"}) {
            const std::string s = section;
            all.push_back({section,
                           {"<table>", "<" + s + "><tr><td>x</td></tr></" + s + ">", "</table>"},
                           "<table><" + s + "><tr><td>",
                           "</td></tr></" + s + "></table>",
                           true});
        }
        all.push_back({"tr",
                       {"<table>", "<tr><td>x</td></tr>", "</table>"},
                       "<table><tbody><tr><td>",
                       "</td></tr></tbody></table>",
                       true});
        // Rows as wide as a table may be.
        all.push_back({"td",
                       {"<table>", Cells("<td>x</td>", 100), "</table>"},
                       "<table><tr><td>x</td><td>",
                       "</td></tr></table>",
                       true});
        all.push_back({"th",
                       {"<table>", Cells("<th>x</th>", 100), "</table>"},
                       "<table><tr><th>",
                       "</th></tr></table>",
                       true});
        for (const char* name : {"font", "b", "strong", "i", "em", "u", "s", "strike", "sub", "sup",
                                 "big", "small", "code", "tt", "span", "a"})
            all.push_back(Plain(name));
        // Pictures in one paragraph, as many as fit.
        all.push_back({"img", {"<p>", "<img>", "</p>"}, "", ""});
        return all;
    }();
    return elements;
}

std::string Nested(const ElementForm& e, const std::string& inside) {
    const int depth = e.table ? kTableNestDepth : kNestDepth;
    return Repeat(e.nestOpen, depth) + inside + Repeat(e.nestClose, depth);
}

// --- attributes at their bounds -------------------------------------------------------------

std::string Names(char first, int count, size_t length) {
    std::string names;
    for (int i = 0; i < count; ++i)
        names += (i ? "," : "") + std::string(length, static_cast<char>(first + i));
    return names;
}

// Sixteen declarations that take room: every length at its bound.
const std::string kStyleBox =
    "margin-top:200px;margin-bottom:200px;margin-left:200px;margin-right:200px;"
    "padding-top:200px;padding-bottom:200px;padding-left:200px;padding-right:200px;"
    "text-indent:200px;line-height:200px;width:2000px;height:2000px;border-width:20px;"
    "border-style:double;border-color:#ff9900;font-size:72px";
// Sixteen declarations that change how text is drawn.
const std::string kStylePaint =
    "color:rgb(255,0,0);background-color:#fbedbb;font-family:" + Names('a', 4, 50) +
    ";font-weight:900;font-style:italic;text-decoration:underline overline line-through;"
    "text-align:justify;vertical-align:super;border-collapse:collapse;"
    "list-style-type:upper-roman;font-size:xx-large;background:#000000;border-style:dotted;"
    "border-width:20px;border-color:blue;line-height:500%";

struct AttributeForm {
    std::string name;
    Shape flat;
};

const std::vector<AttributeForm>& Attributes() {
    static const std::vector<AttributeForm> attributes = [] {
        const std::string face = Names('A', 4, 50);
        const std::string href = "http://127.0.0.1/" + std::string(2030, 'h');
        const std::string classes = Names('c', 4, 32);
        std::vector<AttributeForm> all = {
            {"p_align", {"", "<p align=\"justify\">x y</p>", ""}},
            {"div_align", {"", "<div align=\"right\">x</div>", ""}},
            {"h1_align", {"", "<h1 align=\"center\">x</h1>", ""}},
            {"caption_align",
             {"<table>", "<caption align=\"right\">x</caption><tr><td>x</td></tr>", "</table>"}},
            {"ul_type", {"", "<ul type=\"square\"><li>x</li></ul>", ""}},
            {"ol_type", {"", "<ol type=\"I\"><li>x</li></ol>", ""}},
            {"hr_width", {"", "<hr width=\"2000\">", ""}},
            {"img_width_height", {"<p>", "<img width=\"2000\" height=\"2000\">", "</p>"}},
            {"img_width_percent", {"<p>", "<img width=\"100%\">", "</p>"}},
            {"table_every_attribute",
             {"",
              "<table width=\"2000\" height=\"2000\" border=\"20\" cellspacing=\"50\" "
              "cellpadding=\"50\" bgcolor=\"#ffffff\" align=\"center\"><tr><td>x</td></tr></table>",
              ""}},
            {"tr_every_attribute",
             {"<table>",
              "<tr bgcolor=\"#ff9900\" align=\"right\" valign=\"bottom\"><td>x</td></tr>",
              "</table>"}},
            {"td_width_height",
             {"<table>", "<tr><td width=\"2000\" height=\"2000\">x</td></tr>", "</table>"}},
            {"td_colspan_rowspan",
             {"<table>", "<tr><td colspan=\"100\" rowspan=\"100\">x</td></tr>", "</table>"}},
            {"td_every_attribute",
             {"<table>",
              Cells("<td width=\"100%\" height=\"2000\" bgcolor=\"red\" colspan=\"100\" "
                    "rowspan=\"100\" align=\"justify\" valign=\"baseline\">x</td>",
                    2),
              "</table>"}},
            {"th_colspan", {"<table>", Cells("<th colspan=\"100\">x</th>", 100), "</table>"}},
            {"font_every_attribute",
             {"", "<font color=\"#ff0000\" size=\"7\" face=\"" + face + "\">x</font>", ""}},
            {"a_href", {"", "<a href=\"" + href + "\">x</a>", ""}},
            {"span_class", {"", "<span class=\"" + classes + "\">x</span>", ""}},
        };
        const std::string box = " style=\"" + kStyleBox + "\"";
        all.push_back({"p_style_box", {"", "<p" + box + ">x</p>", ""}});
        all.push_back({"span_style_box", {"", "<span" + box + ">x</span>", ""}});
        all.push_back({"li_style_box", {"<ul>", "<li" + box + ">x</li>", "</ul>"}});
        all.push_back({"img_style_box", {"<p>", "<img" + box + ">", "</p>"}});
        all.push_back(
            {"table_style_box", {"", "<table" + box + "><tr><td>x</td></tr></table>", ""}});
        all.push_back({"td_style_box", {"<table>", "<tr><td" + box + ">x</td></tr>", "</table>"}});
        for (const char* e : {"p", "span"}) {
            const std::string n = e;
            all.push_back({n + "_style_paint",
                           {"", "<" + n + " style=\"" + kStylePaint + "\">x</" + n + ">", ""}});
        }
        // Attributes that add up level by level.
        all.push_back({"div_style_box_nested",
                       {"",
                        Repeat("<div style=\"" + kStyleBox + "\">", kNestDepth) + "x" +
                            Repeat("</div>", kNestDepth),
                        ""}});
        all.push_back(
            {"font_size_nested",
             {"", Repeat("<font size=\"7\">", kNestDepth) + "x" + Repeat("</font>", kNestDepth),
              ""}});
        all.push_back({"table_every_attribute_nested",
                       {"",
                        Repeat("<table width=\"2000\" border=\"20\" cellspacing=\"50\" "
                               "cellpadding=\"50\"><tr><td width=\"2000\" height=\"2000\" "
                               "colspan=\"100\">",
                               kTableNestDepth) +
                            "x" + Repeat("</td></tr></table>", kTableNestDepth),
                        ""}});
        return all;
    }();
    return attributes;
}

// --- the rows -------------------------------------------------------------------------------

struct Row {
    std::string name;
    std::function<Shape()> shape;
    friend void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }
};

// The score sheet the demo site sends, without the 18 bytes the window cuts from its front.
std::string ScoreSheet() {
    const std::string page = demosite::ResultPage(demosite::DemoCandidates().front());
    return page.substr(18);
}

std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (const ElementForm& e : Elements()) {
        rows.push_back({std::string("Element_") + e.name + "_Flat", [e] { return e.flat; }});
        if (!e.nestOpen.empty())
            rows.push_back({std::string("Element_") + e.name + "_Nested", [e] {
                                return Shape{"", Nested(e, "x"), ""};
                            }});
    }
    for (const AttributeForm& a : Attributes())
        rows.push_back({"Attribute_" + a.name, [a] { return a.flat; }});
    for (const TextClass& t : TextClasses()) {
        rows.push_back({std::string("Text_") + t.name + "_Flat", [t] {
                            return Shape{"", t.text, ""};
                        }});
        // Nested at the depth bounds, blocks and inline elements in turn, the text innermost.
        rows.push_back({std::string("Text_") + t.name + "_Nested", [t] {
                            return Shape{Repeat("<div><span>", kNestDepth / 2), t.text,
                                         Repeat("</span></div>", kNestDepth / 2)};
                        }});
        rows.push_back(
            {std::string("Text_") + t.name + "_InTableCells", [t] {
                 return Shape{"<table>", "<tr><td>" + t.text + "</td><td>x</td></tr>", "</table>"};
             }});
    }

    // Every piece in turn, each holding text of the next class.
    rows.push_back({"Mixed_EveryElementInTurn", [] {
                        std::string unit;
                        size_t k = 0;
                        for (const ElementForm& e : Elements()) {
                            const std::string& text =
                                TextClasses()[k++ % TextClasses().size()].text;
                            std::string piece = e.flat.unit;
                            if (const size_t x = piece.find(">x<"); x != std::string::npos)
                                piece.replace(x + 1, 1, text);
                            unit += e.flat.open + piece + e.flat.close;
                        }
                        return Shape{"", unit, ""};
                    }});
    rows.push_back({"Mixed_EveryElementEmpty", [] {
                        std::string unit;
                        for (const ElementForm& e : Elements()) {
                            std::string piece = e.flat.open + e.flat.unit + e.flat.close;
                            for (size_t x = piece.find(">x<"); x != std::string::npos;
                                 x = piece.find(">x<"))
                                piece.erase(x + 1, 1);
                            unit += piece;
                        }
                        return Shape{"", unit, ""};
                    }});
    rows.push_back({"Mixed_EveryElementNestedInTurn", [] {
                        std::string unit;
                        for (const ElementForm& e : Elements())
                            if (!e.nestOpen.empty()) unit += Nested(e, "x");
                        return Shape{"", unit, ""};
                    }});
    rows.push_back({"Mixed_InlineElementsInsideEachOther", [] {
                        std::string open, close, text;
                        for (const char* n :
                             {"font", "b", "strong", "i", "em", "u", "s", "strike", "sub", "sup",
                              "big", "small", "code", "tt", "span", "a"}) {
                            open += std::string("<") + n + ">";
                            close = std::string("</") + n + ">" + close;
                        }
                        for (const TextClass& t : TextClasses()) text += t.text + " ";
                        return Shape{"", Repeat(open, 2) + text + Repeat(close, 2), ""};
                    }});
    rows.push_back({"Mixed_EveryAttributeInTurn", [] {
                        std::string unit;
                        for (const AttributeForm& a : Attributes())
                            unit += a.flat.open + a.flat.unit + a.flat.close;
                        return Shape{"", unit, ""};
                    }});
    rows.push_back({"Mixed_EveryTextClassInOneParagraph", [] {
                        std::string unit;
                        for (const TextClass& t : TextClasses()) unit += t.text;
                        return Shape{"<p>", unit, "</p>"};
                    }});
    rows.push_back({"Mixed_ScoreSheets", [] { return Shape{"", ScoreSheet(), ""}; }});
    return rows;
}

// --- showing a page -------------------------------------------------------------------------

struct Shown {
    size_t bytes = 0;
    double setSeconds = 0;        // setHypertextBytes: conversion, sanitizer, setHtml
    double layoutSeconds = 0;     // the whole document laid out at the box's width
    double paintSeconds = 0;      // the box painted, and the events that were waiting handled
    double seconds = 0;           // all of it: until the window is free again
    double processorSeconds = 0;  // the window's thread's processor time over all of it
    double processSeconds = 0;    // the process's processor time over all of it, every thread
    int64_t growthKiB = -1;
    int pageWidth = 0;
    int boxWidth = 0;
    double height = 0;
    int blocks = 0;
    int blocksNotLaidOut = 0;  // holding something, yet without a line
    int blocksBelowPage = 0;   // reaching below the document's height, where nothing shows them
    bool startShown = false;
};

double Since(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

Shown Show(const std::string& page) {
    Shown shown;
    shown.bytes = page.size();
    const Bytes bytes(page);
    MainWindow window(SiteUrlsForHost(apptest::RefusingHost()));
    window.showCentred();
    QCoreApplication::processEvents();
    HypertextBox* box = window.hypertextBox();

    // Memory the earlier pages freed goes back to the system first, so that the peak is this
    // page's.
    malloc_trim(0);
    const int64_t residentBefore = ResidentKiB();
    EXPECT_TRUE(ResetPeakResident()) << "/proc/self/clear_refs takes no 5 here";

    const double processorStart = ThreadProcessorSeconds();
    const double processStart = ProcessProcessorSeconds();
    EXPECT_GE(processorStart, 0) << "no processor clock for the thread";
    EXPECT_GE(processStart, 0) << "no processor clock for the process";
    const Clock::time_point start = Clock::now();
    box->setHypertextBytes(bytes);
    shown.setSeconds = Since(start);
    Clock::time_point step = Clock::now();
    // Laid out whole, as the box does a piece at a time once the answer is in.
    const QSizeF size = box->document()->documentLayout()->documentSize();
    shown.layoutSeconds = Since(step);
    step = Clock::now();
    const QPixmap painted = box->viewport()->grab();
    QCoreApplication::processEvents();
    shown.paintSeconds = Since(step);
    shown.seconds = Since(start);
    shown.processorSeconds = ThreadProcessorSeconds() - processorStart;
    shown.processSeconds = ProcessProcessorSeconds() - processStart;
    shown.growthKiB = PeakResidentKiB() - residentBefore;

    // That the layout happened, at the box's width, for every block.
    const QTextDocument* doc = box->document();
    shown.pageWidth = static_cast<int>(doc->pageSize().width());
    shown.boxWidth = box->viewport()->width();
    shown.height = size.height();
    // (QTextDocument leaves an empty block after a table at the end of the document without a
    // line at times; it shows nothing either way.)
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        ++shown.blocks;
        if (b.length() <= 1) continue;
        if (!b.layout() || b.layout()->lineCount() == 0) ++shown.blocksNotLaidOut;
        if (doc->documentLayout()->blockBoundingRect(b).bottom() > size.height())
            ++shown.blocksBelowPage;
    }
    shown.startShown = doc->begin().text().contains(QStringLiteral("page-start"));
    EXPECT_FALSE(painted.isNull());
    return shown;
}

std::string Describe(const Shown& s) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(3) << static_cast<double>(s.bytes) / double(kMiB)
        << " MiB: " << s.seconds << " s, processor " << s.processorSeconds << " s (process "
        << s.processSeconds << " s; set " << s.setSeconds << " + layout " << s.layoutSeconds
        << " + paint " << s.paintSeconds << "), +" << s.growthKiB / 1024 << " MiB, " << s.blocks
        << " blocks, height " << std::setprecision(0) << s.height << " px";
    return out.str();
}

void ExpectShownInBounds(const Shown& s) {
    EXPECT_EQ(s.boxWidth, 605);
    EXPECT_EQ(s.pageWidth, s.boxWidth);
    EXPECT_GT(s.height, 0);
    EXPECT_GT(s.blocks, 0);
    EXPECT_EQ(s.blocksNotLaidOut, 0);
    EXPECT_EQ(s.blocksBelowPage, 0);
    EXPECT_TRUE(s.startShown);
    EXPECT_LT(s.processorSeconds, kFreeWithinSeconds * kSlowdown) << Describe(s);
    EXPECT_LT(s.processSeconds, kProcessSeconds * kSlowdown) << Describe(s);
    EXPECT_LT(s.growthKiB, kGrowthAllowedKiB) << Describe(s);
}

// The window as it stands when an answer comes: it has shown a score sheet before, so that the
// fonts and the code that every page needs are loaded, and a row's figures are its page's own.
void WarmUp() {
    static const bool done = [] {
        MainWindow window(SiteUrlsForHost(apptest::RefusingHost()));
        window.showCentred();
        window.hypertextBox()->setHypertextBytes(Bytes(ScoreSheet()));
        window.hypertextBox()->document()->documentLayout()->documentSize();
        window.hypertextBox()->viewport()->grab();
        QCoreApplication::processEvents();
        return true;
    }();
    (void)done;
}

class Whitelist : public testing::TestWithParam<Row> {};

TEST_P(Whitelist, LeavesTheWindowFreeWithinASecondInBoundedMemory) {
    WarmUp();
    const Shape shape = GetParam().shape();
    const std::string small = PageOf(shape, kMiB);
    const Shown one = Show(small);
    std::cout << GetParam().name << ": " << Describe(one) << std::endl;
    RecordProperty("seconds_1MiB", std::to_string(one.seconds));
    RecordProperty("growth_KiB_1MiB", std::to_string(one.growthKiB));
    ExpectShownInBounds(one);
    if (!kLargePages) return;
    // QUORLITH_WHITELIST_ALWAYS_LARGE=1 lays out the 16 MiB page anyway, to measure it.
    if (one.processorSeconds >= kFreeWithinSeconds * kSlowdown &&
        !qEnvironmentVariableIsSet("QUORLITH_WHITELIST_ALWAYS_LARGE")) {
        std::cout << GetParam().name << ": the 1 MiB page already holds the window; 16 MiB is "
                  << "not laid out" << std::endl;
        return;
    }

    const std::string large = PageOf(shape, 16 * kMiB);
    const Shown sixteen = Show(large);
    std::cout << GetParam().name << ": " << Describe(sixteen) << std::endl;
    RecordProperty("seconds_16MiB", std::to_string(sixteen.seconds));
    RecordProperty("growth_KiB_16MiB", std::to_string(sixteen.growthKiB));
    ExpectShownInBounds(sixteen);
    const double ratio = static_cast<double>(sixteen.bytes) / static_cast<double>(one.bytes);
    EXPECT_LE(sixteen.processorSeconds,
              kGrowthFactor * ratio / 16 * std::max(one.processorSeconds, kFloorSeconds))
        << "1 MiB " << one.processorSeconds << " s, 16 MiB " << sixteen.processorSeconds
        << " s of processor time";
}

// Every page the layout fuzz target keeps, its findings among them, through the same window:
// free within a second, memory bounded.
class LayoutCorpus : public testing::TestWithParam<std::string> {};

std::vector<std::string> LayoutCorpusFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(apptest::LayoutCorpusPath())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_P(LayoutCorpus, LeavesTheWindowFreeWithinASecondInBoundedMemory) {
    WarmUp();
    std::ifstream file(std::filesystem::path(apptest::LayoutCorpusPath()) / GetParam(),
                       std::ios::binary);
    const std::string page((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    ASSERT_FALSE(page.empty());
    const Shown shown = Show(page);
    std::cout << GetParam() << ": " << Describe(shown) << std::endl;
    EXPECT_EQ(shown.pageWidth, 605);
    EXPECT_EQ(shown.blocksNotLaidOut, 0);
    EXPECT_EQ(shown.blocksBelowPage, 0);
    EXPECT_LT(shown.processorSeconds, kFreeWithinSeconds * kSlowdown) << Describe(shown);
    EXPECT_LT(shown.processSeconds, kProcessSeconds * kSlowdown) << Describe(shown);
    EXPECT_LT(shown.growthKiB, kGrowthAllowedKiB) << Describe(shown);
}

INSTANTIATE_TEST_SUITE_P(Seeds, LayoutCorpus, testing::ValuesIn(LayoutCorpusFiles()),
                         [](const testing::TestParamInfo<std::string>& test) {
                             std::string name = test.param;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

INSTANTIATE_TEST_SUITE_P(All, Whitelist, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<Row>& test) { return test.param.name; });

}  // namespace
}  // namespace quorlith::hostile

// The result page as the box lays it out: every page the probe found freezing the window comes out
// of the sanitizer within bounds in the document Qt builds from it, with its text, and real result
// pages look the same as they did before.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>

#include "page/PageSanitizer.h"
#include "sheet/QtText.h"
#include "support/AppTestSupport.h"
#include "support/Repeated.h"
#include "text/Text.h"
#include "tools/demo-site/ResultPages.h"
#include "window/HypertextBox.h"

namespace quorlith::apptest {
namespace {

std::string Page(const std::string& body) {
    return "<html><body>" + body + "</body></html>";
}

// The page's text as the document holds it, without blanks and without the breaks the
// sanitizer puts in.
QString TextOf(const QTextDocument& doc) {
    // toPlainText turns each paragraph and table-cell boundary into a line break and turns
    // non-breaking spaces into spaces, so the raw text depends on how the page is laid out.
    // Removing every whitespace character below leaves only the characters the page wrote. For
    // example, "<p>x</p><p>y</p>" comes out as "xy".
    QString text = doc.toPlainText();
    // U+200B is the zero-width space. It is not a whitespace character for the \s pattern, so it
    // needs its own removal.
    text.remove(QChar(0x200B));
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// "（页面过长，其余部分未显示）", the line that ends a page cut short.
const QString kNotice = QString::fromUtf8(
    "\xEF\xBC\x88\xE9\xA1\xB5\xE9\x9D\xA2\xE8\xBF\x87\xE9\x95\xBF\xEF\xBC\x8C\xE5\x85\xB6"
    "\xE4\xBD\x99\xE9\x83\xA8\xE5\x88\x86\xE6\x9C\xAA\xE6\x98\xBE\xE7\xA4\xBA\xEF\xBC\x89");

// SanitizePageUtf8 works on a byte view, so the page goes through UTF-8 both ways. Lengths are
// passed explicitly on each side, so a NUL byte in the page does not end the string early.
QString SanitizePage(const QString& html) {
    const QByteArray utf8 = html.toUtf8();
    const std::string out =
        SanitizePageUtf8(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

// --- pages that froze the window ---------------------------------------------------------------

// What QTextDocument builds from a page, measured where its layout has no bound of its own.
struct Shape {
    // Counts only QTextTable frames on the path from the root, so other kinds of frame add no
    // depth.
    int tableDepth = 0;
    // The most columns of any single table, not a total over all tables.
    int tableColumns = 0;
    // QTextBlock::length counts the block's trailing separator, so a block of n characters
    // measures n+1.
    int longestBlock = 0;  // characters
    // The largest of any block's four margins and its first-line indent, taken together.
    qreal largestMargin = 0;
    // The raw lineHeight value, whose unit depends on the block's line-height type, so pixels and
    // percentages share one maximum.
    qreal largestLineHeight = 0;
    // The height the image format declares, not that of any decoded picture.
    qreal tallestImage = 0;
    // Font sizes are converted to pixels so fonts set in points and in pixels compare on one
    // scale.
    qreal largestFontPx = 0;
};

// Visits every child frame depth-first. The depth rises only when the child is a table, and each
// table updates both table maxima before its own children are visited.
void MeasureFrames(QTextFrame* frame, int depth, Shape& shape) {
    for (QTextFrame* child : frame->childFrames()) {
        int childDepth = depth;
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            childDepth = depth + 1;
            shape.tableDepth = std::max(shape.tableDepth, childDepth);
            shape.tableColumns = std::max(shape.tableColumns, table->columns());
        }
        MeasureFrames(child, childDepth, shape);
    }
}

// Measures tables through the frame tree, then walks every block from begin(), which includes the
// blocks inside table cells, and every fragment in each block.
Shape ShapeOf(QTextDocument& doc) {
    Shape shape;
    MeasureFrames(doc.rootFrame(), 0, shape);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        shape.longestBlock = std::max(shape.longestBlock, block.length());
        const QTextBlockFormat format = block.blockFormat();
        shape.largestMargin =
            std::max({shape.largestMargin, format.topMargin(), format.bottomMargin(),
                      format.leftMargin(), format.rightMargin(), format.textIndent()});
        shape.largestLineHeight = std::max(shape.largestLineHeight, format.lineHeight());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat chars = it.fragment().charFormat();
            if (chars.isImageFormat())
                shape.tallestImage = std::max(shape.tallestImage, chars.toImageFormat().height());
            const QFont font = chars.font();
            // A font set in points reports a pixelSize of -1, so its point size is converted at
            // 4/3 pixels per point: 12 pt counts as 16 px. If neither size is set, the result is
            // negative and never raises the maximum.
            const qreal px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 4 / 3;
            shape.largestFontPx = std::max(shape.largestFontPx, px);
        }
    }
    return shape;
}

// One hostile page. Both the markup and its expected text are built lazily, so megabyte pages are
// made only when their row runs. PrintTo prints just the name, so gtest does not dump the struct's
// bytes in messages.
struct HostileRow {
    const char* name;
    std::function<std::string()> make;
    std::function<std::string()> text;  // the page's text, without blanks
    friend void PrintTo(const HostileRow& row, std::ostream* os) { *os << row.name; }
};

// Each level opens a table whose only cell starts with "level" and its index, and all levels close
// at the end, so table i sits inside table i-1's cell. Depth 2 gives "<table
// border=1><tr><td>level0<table border=1><tr><td>level1</td></tr></table></td></tr></table>".
std::string NestedTables(int depth) {
    std::string page;
    for (int i = 0; i < depth; ++i) page += "<table border=1><tr><td>level" + std::to_string(i);
    for (int i = 0; i < depth; ++i) page += "</td></tr></table>";
    return page;
}

// Each label comes before the next table opens, so the text reads "level0level1…" in index order.
std::string NestedTablesText(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "level" + std::to_string(i);
    return text;
}

class HostilePage : public testing::TestWithParam<HostileRow> {};

// Sanitizes the page, checks that a second pass changes nothing, parses the result with the box's
// style sheet, measures it against PageBounds, compares its text and then lays it out whole.
TEST_P(HostilePage, ComesOutWithinBoundsWithItsText) {
    const std::string page = GetParam().make();
    const QString safe = SanitizePage(QString::fromStdString(page));
    // (A page cut short is not: its notice is text of the page the second time.)
    if (!safe.contains(kNotice)) {
        // A second pass over sanitized output must return it unchanged, so the output already
        // keeps every rule the sanitizer applies.
        EXPECT_EQ(SanitizePage(safe), safe) << "sanitized again";
    }

    QTextDocument doc;
    // A default style sheet applies only to HTML parsed after it is set, so it must come before
    // setHtml for the measured document to carry the box's styles.
    doc.setDefaultStyleSheet(ToQString(kHypertextStyleSheet));
    doc.setHtml(safe);
    const PageBounds bounds;
    const Shape shape = ShapeOf(doc);
    EXPECT_LE(shape.tableDepth, bounds.maxTableDepth);
    EXPECT_LE(shape.tableColumns, bounds.maxColumns + 1);
    // A block ends at the next break opportunity after its bound, at most four runs later.
    EXPECT_LE(shape.longestBlock, bounds.blockLength + 4 * bounds.runLength + 1);
    EXPECT_LE(shape.largestMargin, bounds.maxSpacing + 80);  // lists and quotes indent by 40
    EXPECT_LE(shape.largestLineHeight, 500);                 // up to 200 px, or 500%
    EXPECT_LE(shape.tallestImage, bounds.maxLength);
    EXPECT_LE(shape.largestFontPx, bounds.maxFontPx);

    QString text = TextOf(doc);
    // An inline image is stored as U+FFFC in the document's text. The expected text has none, so
    // it is dropped before comparing.
    text.remove(QChar(QChar::ObjectReplacementCharacter));  // an image
    const QString expected = QString::fromStdString(GetParam().text());
    // If the text ends with the notice, the page was cut. The part shown must then be a prefix of
    // the expected text and at least 20000 characters long; otherwise the two must match exactly.
    if (text.endsWith(kNotice)) {
        // Past the cap on what a page shows: its beginning, far more than a real result page.
        text.chop(kNotice.size());
        EXPECT_TRUE(expected.startsWith(text)) << "the text shown differs from the page's";
        EXPECT_GE(text.size(), 20000);
    } else {
        // EXPECT_TRUE prints only the two sizes on failure, instead of both strings, which can
        // each run to a megabyte.
        EXPECT_TRUE(text == expected)
            << "the text differs; " << text.size() << " characters kept of " << expected.size();
    }

    // Laid out whole at the box's width: this does not return for a document taller than about
    // 8.4 million pixels.
    doc.setTextWidth(605);
    // Asking for documentSize lays out the whole document at the 605-pixel width set just above.
    // The bound of 8e6 stays under the height at which that call would not return.
    EXPECT_LT(doc.documentLayout()->documentSize().height(), 8e6);
}

// 1 << 20 is 1048576 bytes.
constexpr int kMiB = 1 << 20;

// Each row's name becomes its test name through the final lambda, so names must be unique and use
// only letters, digits and underscores, as these do.
INSTANTIATE_TEST_SUITE_P(
    Probe, HostilePage,
    testing::Values(
        HostileRow{"MarginOfNineMillionPixels",
                   [] { return Page("<p style=\"margin-top:9000000px\">x</p>"); },
                   [] { return std::string("x"); }},
        HostileRow{"LineHeightOfNineMillionPixels",
                   [] { return Page("<p style=\"line-height:9000000px\">x</p>"); },
                   [] { return std::string("x"); }},
        HostileRow{"ImageTenMillionPixelsHigh", [] { return Page("<img height=10000000>x"); },
                   [] { return std::string("x"); }},
        HostileRow{"HundredCellsWithAHugeColspan",
                   [] {
                       // A hundred cells each claim a million columns. The expected text keeps all
                       // 100 x's, whatever happens to the spans.
                       return "<table><tr>" + Repeat("<td colspan=1000000>x</td>", 100) +
                              "</tr></table>";
                   },
                   [] { return Repeat("x", 100); }},
        HostileRow{"TwoSuchRows",
                   [] {
                       // The same hundred-cell row twice, so 200 x's are expected.
                       return "<table>" +
                              Repeat("<tr>" + Repeat("<td colspan=1000000>x</td>", 100) + "</tr>",
                                     2) +
                              "</table>";
                   },
                   [] { return Repeat("x", 200); }},
        HostileRow{"RowspansCoveringTheGrid",
                   [] {
                       // A hundred rows of 60 cells, each cell spanning 100 rows, so under HTML's
                       // table model every later row's cells are pushed right by the spans above
                       // them. All 6000 x's are still expected.
                       return "<table>" +
                              Repeat("<tr>" + Repeat("<td rowspan=100>x</td>", 60) + "</tr>", 100) +
                              "</table>";
                   },
                   [] { return Repeat("x", 6000); }},
        HostileRow{"FiveThousandNestedDivs",
                   [] { return Repeat("<div>", 5000) + "x" + Repeat("</div>", 5000); },
                   [] { return std::string("x"); }},
        HostileRow{"TwentyThousandNestedDivsWithText",
                   [] { return Repeat("<div>y", 20000) + Repeat("</div>z", 20000); },
                   [] { return Repeat("y", 20000) + Repeat("z", 20000); }},
        HostileRow{"FiveThousandNestedHeadings",
                   [] { return Repeat("<h1>", 5000) + "x" + Repeat("</h1>", 5000); },
                   [] { return std::string("x"); }},
        HostileRow{"PageStyleSheetOverAThousandDivs",
                   [] {
                       // The page's own descendant selector is applied across a thousand nested
                       // divs.
                       return "<style>div div { color: red }</style>" + Repeat("<div>", 1000) +
                              "x" + Repeat("</div>", 1000);
                   },
                   [] { return std::string("x"); }},
        HostileRow{"DeepNestingThenUnmatchedEndTags",
                   [] { return Repeat("<b>a", 3000) + Repeat("</i>b", 30000); },
                   [] { return Repeat("a", 3000) + Repeat("b", 30000); }},
        HostileRow{"TablesNestedThreeThousandDeep", [] { return NestedTables(3000); },
                   [] { return NestedTablesText(3000); }},
        HostileRow{"WordOf300KiB", [] { return Page(std::string(300 << 10, 'x')); },
                   [] { return std::string(300 << 10, 'x'); }},
        HostileRow{"WordOfOneMiBInACellEightTablesDeep",
                   [] {
                       // The 1 MiB word sits in the innermost of eight nested table cells.
                       return Repeat("<table><tr><td>", 8) + std::string(kMiB, 'x') +
                              Repeat("</td></tr></table>", 8);
                   },
                   [] { return std::string(kMiB, 'x'); }},
        HostileRow{"FiveThousandMarginsOfTwoThousandPixels",
                   [] { return Repeat("<p style=\"margin-top:2000px\">x</p>", 5000); },
                   [] { return Repeat("x", 5000); }},
        HostileRow{"HalfAMillionLineBreaks", [] { return Repeat("x<br>", 500000); },
                   [] { return Repeat("x", 500000); }},
        HostileRow{
            "FontsGrowingAThousandLevels",
            [] { return Repeat("<font size=7><big><span style=\"font-size:900px\">", 1000) + "x"; },
            [] { return std::string("x"); }}),
    [](const testing::TestParamInfo<HostileRow>& test) { return std::string(test.param.name); });

// --- real result pages --------------------------------------------------------------------------

// A score sheet as results sites of this kind write it: a layout table holding a banner, the
// candidate's details and the scores, fonts everywhere, a notice and two links.
const char* const kLayoutSheet = R"html(<html><head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>成绩查询结果</title>
<link href="css/style.css" rel="stylesheet" type="text/css">
<script language="javascript">function printit() { window.print(); }</script>
</head>
<body bgcolor="#FFFFFF" topmargin="0" leftmargin="0">
<table width="600" border="0" align="center" cellpadding="0" cellspacing="0">
  <tr><td height="170" align="center" valign="middle" bgcolor="#E8F0F8"><img src="images/top.jpg" width="580" height="120"><br>
    <font size="5" face="黑体" color="#003366">2016年下半年普通高中学业水平考试成绩</font></td></tr>
  <tr><td>
    <table width="96%" border="1" align="center" cellpadding="3" cellspacing="0" style="border-collapse: collapse">
      <tr bgcolor="#D0DCE8"><td colspan="4" align="center"><b><font size="3">考生基本信息</font></b></td></tr>
      <tr><td width="20%" align="right"><font size="2">姓名：</font></td><td width="30%"><font size="2">林晓</font></td>
          <td width="20%" align="right"><font size="2">准考证号：</font></td><td width="30%"><font size="2">16010100001</font></td></tr>
      <tr><td align="right"><font size="2">学校：</font></td><td colspan="3"><font size="2">示范市第一中学</font></td></tr>
    </table>
    <br>
    <table width="96%" border="1" align="center" cellpadding="3" cellspacing="0" style="font-size: 12px">
      <tr bgcolor="#D0DCE8"><th width="40%">科目</th><th width="30%">成绩等级</th><th>备注</th></tr>
      <tr><td>语文</td><td align="center"><b>A</b></td><td>&nbsp;</td></tr>
      <tr><td>数学</td><td align="center"><b>A</b></td><td>&nbsp;</td></tr>
      <tr><td>英语</td><td align="center"><b>B</b></td><td>&nbsp;</td></tr>
      <tr><td>物理</td><td align="center"><b>A</b></td><td>&nbsp;</td></tr>
      <tr><td>化学</td><td align="center"><b>B</b></td><td>&nbsp;</td></tr>
      <tr><td>生物</td><td align="center"><b>A</b></td><td>&nbsp;</td></tr>
      <tr><td>思想政治</td><td align="center"><b>B</b></td><td>&nbsp;</td></tr>
      <tr><td>历史</td><td align="center"><b>C</b></td><td><font color="#FF0000">补考</font></td></tr>
      <tr><td>地理</td><td align="center"><b>B</b></td><td>&nbsp;</td></tr>
      <tr><td>信息技术</td><td align="center">合格</td><td>&nbsp;</td></tr>
      <tr><td>通用技术</td><td align="center">合格</td><td>&nbsp;</td></tr>
    </table>
    <p align="center"><font color="#FF0000" size="2">注：考生成绩以各市学考管理部门打印下发的成绩册为准！</font></p>
    <hr width="90%">
    <p align="center" class="comment"><a href="javascript:printit()">打印本页</a> | <a href="index.asp">返回查询</a></p>
  </td></tr>
</table>
</body></html>
)html";

// Tables three deep, headings, a list, emphasis, spans with styles and a centred block.
const char* const kNestedSheet = R"html(<html><head><title>学业水平考试</title>
<style type="text/css">.title { font-size: 16px }</style></head>
<body>
<center><h3>示范省普通高中学业水平考试</h3></center>
<table width="100%" border="0" cellspacing="2" cellpadding="2">
<tr>
<td width="30%" valign="top" bgcolor="#F0F0F0">
  <table width="100%" border="0" cellspacing="0" cellpadding="2">
    <tr><td><strong>考生须知</strong></td></tr>
    <tr><td><ul><li>成绩等级分为 A、B、C、D、E 五等</li><li>E 为不合格</li></ul></td></tr>
  </table>
</td>
<td valign="top">
  <table width="100%" border="1" cellspacing="0" cellpadding="4">
    <tr><td colspan="2" bgcolor="#336699"><font color="#FFFFFF"><b>周宁</b> 的成绩</font></td></tr>
    <tr><td width="50%">
      <table border="0" cellspacing="0" cellpadding="1">
        <tr><td><span style="color: #336699; font-weight: bold">语文</span></td><td>B</td></tr>
        <tr><td><span style="color: #336699; font-weight: bold">数学</span></td><td>C</td></tr>
        <tr><td><span style="color: #336699; font-weight: bold">英语</span></td><td>A</td></tr>
      </table>
    </td><td>
      <table border="0" cellspacing="0" cellpadding="1">
        <tr><td><span style="color: #336699; font-weight: bold">物理</span></td><td><u>D</u></td></tr>
        <tr><td><span style="color: #336699; font-weight: bold">化学</span></td><td>C</td></tr>
        <tr><td><span style="color: #336699; font-weight: bold">生物</span></td><td>B</td></tr>
      </table>
    </td></tr>
    <tr><td colspan="2" align="right"><i>查询时间：2016-12-20 10:31</i></td></tr>
  </table>
</td>
</tr>
</table>
<div align="center" style="margin-top: 8px; color: #666666"><small>版权所有 示范省教育考试院</small></div>
</body></html>
)html";

struct RealPageRow {
    const char* name;
    // Raw bytes in code page 936. They are decoded with BytesToText only for the reference
    // picture.
    std::function<Bytes()> page;  // code page 936, as the box is given it
    // What it should look like, where the sanitizer changes it on purpose (nothing: the page).
    std::function<Bytes()> looks = nullptr;
    friend void PrintTo(const RealPageRow& row, std::ostream* os) { *os << row.name; }
};

// The whole document drawn as the box lays it out.
QImage Render(HypertextBox& box) {
    // Draws at the layout's own document size, so two documents of different heights give images
    // of different sizes, which the size assertion in the test catches.
    QTextDocument* doc = box.document();
    const QSize size = doc->documentLayout()->documentSize().toSize();
    QImage image(size, QImage::Format_RGB32);
    // A new QImage's pixels are not initialised, so filling with white keeps unpainted areas equal
    // in both pictures.
    image.fill(Qt::white);
    QPainter painter(&image);
    doc->drawContents(&painter);
    return image;
}

class RealPage : public testing::TestWithParam<RealPageRow> {};

// The same box at the same width draws the page twice: first through plain setHtml, then through
// setHypertextBytes. Every pixel must match.
TEST_P(RealPage, LooksAsItDidBeforeSanitizing) {
    const Bytes page = GetParam().page();
    HypertextBox box;
    // 605 is the same width the hostile pages are laid out at.
    box.resize(605, 512);
    box.show();
    // Before: the page handed to the box as it is.
    box.document()->setDefaultStyleSheet(ToQString(kHypertextStyleSheet));
    // Decodes either the reference page or the page itself from its bytes into the text that
    // setHtml takes.
    box.setHtml(ToQString(BytesToText(GetParam().looks ? GetParam().looks() : page)));
    const QImage before = Render(box);
    // Replaces the document in the same box, so the second picture differs only by what
    // setHypertextBytes does to the page.
    box.setHypertextBytes(page);
    const QImage after = Render(box);

    // A null image would mean an empty document size; the assertion stops the test before
    // comparing anything.
    ASSERT_FALSE(before.isNull());
    ASSERT_EQ(before.size(), after.size());
    // Counts every differing pixel rather than stopping at the first, so the message tells how
    // much changed.
    int differing = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            differing += before.pixel(x, y) != after.pixel(x, y);
    EXPECT_EQ(differing, 0) << "of " << before.width() * before.height() << " pixels";
    if (differing > 0) {
        // Names the files after the row in the temp directory, so each failing row leaves its own
        // pair of pictures.
        const QString stem = QDir::temp().filePath(QString::fromUtf8(GetParam().name));
        before.save(stem + QStringLiteral("-before.png"));
        after.save(stem + QStringLiteral("-after.png"));
        std::cout << "rendered pages left in " << stem.toStdString() << "-{before,after}.png\n";
    }
}

// The candidate is an index into DemoCandidates, and at() throws std::out_of_range if it is past
// the end.
Bytes DemoPage(size_t candidate) {
    // The window shows the answer without its 18-byte head.
    const std::string answer = demosite::ResultPage(demosite::DemoCandidates().at(candidate));
    // substr throws std::out_of_range if the answer is shorter than its 18-byte head.
    return Bytes(answer.substr(18));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, RealPage,
    testing::Values(RealPageRow{"DemoSiteFirstCandidate", [] { return DemoPage(0); }},
                    RealPageRow{"DemoSiteThirdCandidate", [] { return DemoPage(2); }},
                    // Its print link runs a script: the sanitizer drops the address, so the
                    // link's words show as plain text.
                    RealPageRow{"LayoutTableScoreSheet", [] { return GbkBytes(kLayoutSheet); },
                                [] {
                                    // Works on a copy, so kLayoutSheet stays whole for the page
                                    // lambda.
                                    std::string page = kLayoutSheet;
                                    const std::string link = "<a href=\"javascript:printit()\">";
                                    // Replaces the first print anchor with a bare <a>, so the
                                    // reference shows the link's words with no address. If the
                                    // anchor were missing, find would return npos and replace
                                    // would throw.
                                    page.replace(page.find(link), link.size(), "<a>");
                                    return GbkBytes(page);
                                }},
                    RealPageRow{"NestedTablesScoreSheet", [] { return GbkBytes(kNestedSheet); }}),
    [](const testing::TestParamInfo<RealPageRow>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorlith::apptest

// The bounds on what the result box lays out: deep table nesting is flattened, very long tables
// are cut after whole rows, and ordinary pages pass through untouched.
#include <gtest/gtest.h>

#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "app/PageLimits.h"

using namespace quorlith;

namespace {

// The deepest nesting of tables that QTextDocument builds from the page.
int TableDepth(QTextFrame* frame) {
    int deepest = 0;
    for (QTextFrame* child : frame->childFrames())
        deepest = std::max(deepest, TableDepth(child) + (qobject_cast<QTextTable*>(child) ? 1 : 0));
    return deepest;
}

int TableRows(QTextFrame* frame) {
    int rows = 0;
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) rows += table->rows();
        rows += TableRows(child);
    }
    return rows;
}

QString NestedTables(int depth, const QString& tag = QStringLiteral("table")) {
    QString html = QStringLiteral("<html><body>");
    for (int i = 0; i < depth; ++i)
        html += QStringLiteral("<%1 border=1><tr><td>level%2 ").arg(tag).arg(i);
    for (int i = 0; i < depth; ++i) html += QStringLiteral("</td></tr></%1>").arg(tag);
    return html + QStringLiteral("</body></html>");
}

QString LongTable(int rows) {
    QString html = QStringLiteral("<table>");
    for (int i = 0; i < rows; ++i)
        html += QStringLiteral("<tr><td>row%1</td><td>\u5B66\u8003</td></tr>").arg(i);
    return html + QStringLiteral("</table>");
}

// The long table inside `around` other tables.
QString LongTableInside(int around, int rows) {
    QString html;
    for (int i = 0; i < around; ++i) html += QStringLiteral("<table><tr><td>");
    html += LongTable(rows);
    for (int i = 0; i < around; ++i) html += QStringLiteral("</td></tr></table>");
    return html;
}

}  // namespace

TEST(PageLimits, ARealResultPageComesBackUnchanged) {
    // Three tables, two of them nested, a few dozen rows, Chinese text and a style attribute.
    QString page = QStringLiteral(
        "<html><head><title>\u6210\u7EE9</title></head><body><p>\u3000</p>"
        "<table width=\"600\"><tr><td><table border=\"1\">");
    for (int i = 0; i < 40; ++i)
        page +=
            QStringLiteral("<tr><td>\u8BED\u6587</td><td style=\"color:red\">%1</td></tr>").arg(i);
    page += QStringLiteral(
        "</table></td></tr></table><table><tr><td>end</td></tr></table></body>"
        "</html>");
    EXPECT_EQ(LimitPageLayout(page), page);
}

TEST(PageLimits, TablesNestedThirtyDeepAreFlattenedBelowTheBoundWithTheirTextKept) {
    const QString limited = LimitPageLayout(NestedTables(30));
    QTextDocument doc;
    doc.setHtml(limited);
    EXPECT_EQ(TableDepth(doc.rootFrame()), PageLimits().maxTableDepth);
    const QString text = doc.toPlainText();
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(text.contains(QStringLiteral("level%1 ").arg(i))) << "level " << i;
}

TEST(PageLimits, UpperCaseTagsCountToo) {
    QTextDocument doc;
    doc.setHtml(LimitPageLayout(NestedTables(20, QStringLiteral("TABLE"))));
    EXPECT_EQ(TableDepth(doc.rootFrame()), PageLimits().maxTableDepth);
}

TEST(PageLimits, NestingAtTheBoundIsKept) {
    const QString page = NestedTables(PageLimits().maxTableDepth);
    EXPECT_EQ(LimitPageLayout(page), page);
}

TEST(PageLimits, RowsBeyondTheCellBoundAreLeftOutWhole) {
    PageLimits limits;
    limits.maxTableCells = 101;  // 50 rows of two cells fit, the 51st row does not
    QTextDocument doc;
    doc.setHtml(LimitPageLayout(LongTable(80), limits));
    EXPECT_EQ(TableRows(doc.rootFrame()), 50);
    EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("row49")));
    EXPECT_FALSE(doc.toPlainText().contains(QStringLiteral("row50")));
    EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("\u5B66\u8003")));
}

TEST(PageLimits, CellsInsideOtherTablesWeighDoubleForEachTableAround) {
    PageLimits limits;
    limits.maxTableCells = 1000;
    // Inside two tables each cell counts four: 2 cells a row, 8 a row, and the two rows around
    // count 1 and 2; (1000 - 3) / 8 rows fit.
    QTextDocument doc;
    doc.setHtml(LimitPageLayout(LongTableInside(2, 400), limits));
    EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("row123")));
    EXPECT_FALSE(doc.toPlainText().contains(QStringLiteral("row124")));
    // The same rows in a table of their own are all kept.
    EXPECT_EQ(LimitPageLayout(LongTable(400), limits), LongTable(400));
}

TEST(PageLimits, ThousandsOfLevelsAreParsedWholeAndCutAtTheBound) {
    // Deeper than the parser goes by default. The flattened levels count as cells of the deepest
    // table kept, so the text comes out to where the bound is reached and no further.
    QTextDocument doc;
    doc.setHtml(LimitPageLayout(NestedTables(3000)));
    const QString text = doc.toPlainText();
    EXPECT_EQ(TableDepth(doc.rootFrame()), PageLimits().maxTableDepth);
    EXPECT_TRUE(text.contains(QStringLiteral("level0 ")));
    EXPECT_TRUE(text.contains(QStringLiteral("level100 ")));
    EXPECT_FALSE(text.contains(QStringLiteral("level2999 ")));
}

TEST(PageLimits, AFiveThousandRowScoreTableIsKeptWhole) {
    const QString page = LongTable(5000);
    QTextDocument doc;
    doc.setHtml(LimitPageLayout(page));
    EXPECT_EQ(TableRows(doc.rootFrame()), 5000);
}

TEST(PageLimits, ManyTablesSideBySideAreParsedButKeepTheirShape) {
    // More table tags than the depth bound, none of them nested: rewritten, nothing flattened.
    QString page;
    for (int i = 0; i < 12; ++i)
        page += QStringLiteral("<table><tr><td>t%1</td></tr></table>").arg(i);
    QTextDocument doc;
    doc.setHtml(LimitPageLayout(page));
    EXPECT_EQ(TableRows(doc.rootFrame()), 12);
    EXPECT_EQ(TableDepth(doc.rootFrame()), 1);
}

// The score sheet without a window: the zoom's steps, finding on a document, and a document
// that loads nothing a page names.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>
#include <memory>
#include <ostream>
#include <string>

#include "sheet/PageFinder.h"
#include "sheet/ScoreSheet.h"

namespace quorlith {
namespace {

// --- the zoom's steps ----------------------------------------------------------------------

struct StepRow {
    const char* name;
    int from;
    int steps;
    int to;

    friend void PrintTo(const StepRow& row, std::ostream* os) { *os << row.name; }
};

class ZoomStep : public testing::TestWithParam<StepRow> {};

TEST_P(ZoomStep, GoesToTheNextStepWithinTheBounds) {
    EXPECT_EQ(ScoreSheet::SteppedZoom(GetParam().from, GetParam().steps), GetParam().to);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ZoomStep,
    testing::Values(StepRow{"UpFromAStep", 100, 1, 110}, StepRow{"DownFromAStep", 100, -1, 90},
                    StepRow{"TwoUp", 100, 2, 125},
                    // between two steps: up to the next one above, down to the one below
                    StepRow{"UpFromBetween", 105, 1, 110}, StepRow{"DownFromBetween", 105, -1, 100},
                    StepRow{"StopsAtTheLargest", 300, 1, 300},
                    StepRow{"StopsAtTheSmallest", 50, -3, 50},
                    StepRow{"AboveTheLargest", 400, -1, 300}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SheetZoom, IsClampedToTheSteps) {
    ScoreSheet sheet;
    EXPECT_TRUE(sheet.setZoomPercent(1000));
    EXPECT_EQ(sheet.zoomPercent(), 300);
    EXPECT_FALSE(sheet.setZoomPercent(300));
    EXPECT_TRUE(sheet.setZoomPercent(10));
    EXPECT_EQ(sheet.zoomPercent(), 50);
}

// Larger, the band's rows take more of the document: they stay hidden and are never read.
TEST(SheetBand, HiddenRowsGrowWithTheZoom) {
    ScoreSheet sheet;
    sheet.setHiddenTop(100);
    sheet.setPage(QStringLiteral("<p>first</p>"));
    QObject owner;
    delete sheet.rebuild(&owner, 600);
    EXPECT_EQ(sheet.neverShownRows(), 100);
    EXPECT_EQ(sheet.leastScroll(), 0);
    sheet.setZoomPercent(150);
    delete sheet.rebuild(&owner, 600);
    EXPECT_EQ(sheet.shownZoomPercent(), 150);
    EXPECT_EQ(sheet.neverShownRows(), 150);
    EXPECT_EQ(sheet.leastScroll(), 50);
}

// --- finding -------------------------------------------------------------------------------

TEST(PageFind, CountsEveryMatchLetterCaseIgnored) {
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("Aa a\nb A"));
    PageFinder finder;
    finder.find(doc, QStringLiteral("a"), /*hiddenRows=*/-1, /*fromRow=*/0);
    EXPECT_EQ(finder.count(), 4);
    EXPECT_EQ(finder.current(), 0);
    EXPECT_FALSE(finder.cut());
    EXPECT_EQ(finder.matches()[3].selectedText(), QStringLiteral("A"));
}

TEST(PageFind, StepsWrapAroundAtBothEnds) {
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("x x x"));
    PageFinder finder;
    finder.find(doc, QStringLiteral("x"), -1, 0);
    finder.step(/*forward=*/false);
    EXPECT_EQ(finder.current(), 2);
    finder.step(/*forward=*/true);
    EXPECT_EQ(finder.current(), 0);
}

TEST(PageFind, LeavesOutTheRowsNeverShownAndStartsBelowTheTop) {
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setPlainText(QStringLiteral("x\nx\nx\nx"));
    doc.setTextWidth(400);
    const qreal line = doc.documentLayout()->documentSize().height() / 4;
    PageFinder finder;
    // The first line lies behind the band; the view's top is at the third line.
    finder.find(doc, QStringLiteral("x"), /*hiddenRows=*/line * 1.05, /*fromRow=*/line * 1.9);
    EXPECT_EQ(finder.count(), 3);
    EXPECT_EQ(finder.current(), 1);
}

TEST(PageFind, KeepsAtMostTheBoundAndSaysSo) {
    QTextDocument doc;
    doc.setPlainText(QString(PageFinder::kMaxMatches + 5, u'x'));
    PageFinder finder;
    finder.find(doc, QStringLiteral("x"), -1, 0);
    EXPECT_EQ(finder.count(), PageFinder::kMaxMatches);
    EXPECT_TRUE(finder.cut());
    finder.clear();
    EXPECT_EQ(finder.count(), 0);
    EXPECT_EQ(finder.current(), -1);
}

TEST(PageFind, EmptyTextFindsNothing) {
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("abc"));
    PageFinder finder;
    finder.find(doc, QString(), -1, 0);
    EXPECT_EQ(finder.count(), 0);
    EXPECT_EQ(finder.current(), -1);
}

// --- loading nothing -----------------------------------------------------------------------

// QTextDocument reads a local file named by a page by itself when nothing else answers; the
// sheet's document, and a copy of it, answer with a placeholder for every name.
TEST(SheetDocumentResources, LocalFilesAreNeverRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("p.png"));
    QImage(40, 30, QImage::Format_RGB32).save(picture);
    const QString text = dir.filePath(QStringLiteral("s.css"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("p { color: red }");
    }
    QTextDocument plain;  // the fault this guards against: a plain document reads the file
    ASSERT_EQ(plain.resource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture))
                  .value<QImage>()
                  .width(),
              40);

    SheetDocument sheet;
    const std::unique_ptr<QTextDocument> copy(sheet.clone(&sheet));
    for (QTextDocument* doc : {static_cast<QTextDocument*>(&sheet), copy.get()}) {
        const QImage image =
            doc->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture))
                .value<QImage>();
        EXPECT_EQ(image.size(), QSize(1, 1));
        EXPECT_EQ(
            doc->resource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(text)).toString(),
            QStringLiteral(" "));
    }
}

}  // namespace
}  // namespace quorlith

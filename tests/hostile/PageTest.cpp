// Result pages made to be hard to lay out, posted back to a query from the real window: tables
// nested 30 and 3000 deep, and pages of 10 MiB. Each page is shown (the box holds the page and its
// text is there to read) and the window survives; how long each took is printed.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>

#include "HostileServer.h"
#include "app/MainWindow.h"
#include "support/AppTestSupport.h"
#include "support/ImageFixtures.h"
#include "web/WorkerThread.h"

namespace quorlith::hostile {
namespace {

using namespace std::chrono_literals;

// "您的验证码是正确的", the 18 bytes the window cuts from the front of an answer.
const std::string kHead =
    "\xC4\xFA\xB5\xC4\xD1\xE9\xD6\xA4\xC2\xEB\xCA\xC7\xD5\xFD\xC8\xB7\xB5\xC4";
// "语文" (Chinese, the subject) and "成绩" (score), code page 936.
const std::string kSubject = "\xD3\xEF\xCE\xC4";
const std::string kScore = "\xB3\xC9\xBC\xA8";

constexpr size_t kTenMebibytes = size_t{10} << 20;

std::string NestedTables(int depth) {
    std::string page = "<html><body><p>page-start</p>";
    for (int i = 0; i < depth; ++i)
        page += "<table border=\"1\"><tr><td>level" + std::to_string(i) + " ";
    page += "innermost";
    for (int i = 0; i < depth; ++i) page += "</td></tr></table>";
    return page + "</body></html>";
}

std::string TenMebibytesOfParagraphs() {
    std::string page = "<html><body><p>page-start</p>";
    for (int i = 0; page.size() < kTenMebibytes; ++i)
        page += "<p>line " + std::to_string(i) + " " + kSubject + " " + kScore + " " +
                std::string(60, 'w') + "</p>\r\n";
    return page + "</body></html>";
}

std::string TenMebibyteTable() {
    std::string page = "<html><body><p>page-start</p><table border=\"1\">";
    for (int i = 0; page.size() < kTenMebibytes; ++i)
        page += "<tr><td>" + std::to_string(i) + "</td><td>" + kSubject + "</td><td>" + kScore +
                "</td></tr>\r\n";
    return page + "</table></body></html>";
}

struct PageCase {
    const char* name;
    std::function<std::string()> make;
    std::vector<QString> shownTexts;  // texts that must be there to read in the box
    friend void PrintTo(const PageCase& row, std::ostream* os) { *os << row.name; }
};

class HostilePage : public testing::TestWithParam<PageCase> {};

TEST_P(HostilePage, IsShownAndTheWindowSurvives) {
    const std::string page = GetParam().make();
    const std::string answer = kHead + page;
    const std::string captchaPicture = testing_images::MakeImage("PNG", 40, 16).str();
    HostileServer server;
    server.Handle("/yzm.asp", [&](Connection& c) {
        c.Send(Response("200 OK", "Content-Type: image/png\r\n", captchaPicture));
    });
    server.Handle("/xkcfresult.asp",
                  [&](Connection& c) { c.Send(Response("200 OK", "", answer)); });

    MainWindow window(SiteUrlsForHost(Text(server.Host())));
    window.raiseCreated();
    window.showCentred();
    window.findChild<QLineEdit*>(QStringLiteral("编辑框3"))->setText(QStringLiteral("4711"));

    const auto start = std::chrono::steady_clock::now();
    const apptest::CaughtMessageBox box = apptest::CatchMessageBox([&] {
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
    });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << GetParam().name << ": " << page.size() << " bytes shown in " << seconds
              << " s (query, layout and captcha reload)\n";
    RecordProperty("seconds", std::to_string(seconds));

    EXPECT_FALSE(box.seen);
    HypertextBox* hypertext = window.hypertextBox();
    EXPECT_EQ(hypertext->hypertextBytes().size(), static_cast<qsizetype>(page.size()));
    EXPECT_TRUE(hypertext->hypertextBytes() == QByteArray::fromStdString(page));
    const QString text = hypertext->document()->toPlainText();
    for (const QString& shown : GetParam().shownTexts)
        EXPECT_TRUE(text.contains(shown)) << shown.toStdString();
    // The window goes on: it paints, and the next captcha came after the page.
    EXPECT_FALSE(window.grab().isNull());
    EXPECT_TRUE(window.pictureBox()->hasPicture());
    EXPECT_EQ(window.findChild<QLineEdit*>(QStringLiteral("编辑框3"))->text(), QString());
    EXPECT_TRUE(WaitForWorkerThreads(5s));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostilePage,
    testing::Values(PageCase{"TablesNestedThirtyDeep",
                             [] { return NestedTables(30); },
                             {QStringLiteral("page-start"), QStringLiteral("level0"),
                              QStringLiteral("level29"), QStringLiteral("innermost")}},
                    // Deeper than the box lays out: the text comes out to where its bound is
                    // reached.
                    PageCase{"TablesNestedThreeThousandDeep",
                             [] { return NestedTables(3000); },
                             {QStringLiteral("page-start"), QStringLiteral("level0"),
                              QStringLiteral("level100")}},
                    PageCase{"TenMebibytesOfParagraphs",
                             TenMebibytesOfParagraphs,
                             {QStringLiteral("page-start"), QStringLiteral("line 0 语文 成绩"),
                              QStringLiteral("line 100000 ")}},
                    PageCase{"TenMebibyteTable",
                             TenMebibyteTable,
                             {QStringLiteral("page-start"), QStringLiteral("语文")}}),
    [](const testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorlith::hostile

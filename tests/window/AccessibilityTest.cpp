// What assistive technology and a desktop in another language get from the window: the
// controls' accessible names, the events raised when a captcha or a result page arrives, and
// Qt's own texts in the desktop's language.
#include <gtest/gtest.h>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTranslator>
#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/QtTranslations.h"
#include "support/AppTestSupport.h"
#include "support/ImageFixtures.h"
#include "window/MainWindow.h"
#include "window/StatusLine.h"

namespace quorlith::apptest {
namespace {

const SiteUrls kNowhere = SiteUrlsForHost(RefusingHost());

QString AccessibleText(QWidget* widget, QAccessible::Text which) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(which) : QStringLiteral("<none>");
}

// --- names ------------------------------------------------------------------------------------

struct NameRow {
    const char16_t* control;
    const char16_t* name;

    friend void PrintTo(const NameRow& row, std::ostream* os) {
        *os << QString::fromUtf16(row.control).toStdString();
    }
};

class AccessibleNames : public testing::TestWithParam<NameRow> {};

TEST_P(AccessibleNames, EachControlIsNamed) {
    MainWindow window(kNowhere);
    QWidget* control = window.findChild<QWidget*>(QString::fromUtf16(GetParam().control));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(AccessibleText(control, QAccessible::Name), QString::fromUtf16(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(
    Controls, AccessibleNames,
    testing::Values(NameRow{u"编辑框1", u"准考证号"}, NameRow{u"编辑框2", u"身份证号"},
                    NameRow{u"编辑框3", u"验证码"}, NameRow{u"图片框1", u"验证码图片"},
                    NameRow{u"按钮1", u"查询"}, NameRow{u"简单超文本框1", u"查询结果"}),
    [](const auto& test) { return "Control" + std::to_string(test.index); });

TEST(AccessibleNames, CaptionsLabelTheirBoxes) {
    MainWindow window(kNowhere);
    for (const auto& [label, box] :
         {std::pair{u"标签1", u"编辑框1"}, std::pair{u"标签2", u"编辑框2"},
          std::pair{u"标签3", u"编辑框3"}}) {
        auto* caption = window.findChild<QLabel*>(QString::fromUtf16(label));
        auto* edit = window.findChild<QLineEdit*>(QString::fromUtf16(box));
        ASSERT_TRUE(caption && edit);
        EXPECT_EQ(caption->buddy(), edit);
        bool labelled = false;
        for (const auto& [other, relation] :
             QAccessible::queryAccessibleInterface(edit)->relations(QAccessible::Label)) {
            labelled |= other->object() == caption;
        }
        EXPECT_TRUE(labelled) << QString::fromUtf16(box).toStdString();
    }
}

TEST(AccessibleNames, PictureDescribesHowToGetANewCaptcha) {
    MainWindow window(kNowhere);
    EXPECT_EQ(AccessibleText(window.pictureBox(), QAccessible::Description),
              u"看不清？点击图片或按 F5 换一张"_qs);
}

// --- events -----------------------------------------------------------------------------------

struct HeardEvent {
    QAccessible::Event type;
    QObject* object;
    QString inserted;           // for inserted text
    QString name;               // for a changed name or a notification shown: the name then
    bool notification = false;  // shown, with the role of a notification, and in view
};

std::vector<HeardEvent> heard;

void Listen(QAccessibleEvent* event) {
    HeardEvent h{event->type(), event->object(), QString(), QString()};
    if (event->type() == QAccessible::TextInserted) {
        h.inserted = static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
    }
    if (event->type() == QAccessible::NameChanged) {
        if (QAccessibleInterface* changed = event->accessibleInterface()) {
            h.name = changed->text(QAccessible::Name);
        }
    }
    // What a screen reader speaks without the focus: a notification coming into view.
    if (event->type() == QAccessible::ObjectShow) {
        if (QAccessibleInterface* shown = event->accessibleInterface()) {
            h.notification =
                shown->role() == QAccessible::Notification && !shown->state().invisible;
            h.name = shown->text(QAccessible::Name);
        }
    }
    heard.push_back(h);
}

// Listens to the window's accessibility events as a screen reader's bridge would.
class AccessibleEvents : public testing::Test {
protected:
    void SetUp() override {
        server_.http().Get("/yzm.asp", [this](const httplib::Request&, httplib::Response& r) {
            r.status = captchaStatus_;
            if (r.status != 200) return;
            r.set_content(testing_images::MakeImage("PNG", 30, 10).str(), "image/png");
        });
        server_.http().Post("/xkcfresult.asp",
                            [this](const httplib::Request&, httplib::Response& r) {
                                r.status = status_;
                                r.set_content(Gbk("您的验证码是正确的" + page_), "text/html");
                            });
        ASSERT_TRUE(server_.start());
        window_ = std::make_unique<MainWindow>(SiteOf(server_));
        window_->show();
        heard.clear();
        previous_ = QAccessible::installUpdateHandler(Listen);
        SetAccessibilityActive(true);
        ASSERT_TRUE(QAccessible::isActive());
    }
    void TearDown() override {
        SetAccessibilityActive(false);
        QAccessible::installUpdateHandler(previous_);
        heard.clear();
    }
    // What a screen reader's arrival does: the platform's accessibility becomes active.
    static void SetAccessibilityActive(bool active) {
        if (QPlatformAccessibility* platform =
                QGuiApplicationPrivate::platformIntegration()->accessibility()) {
            platform->setActive(active);
        }
    }
    int count(QAccessible::Event type, QObject* from) const {
        int n = 0;
        for (const HeardEvent& h : heard) n += h.type == type && h.object == from;
        return n;
    }
    // The lines said through notifications shown from owner's children, in order.
    QStringList announced(QObject* owner) const {
        QStringList lines;
        for (const HeardEvent& h : heard) {
            if (h.notification && h.object->parent() == owner) lines << h.name;
        }
        return lines;
    }
    QObject* lastNotice(QObject* owner) const {
        QObject* notice = nullptr;
        for (const HeardEvent& h : heard) {
            if (h.notification && h.object->parent() == owner) notice = h.object;
        }
        return notice;
    }
    QString lastInserted(QObject* from) const {
        QString text;
        for (const HeardEvent& h : heard) {
            if (h.type == QAccessible::TextInserted && h.object == from) text = h.inserted;
        }
        return text;
    }

    HttpServer server_;
    std::atomic<int> status_{200};
    std::atomic<int> captchaStatus_{200};
    // Set before the query, read by the server's thread. The page's first rows lie behind the
    // band, and are never shown nor read out: a heading fills them.
    std::string page_ = "<table height=\"160\"><tr><td>heading</td></tr></table><p>成绩 A</p>";
    std::unique_ptr<MainWindow> window_;
    QAccessible::UpdateHandler previous_ = nullptr;
};

TEST_F(AccessibleEvents, NewCaptchaIsAnnounced) {
    window_->raiseCreated();
    EXPECT_EQ(count(QAccessible::NameChanged, window_->pictureBox()), 1);
    QTest::mouseClick(window_->pictureBox(), Qt::LeftButton);
    EXPECT_EQ(count(QAccessible::NameChanged, window_->pictureBox()), 2);
}

TEST_F(AccessibleEvents, NewResultPageIsReadOut) {
    QTest::mouseClick(window_->findChild<QPushButton*>(u"按钮1"_qs), Qt::LeftButton);
    EXPECT_EQ(count(QAccessible::TextInserted, window_->hypertextBox()), 1);
    EXPECT_EQ(lastInserted(window_->hypertextBox()), u"成绩 A"_qs);
    // said wherever the focus is
    EXPECT_EQ(announced(window_->hypertextBox()), QStringList{u"成绩 A"_qs});
    // and the captcha renewed after it
    EXPECT_EQ(count(QAccessible::NameChanged, window_->pictureBox()), 1);
}

// The status line is heard each time it says something new: the query's wait, the page's
// owner, the captcha's wait; not each second of the count. A screen reader speaks the lines
// shown as notifications: the query's wait and the page's owner, not the captcha's short wait
// nor the owner again after it, nor any second of the count.
TEST_F(AccessibleEvents, StatusLineIsAnnounced) {
    QLabel* line = window_->statusLine();
    window_->findChild<QLineEdit*>(u"编辑框1"_qs)->setText(u"16010100001"_qs);
    QTest::mouseClick(window_->findChild<QPushButton*>(u"按钮1"_qs), Qt::LeftButton);
    QStringList names;
    for (const HeardEvent& h : heard) {
        if (h.type == QAccessible::NameChanged && h.object == line) names << h.name;
    }
    EXPECT_EQ(names,
              (QStringList{u"正在查询…"_qs, u"以下是准考证号 16010100001 的查询结果"_qs,
                           u"正在获取验证码…"_qs, u"以下是准考证号 16010100001 的查询结果"_qs}));
    EXPECT_EQ(AccessibleText(line, QAccessible::Name), u"以下是准考证号 16010100001 的查询结果"_qs);
    const QStringList said{u"正在查询…"_qs, u"以下是准考证号 16010100001 的查询结果"_qs};
    EXPECT_EQ(announced(line), said);

    window_->BeginWait(Activity::kQuery);
    const int before = count(QAccessible::NameChanged, line);
    EXPECT_EQ(announced(line), said + QStringList{u"正在查询…"_qs});
    for (int i = 0; i < 3; ++i) QMetaObject::invokeMethod(window_->waitClock(), "timeout");
    EXPECT_EQ(line->text(), u"正在查询… 3 秒"_qs);
    EXPECT_EQ(count(QAccessible::NameChanged, line), before);
    EXPECT_EQ(announced(line).size(), 3);
    window_->EndWait();
}

// A screen reader reads a notification's name when it gets to the event, which may be after the
// next line was said: a line's notice keeps it while the next lines are said by others.
TEST_F(AccessibleEvents, EachLineKeepsItsNotice) {
    auto* line = window_->statusLine();
    line->showNote(GbkText("一"));
    QObject* first = lastNotice(line);
    ASSERT_NE(first, nullptr);
    for (const char* note : {"二", "三", "四"}) line->showNote(GbkText(note));
    EXPECT_EQ(announced(line), (QStringList{u"一"_qs, u"二"_qs, u"三"_qs, u"四"_qs}));
    EXPECT_NE(lastNotice(line), first);
    EXPECT_EQ(AccessibleText(qobject_cast<QWidget*>(first), QAccessible::Name), u"一"_qs);
}

// No captcha to be had is said after each try, and a captcha had at last says the line without
// it; the wait for a captcha is not said.
TEST_F(AccessibleEvents, CaptchaFailureIsAnnouncedAfterEachTry) {
    captchaStatus_ = 503;
    for (int i = 0; i < 2; ++i) QTest::mouseClick(window_->pictureBox(), Qt::LeftButton);
    captchaStatus_ = 200;
    QTest::mouseClick(window_->pictureBox(), Qt::LeftButton);
    window_->statusLine()->showNote(GbkText("注"));
    // The failure names the site it could not get a captcha from.
    const QString failed = u"验证码加载失败（127.0.0.1:%1）"_qs.arg(server_.port());
    EXPECT_EQ(announced(window_->statusLine()), (QStringList{failed, failed, u"注"_qs}));
}

// A failed query is said, the message box aside; the page box says nothing.
TEST_F(AccessibleEvents, FailureIsAnnounced) {
    status_ = 503;
    CatchMessageBox([this] {
        QTest::mouseClick(window_->findChild<QPushButton*>(u"按钮1"_qs), Qt::LeftButton);
    });
    EXPECT_EQ(announced(window_->statusLine()),
              (QStringList{u"正在查询…"_qs, u"查询未成功：网站出错（HTTP 状态 503）"_qs}));
    EXPECT_TRUE(announced(window_->hypertextBox()).isEmpty());
}

// A score table is heard row by row, cells apart, without the heading the band hides and
// without the document's frame markers; the page before it is heard to go.
TEST_F(AccessibleEvents, NewResultPageIsReadRowByRow) {
    page_ =
        "<table height=\"160\" width=\"100%\"><tr><td>heading</td></tr></table>"
        "<table border=\"1\"><tr><th>科目</th><th>成绩等级</th></tr>"
        "<tr><td>语文</td><td>A</td></tr></table>";
    auto* button = window_->findChild<QPushButton*>(u"按钮1"_qs);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(lastInserted(window_->hypertextBox()), u"科目\t成绩等级\n语文\tA"_qs);
    EXPECT_EQ(count(QAccessible::TextRemoved, window_->hypertextBox()), 0);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(count(QAccessible::TextInserted, window_->hypertextBox()), 2);
    EXPECT_EQ(count(QAccessible::TextRemoved, window_->hypertextBox()), 1);
}

// A table taller than the height the page gives it is stretched: a change of format only, of
// which a screen reader hears nothing.
TEST_F(AccessibleEvents, StretchedTableIsNoChangeOfText) {
    page_ =
        "<table height=\"160\"><tr><td>heading</td></tr></table>"
        "<table height=\"10\"><tr><td>a<br>b<br>c<br>d</td></tr></table>";
    QTest::mouseClick(window_->findChild<QPushButton*>(u"按钮1"_qs), Qt::LeftButton);
    ASSERT_EQ(lastInserted(window_->hypertextBox()), u"a b c d"_qs);  // a cell on one line
    EXPECT_EQ(count(QAccessible::TextUpdated, window_->hypertextBox()), 0);
}

TEST_F(AccessibleEvents, FailedQueryChangesNothingToAnnounce) {
    status_ = 503;
    const CaughtMessageBox caught = CatchMessageBox([this] {
        QTest::mouseClick(window_->findChild<QPushButton*>(u"按钮1"_qs), Qt::LeftButton);
    });
    EXPECT_TRUE(caught.seen);
    EXPECT_EQ(count(QAccessible::TextInserted, window_->hypertextBox()), 0);
    EXPECT_EQ(count(QAccessible::NameChanged, window_->pictureBox()), 0);
}

// --- Qt's own texts ---------------------------------------------------------------------------

// Installs Qt's translations for a locale for the length of a test.
class QtTexts : public testing::Test {
protected:
    void TearDown() override {
        if (translator_) {
            QCoreApplication::removeTranslator(translator_);
            delete translator_;
        }
    }
    QTranslator* translator_ = nullptr;
};

TEST_F(QtTexts, FollowAChineseDesktop) {
    translator_ = InstallQtTranslations(QLocale(QLocale::Chinese, QLocale::China));
    ASSERT_NE(translator_, nullptr) << "qt6-translations-l10n is not installed";

    MainWindow window(kNowhere);
    const CaughtMessageBox caught =
        CatchMessageBox([&window] { window.ShowMessageBox("x", 48, "ERROR"); });
    EXPECT_EQ(caught.okText, u"确定"_qs);

    std::unique_ptr<QMenu> menu(
        window.findChild<QLineEdit*>(u"编辑框1"_qs)->createStandardContextMenu());
    QStringList texts;  // each as "caption<Tab>shortcut"
    for (QAction* action : menu->actions()) texts << action->text().section(u'\t', 0, 0);
    EXPECT_TRUE(texts.contains(u"粘贴(&P)"_qs)) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(u"全选"_qs)) << texts.join(u'|').toStdString();
}

TEST_F(QtTexts, NoneForTheCLocale) {
    translator_ = InstallQtTranslations(QLocale::c());
    EXPECT_EQ(translator_, nullptr);
    const CaughtMessageBox caught = CatchMessageBox([] {
        MainWindow window(kNowhere);
        window.ShowMessageBox("x", 48, "ERROR");
    });
    EXPECT_EQ(caught.okText, u"OK"_qs);
}

}  // namespace
}  // namespace quorlith::apptest

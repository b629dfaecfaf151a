// The real window driven like a user would: against the demo site, and against local servers
// that answer what the demo site never would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "query/SubmitQuery.h"
#include "sheet/QtText.h"
#include "support/AppTestSupport.h"
#include "support/HeldAnswer.h"
#include "support/ImageFixtures.h"
#include "support/LoopbackServer.h"
#include "web/WebAccess.h"
#include "window/MainWindow.h"

namespace quorlith::apptest {
namespace {

const std::string kMarkerUtf8 = "请认真核对考生的会考证号、身份证号和验证码！";

// A user at the window: types into the boxes and presses the button.
class User {
public:
    explicit User(MainWindow& window) : window_(window) {}

    void type(const QString& box, const QString& text) {
        auto* edit = window_.findChild<QLineEdit*>(box);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    void fillIn(const QString& ticket, const QString& identity, const QString& captcha) {
        type(u"编辑框1"_qs, ticket);
        type(u"编辑框2"_qs, identity);
        type(u"编辑框3"_qs, captcha);
    }
    // Puts the text on the clipboard and pastes it into the emptied box.
    void paste(const QString& box, const QString& text) {
        auto* edit = window_.findChild<QLineEdit*>(box);
        edit->setFocus();
        edit->clear();
        QApplication::clipboard()->setText(text);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }
    void query() {
        QTest::mouseClick(window_.findChild<QPushButton*>(u"按钮1"_qs), Qt::LeftButton);
    }
    QString text(const QString& box) { return window_.findChild<QLineEdit*>(box)->text(); }

private:
    MainWindow& window_;
};

struct Snapshot {
    QByteArray picture;
    QByteArray page;
    QString ticket, identity, captcha;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(MainWindow& window) {
    User user(window);
    return Snapshot{window.pictureBox()->pictureBytes(), window.hypertextBox()->hypertextBytes(),
                    user.text(u"编辑框1"_qs), user.text(u"编辑框2"_qs), user.text(u"编辑框3"_qs)};
}

// --- against the demo site --------------------------------------------------------------------

class DemoSiteQuery : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(site_.running()) << "the demo site did not start";
        window_ = std::make_unique<MainWindow>(site_.site());
        window_->raiseCreated();
        window_->showCentred();
        ASSERT_TRUE(window_->pictureBox()->hasPicture());
    }

    DemoSiteProcess site_{{QStringLiteral("--fixed-captcha"), QStringLiteral("4711")}};
    std::unique_ptr<MainWindow> window_;
};

TEST_F(DemoSiteQuery, RightCaptchaShowsTheScoreTable) {
    const QByteArray firstCaptcha = window_->pictureBox()->pictureBytes();
    User user(*window_);
    user.fillIn(u"16010100001"_qs, u"110101200001010010"_qs, u"4711"_qs);
    user.query();

    HypertextBox* box = window_->hypertextBox();
    const std::string page = box->hypertextBytes().toStdString();
    EXPECT_EQ(page.find(kFirstFragment.str()), std::string::npos);
    EXPECT_EQ(page.find(kSecondFragment.str()), std::string::npos);
    EXPECT_EQ(page.rfind(kHeadText.str(), 0), std::string::npos);  // the head text is cut
    EXPECT_EQ(page.rfind("<html>", 0), 0u);

    const QString shown = box->document()->toPlainText();
    EXPECT_TRUE(shown.contains(u"林晓"_qs));
    EXPECT_TRUE(shown.contains(u"思想政治"_qs));
    EXPECT_FALSE(shown.contains(u"注意"_qs));      // the notice is gone
    EXPECT_FALSE(shown.contains(u"学考成绩"_qs));  // and so is every 学考成绩

    // the site's heading lies in the rows that the window never shows; the candidate below
    const int headingBottom =
        box->cursorRect(box->document()->find(u"示范省教育考试院"_qs)).bottom();
    const int candidateTop = box->cursorRect(box->document()->find(u"林晓"_qs)).top();
    EXPECT_LT(headingBottom, 168);
    EXPECT_GE(candidateTop, 168);

    EXPECT_EQ(user.text(u"编辑框1"_qs), u"16010100001"_qs);
    EXPECT_EQ(user.text(u"编辑框2"_qs), u"110101200001010010"_qs);
    EXPECT_EQ(user.text(u"编辑框3"_qs), QString());
    EXPECT_TRUE(window_->pictureBox()->hasPicture());
    EXPECT_NE(window_->pictureBox()->pictureBytes(), firstCaptcha);  // a new captcha

    // the new captcha belongs to the same session: a second query goes through as well
    user.type(u"编辑框3"_qs, u"4711"_qs);
    const CaughtMessageBox second = CatchMessageBox([&user] { user.query(); });
    EXPECT_FALSE(second.seen);
    EXPECT_TRUE(box->document()->toPlainText().contains(u"林晓"_qs));
}

TEST_F(DemoSiteQuery, WrongCaptchaBringsTheErrorBoxAndChangesNothingElse) {
    User user(*window_);
    user.fillIn(u"16010100002"_qs, u"110101200003150025"_qs, u"4711"_qs);
    user.query();
    ASSERT_TRUE(window_->hypertextBox()->document()->toPlainText().contains(u"周宁"_qs));

    user.type(u"编辑框3"_qs, u"1234"_qs);
    const Snapshot before = Take(*window_);
    const CaughtMessageBox caught = CatchMessageBox([&user] { user.query(); });

    ASSERT_TRUE(caught.seen);
    EXPECT_EQ(caught.title, u"ERROR"_qs);
    EXPECT_EQ(caught.text,
              u"请认真核对考生的会考证号、身份证号和验证码！\n核对无误后，请重新输入！"_qs);
    EXPECT_EQ(caught.icon, QMessageBox::Warning);
    EXPECT_EQ(Take(*window_), before);
}

TEST_F(DemoSiteQuery, UnknownCandidateIsRejected) {
    User user(*window_);
    user.fillIn(u"16010100001"_qs, u"110101200003150025"_qs, u"4711"_qs);
    const CaughtMessageBox caught = CatchMessageBox([&user] { user.query(); });
    EXPECT_TRUE(caught.seen);
    EXPECT_EQ(user.text(u"编辑框3"_qs), u"4711"_qs);
}

TEST_F(DemoSiteQuery, OnePressSendsOnePost) {
    User user(*window_);
    user.fillIn(u"16010100001"_qs, u"110101200001010010"_qs, u"4711"_qs);
    user.query();
    EXPECT_EQ(
        site_.queries(),
        (QStringList{u"hkzh=16010100001&sfzh=110101200001010010&yz=4711&B1=%CC%E1%BD%BB"_qs}));
}

// An identity-card number ending in the check character, typed with a small x.
TEST_F(DemoSiteQuery, IdentityNumberEndingInXIsTyped) {
    User user(*window_);
    user.fillIn(u"16010200004"_qs, u"31010120000229004x"_qs, u"4711"_qs);
    EXPECT_EQ(user.text(u"编辑框2"_qs), u"31010120000229004X"_qs);
    const CaughtMessageBox caught = CatchMessageBox([&user] { user.query(); });
    EXPECT_FALSE(caught.seen);
    EXPECT_TRUE(window_->hypertextBox()->document()->toPlainText().contains(u"苏溪"_qs));
    EXPECT_EQ(site_.queries().last(),
              u"hkzh=16010200004&sfzh=31010120000229004X&yz=4711&B1=%CC%E1%BD%BB"_qs);
}

// Values pasted into the boxes, as the site must receive them.
struct PastedRow {
    const char* name;
    const char16_t *ticket, *identity, *captcha;
    const char16_t* candidate;  // whose page comes
    const char16_t* sent;       // the query the site receives
    const char16_t* status;     // the status line afterwards

    friend void PrintTo(const PastedRow& row, std::ostream* os) { *os << row.name; }
};

class PastedValues : public DemoSiteQuery, public testing::WithParamInterface<PastedRow> {};

// The boxes keep what was pasted; what is sent is what typing would have given, and the status
// line names the ticket number that was sent.
TEST_P(PastedValues, AreFoundAsIfTyped) {
    const PastedRow& row = GetParam();
    User user(*window_);
    user.paste(u"编辑框1"_qs, QString::fromUtf16(row.ticket));
    user.paste(u"编辑框2"_qs, QString::fromUtf16(row.identity));
    user.paste(u"编辑框3"_qs, QString::fromUtf16(row.captcha));
    const CaughtMessageBox caught = CatchMessageBox([&user] { user.query(); });
    EXPECT_FALSE(caught.seen);
    EXPECT_TRUE(window_->hypertextBox()->document()->toPlainText().contains(
        QString::fromUtf16(row.candidate)));
    EXPECT_EQ(site_.queries().last(), QString::fromUtf16(row.sent));
    EXPECT_EQ(window_->statusLine()->text(), QString::fromUtf16(row.status));
    EXPECT_EQ(user.text(u"编辑框1"_qs), QString::fromUtf16(row.ticket));
    EXPECT_EQ(user.text(u"编辑框2"_qs), QString::fromUtf16(row.identity));
}

INSTANTIATE_TEST_SUITE_P(
    Pastes, PastedValues,
    testing::Values(
        // copied from a spreadsheet or a message: the line end and the blanks around a value
        PastedRow{"BlanksAroundTheValues", u" 16010100002\r\n", u"\t110101200003150025\u3000",
                  u"4711 ", u"周宁",
                  u"hkzh=16010100002&sfzh=110101200003150025&yz=4711&B1=%CC%E1%BD%BB",
                  u"以下是准考证号 16010100002 的查询结果"},
        // from a document set in full-width forms, with blanks inside the number (a no-break
        // space, an ideographic space) and a small x
        PastedRow{"FullWidthFormsAndInnerBlanks", u"１６０１０２０００\u00A0０４",
                  u"310101 2000\u30000229 004ｘ", u"４７１１", u"苏溪",
                  u"hkzh=16010200004&sfzh=31010120000229004X&yz=4711&B1=%CC%E1%BD%BB",
                  u"以下是准考证号 16010200004 的查询结果"}),
    [](const auto& test) { return std::string(test.param.name); });

// "&" and "=" in a pasted value stay inside their field: no field of their own reaches the
// site.
TEST_F(DemoSiteQuery, PastedAmpersandStaysInItsField) {
    User user(*window_);
    user.fillIn(QString(), u"1"_qs, u"4711"_qs);
    user.paste(u"编辑框1"_qs, u"16010100001&sfzh=110101200001010010"_qs);
    const CaughtMessageBox caught = CatchMessageBox([&user] { user.query(); });
    EXPECT_TRUE(caught.seen);  // the site saw ticket "16010100001&sfzh=..." and identity "1"
    EXPECT_EQ(site_.queries().last(),
              u"hkzh=16010100001%26sfzh%3D110101200001010010&sfzh=1&yz=4711&B1=%CC%E1%BD%BB"_qs);
}

// --- against the demo site misbehaving --------------------------------------------------------

// A page already shown, the boxes filled in, so that any change shows.
void Prepare(MainWindow& window) {
    window.SetHypertextBytes(Control::kResultBox, Bytes(std::string("<p>earlier page</p>")));
    User(window).fillIn(u"16010100001"_qs, u"110101200001010010"_qs, u"4711"_qs);
}

struct FaultRow {
    const char* name;
    QStringList siteArguments;
    int timeLimitSeconds;  // 0: the button is pressed, with the program's 60 seconds
    const char16_t* message;
    const char16_t* status;  // the status line afterwards, PORT standing for the site's port

    friend void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.name; }
};

class DemoSiteFault : public testing::TestWithParam<FaultRow> {};

// Each failure is said in its own words in a warning box titled like the rejection's, and the
// page, the captcha and the boxes stay as they were.
TEST_P(DemoSiteFault, IsSaidAndChangesNothing) {
    const FaultRow& row = GetParam();
    DemoSiteProcess site(QStringList{u"--fixed-captcha"_qs, u"4711"_qs} + row.siteArguments);
    ASSERT_TRUE(site.running());
    MainWindow window(site.site());
    window.raiseCreated();
    window.showCentred();
    ASSERT_TRUE(window.pictureBox()->hasPicture());
    Prepare(window);
    const Snapshot before = Take(window);

    const CaughtMessageBox caught = CatchMessageBox([&] {
        if (row.timeLimitSeconds == 0) {
            User(window).query();
        } else {
            SubmitQuery(window, site.site(), row.timeLimitSeconds);
        }
    });

    ASSERT_TRUE(caught.seen);
    EXPECT_EQ(caught.text, QString::fromUtf16(row.message));
    EXPECT_EQ(caught.title, u"ERROR"_qs);
    EXPECT_EQ(caught.icon, QMessageBox::Warning);
    EXPECT_EQ(window.statusLine()->text(),
              QString::fromUtf16(row.status).replace(u"PORT"_qs, QString::number(site.port())));
    EXPECT_EQ(Take(window), before);
    EXPECT_EQ(site.queries().size(), 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DemoSiteFault,
    testing::Values(FaultRow{"NoAnswer",
                             {u"--query-answer"_qs, u"none"_qs},
                             0,
                             u"无法连接到查询网站。\n请检查网络连接，然后再按“查询”重试。",
                             u"查询未成功：无法连接到查询网站（127.0.0.1:PORT）"},
                    FaultRow{
                        "ServiceUnavailable",
                        {u"--query-answer"_qs, u"503"_qs},
                        0,
                        u"网站出错，没有给出查询结果（HTTP 状态 503）。\n请稍后再按“查询”重试。",
                        u"查询未成功：网站出错（HTTP 状态 503）"},
                    // The answer is held until the site ends: only the limit ends the query.
                    FaultRow{"SlowerThanTheLimit",
                             {u"--query-held"_qs},
                             1,
                             u"网站在规定时间内没有应答，可能正忙。\n请稍后再按“查询”重试。",
                             u"查询未成功：网站在规定时间内没有应答（127.0.0.1:PORT）"}),
    [](const auto& test) { return std::string(test.param.name); });

// A slow answer within the limit: the window is busy meanwhile, then the page comes as usual.
TEST(DemoSiteSlow, AnswerWithinTheLimitIsShown) {
    DemoSiteProcess site({u"--fixed-captcha"_qs, u"4711"_qs, u"--query-held"_qs});
    ASSERT_TRUE(site.running());
    MainWindow window(site.site());
    window.raiseCreated();
    window.showCentred();
    User user(window);
    user.fillIn(u"16010200003"_qs, u"110101199912310035"_qs, u"4711"_qs);
    // Looked at once the site has the query, which holds its answer until then.
    std::optional<bool> busy;
    const WhenTrue arrived([&site] { return !site.queries().isEmpty(); },
                           [&busy, &site] {
                               busy = QGuiApplication::overrideCursor() != nullptr &&
                                      QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
                               site.releaseAnswer();
                           });
    user.query();
    EXPECT_TRUE(arrived.ran());
    EXPECT_EQ(busy, true);
    EXPECT_TRUE(window.hypertextBox()->document()->toPlainText().contains(u"何远"_qs));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(site.queries().size(), 1);
}

// The site serving UTF-8: the page reads right, without its head text or its fragments, and a
// rejection is still caught.
TEST(DemoSiteUtf8, PagesReadRight) {
    DemoSiteProcess site({u"--fixed-captcha"_qs, u"4711"_qs, u"--query-answer"_qs, u"utf-8"_qs});
    ASSERT_TRUE(site.running());
    MainWindow window(site.site());
    window.raiseCreated();
    window.showCentred();
    User user(window);
    user.fillIn(u"16010100001"_qs, u"110101200001010010"_qs, u"4711"_qs);
    user.query();

    const std::string page = window.hypertextBox()->hypertextBytes().toStdString();
    EXPECT_EQ(page.rfind("<html>", 0), 0u);  // 27 bytes of UTF-8 head text cut as 18 of GBK
    EXPECT_EQ(page.find(kFirstFragment.str()), std::string::npos);
    EXPECT_EQ(page.find(kSecondFragment.str()), std::string::npos);
    const QString shown = window.hypertextBox()->document()->toPlainText();
    EXPECT_TRUE(shown.contains(u"林晓"_qs));
    EXPECT_TRUE(shown.contains(u"示范市第一中学"_qs));
    EXPECT_FALSE(shown.contains(u"注意"_qs));
    EXPECT_FALSE(shown.contains(u"学考成绩"_qs));
    EXPECT_EQ(user.text(u"编辑框3"_qs), QString());

    user.type(u"编辑框3"_qs, u"1234"_qs);
    const CaughtMessageBox caught = CatchMessageBox([&user] { user.query(); });
    EXPECT_TRUE(caught.seen);
    EXPECT_EQ(caught.text,
              u"请认真核对考生的会考证号、身份证号和验证码！\n核对无误后，请重新输入！"_qs);
    EXPECT_EQ(site.queries().size(), 2);
}

// The demo site's own answers, as the client receives them before cutting and cleaning.
TEST(DemoSite, AnswersLikeTheResultsSite) {
    DemoSiteProcess site({QStringLiteral("--fixed-captcha"), QStringLiteral("4711")});
    ASSERT_TRUE(site.running());
    const SiteUrls urls = site.site();
    Text captchaUrl = urls.captcha;
    ASSERT_FALSE(WebAccess(captchaUrl).empty());  // sets the session cookie

    auto post = [&urls](const std::string& body) {
        Text url = urls.result;
        return WebAccess(url, 1, Text(), Text(), Bytes(body)).str();
    };
    const std::string found =
        post("hkzh=16010200003&sfzh=110101199912310035&yz=4711&B1=%CC%E1%BD%BB");
    EXPECT_EQ(found.rfind(Gbk("您的验证码是正确的"), 0), 0u);
    EXPECT_NE(found.find(kFirstFragment.str()), std::string::npos);
    EXPECT_NE(found.find(kSecondFragment.str()), std::string::npos);
    EXPECT_NE(found.find(Gbk("何远")), std::string::npos);
    EXPECT_EQ(found.find(kRejectionMarker.str()), std::string::npos);

    for (const std::string& rejected :
         {std::string("hkzh=16010200003&sfzh=110101199912310035&yz=4712&B1=%CC%E1%BD%BB"),
          std::string("hkzh=16010200003&sfzh=110101199912310034&yz=4711&B1=%CC%E1%BD%BB"),
          std::string("hkzh=&sfzh=&yz=&B1=%CC%E1%BD%BB")}) {
        EXPECT_NE(post(rejected).find(kRejectionMarker.str()), std::string::npos) << rejected;
    }
}

class DemoSiteCaptcha : public testing::TestWithParam<const char*> {};

TEST_P(DemoSiteCaptcha, StartUpShowsTheCaptchaAsGif) {
    DemoSiteProcess site({QStringLiteral("--captcha-format"), QString::fromLatin1(GetParam())});
    ASSERT_TRUE(site.running());
    MainWindow window(site.site());
    window.raiseCreated();
    EXPECT_TRUE(window.pictureBox()->hasPicture());
    EXPECT_TRUE(window.pictureBox()->pictureBytes().startsWith("GIF89a"));
}

INSTANTIATE_TEST_SUITE_P(Formats, DemoSiteCaptcha, testing::Values("png", "jpeg"));

// --- against local servers --------------------------------------------------------------------

class LocalSiteQuery : public testing::Test {
protected:
    void SetUp() override {
        server_.http().Get(
            "/yzm.asp", [this](const httplib::Request&, httplib::Response& response) {
                ++captchas_;
                response.set_content(testing_images::MakeImage("PNG", 40, 16).str(), "image/png");
            });
        server_.http().Post("/xkcfresult.asp",
                            [this](const httplib::Request& request, httplib::Response& response) {
                                respond_(request, response);
                            });
        ASSERT_TRUE(server_.start());
        window_ = std::make_unique<MainWindow>(SiteOf(server_));
        window_->raiseCreated();
        window_->showCentred();
    }
    void answerWith(const std::string& body) {
        respond_ = [body](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, "text/html");
        };
    }
    // A page in the box and a captcha typed, so that a change shows.
    void prepare() {
        window_->SetHypertextBytes(Control::kResultBox, Bytes(std::string("<p>earlier</p>")));
        User(*window_).fillIn(u"1"_qs, u"2"_qs, u"3"_qs);
    }

    HttpServer server_;
    std::atomic<int> captchas_{0};
    std::function<void(const httplib::Request&, httplib::Response&)> respond_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(LocalSiteQuery, Utf8RejectionPageIsDetected) {
    answerWith("<html><head><meta charset=\"utf-8\"></head><body><p>" + kMarkerUtf8 +
               "</p></body></html>");
    prepare();
    const int captchasBefore = captchas_;
    const Snapshot before = Take(*window_);
    const CaughtMessageBox caught = CatchMessageBox([this] { User(*window_).query(); });
    EXPECT_TRUE(caught.seen);
    EXPECT_EQ(Take(*window_), before);
    EXPECT_EQ(captchas_, captchasBefore);
}

class ShortAnswer : public LocalSiteQuery, public testing::WithParamInterface<int> {};

TEST_P(ShortAnswer, EmptiesTheBox) {
    answerWith(Gbk("您的验证码是正确的").substr(0, static_cast<size_t>(GetParam())));
    prepare();
    const int captchasBefore = captchas_;
    User user(*window_);
    user.query();
    EXPECT_TRUE(window_->hypertextBox()->document()->toPlainText().isEmpty());
    EXPECT_EQ(captchas_, captchasBefore + 1);
    EXPECT_EQ(user.text(u"编辑框3"_qs), QString());
    EXPECT_EQ(user.text(u"编辑框1"_qs), u"1"_qs);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ShortAnswer, testing::Values(1, 17, 18));

// --- text arrives whole -----------------------------------------------------------------------

struct TextRow {
    const char* name;
    std::string charset;  // named in the Content-Type line
    std::string page;     // what follows the head text, in that charset
    QString shown;        // the box's text

    friend void PrintTo(const TextRow& row, std::ostream* os) { *os << row.name; }
};

class ShownText : public LocalSiteQuery, public testing::WithParamInterface<TextRow> {};

// The box shows exactly the page's text: characters outside code page 936 included, and one
// U+FFFD for each byte of a UTF-8 page that is no UTF-8.
TEST_P(ShownText, IsExactlyThePages) {
    const TextRow& row = GetParam();
    const std::string head = "您的验证码是正确的";
    const std::string answer = (row.charset == "utf-8" ? head : Gbk(head)) + row.page;
    const std::string type = "text/html; charset=" + row.charset;
    respond_ = [answer, type](const httplib::Request&, httplib::Response& response) {
        response.set_content(answer, type);
    };
    User(*window_).query();
    EXPECT_EQ(window_->hypertextBox()->document()->toPlainText(), row.shown);
}

// Zoë, an emoji and عربي in GB18030's four-byte codes
const std::string kZoeGb18030 = "Zo\x81\x30\x8A\x35";
const std::string kEmojiGb18030 = "\x94\x39\xFC\x36";
const std::string kArabicGb18030 =
    "\x81\x31\x85\x37\x81\x31\x84\x39\x81\x31\x84\x30\x81\x31\x87\x34";

INSTANTIATE_TEST_SUITE_P(Pages, ShownText,
                         testing::Values(TextRow{.name = "Utf8LatinWithDiacritics",
                                                 .charset = "utf-8",
                                                 .page = "<p>Zoë, Ñandú, Ærøskøbing, Łódź</p>",
                                                 .shown = u"Zoë, Ñandú, Ærøskøbing, Łódź"_qs},
                                         TextRow{.name = "Utf8Emoji",
                                                 .charset = "utf-8",
                                                 .page = "<p>成绩 😀👍🏽</p>",
                                                 .shown = u"成绩 😀👍🏽"_qs},
                                         TextRow{.name = "Utf8Arabic",
                                                 .charset = "utf-8",
                                                 .page = "<p>النتيجة عربي</p>",
                                                 .shown = u"النتيجة عربي"_qs},
                                         TextRow{.name = "Utf8CjkBeyondTheBasicPlane",
                                                 .charset = "utf-8",
                                                 .page = "<p>𠀀𪚥 林晓</p>",
                                                 .shown = u"𠀀𪚥 林晓"_qs},
                                         TextRow{.name = "Utf8InvalidByteAtStart",
                                                 .charset = "utf-8",
                                                 .page = "\xFF成绩 A",
                                                 .shown = u"\uFFFD成绩 A"_qs},
                                         TextRow{.name = "Utf8InvalidBytesInTheMiddle",
                                                 .charset = "utf-8",
                                                 .page = "成绩\xC0\xAF A",
                                                 .shown = u"成绩\uFFFD\uFFFD A"_qs},
                                         TextRow{.name = "Utf8InvalidByteAtEnd",
                                                 .charset = "utf-8",
                                                 .page = "成绩 A\xFE",
                                                 .shown = u"成绩 A\uFFFD"_qs},
                                         TextRow{.name = "Utf8CutSequenceAtEnd",
                                                 .charset = "utf-8",
                                                 .page = "成绩 A\xE4\xB8",
                                                 .shown = u"成绩 A\uFFFD\uFFFD"_qs},
                                         TextRow{.name = "GbkAsBefore",
                                                 .charset = "gbk",
                                                 .page = Gbk("<p>中文成绩 A</p>"),
                                                 .shown = u"中文成绩 A"_qs},
                                         TextRow{.name = "GbkOneByteEuro",
                                                 .charset = "gbk",
                                                 .page = Gbk("<p>价格 ") + "\x80" + "5</p>",
                                                 .shown = u"价格 €5"_qs},
                                         TextRow{.name = "GbkFourByteLatin",
                                                 .charset = "gbk",
                                                 .page = Gbk("<p>成绩 ") + kZoeGb18030 + "</p>",
                                                 .shown = u"成绩 Zoë"_qs},
                                         TextRow{.name = "GbkFourByteEmoji",
                                                 .charset = "gbk",
                                                 .page = "<p>" + kEmojiGb18030 + "</p>",
                                                 .shown = u"😀"_qs},
                                         TextRow{.name = "GbkFourByteArabic",
                                                 .charset = "gbk",
                                                 .page = "<p>" + kArabicGb18030 + "</p>",
                                                 .shown = u"عربي"_qs}),
                         [](const auto& test) { return std::string(test.param.name); });

// What a query that ran out of time brings back, without waiting for the limit: said, not shown.
TEST_F(LocalSiteQuery, TimeOutTextIsSaidNotShown) {
    answerWith(kTimeoutText.str());
    prepare();
    const Snapshot before = Take(*window_);
    const CaughtMessageBox caught = CatchMessageBox([this] { User(*window_).query(); });
    EXPECT_EQ(caught.text, u"网站在规定时间内没有应答，可能正忙。\n请稍后再按“查询”重试。"_qs);
    EXPECT_EQ(Take(*window_), before);
}

TEST_F(LocalSiteQuery, EmptyAnswerIsSaid) {
    answerWith("");
    prepare();
    const Snapshot before = Take(*window_);
    const CaughtMessageBox caught = CatchMessageBox([this] { User(*window_).query(); });
    EXPECT_EQ(caught.text, u"网站返回了空白页面，没有给出查询结果。\n请稍后再按“查询”重试。"_qs);
    EXPECT_EQ(Take(*window_), before);
}

// An answer past the bound stops its transfer and is said, not shown; so is a redirect of the
// query to another port, which is not followed.
TEST_F(LocalSiteQuery, TooLargeAnswerIsSaidNotShown) {
    answerWith(Gbk("您的验证码是正确的") + std::string(size_t{16} << 20, 'x'));
    prepare();
    const Snapshot before = Take(*window_);
    const CaughtMessageBox caught = CatchMessageBox([this] { User(*window_).query(); });
    EXPECT_EQ(caught.text,
              u"网站返回的页面过大（超过 16 MB），无法显示。\n请稍后再按“查询”重试。"_qs);
    EXPECT_EQ(Take(*window_), before);
}

TEST_F(LocalSiteQuery, RedirectToAnotherPortIsSaidAndNotFollowed) {
    support::LoopbackServer elsewhere;
    const std::string location = elsewhere.Url("/xkcfresult.asp");
    respond_ = [location](const httplib::Request&, httplib::Response& response) {
        response.status = 307;
        response.set_header("Location", location);
    };
    prepare();
    const Snapshot before = Take(*window_);
    const CaughtMessageBox caught = CatchMessageBox([this] { User(*window_).query(); });
    EXPECT_EQ(caught.text,
              u"网站出错，没有给出查询结果（HTTP 状态 307）。\n请稍后再按“查询”重试。"_qs);
    EXPECT_EQ(Take(*window_), before);
    EXPECT_EQ(elsewhere.ConnectionCount(), 0u);
}

// A click during a pending query runs a second query inside the first one's wait; the second
// completes first, and the first then shows its own answer. The first answer is held until the
// second query has ended, and the second query is sent once the first has reached the site.
TEST_F(LocalSiteQuery, QueryDuringAPendingQuery) {
    std::mutex lock;
    std::vector<std::string> bodies;
    support::HeldAnswer firstAnswer;
    respond_ = [&](const httplib::Request& request, httplib::Response& response) {
        bool first;
        {
            std::lock_guard<std::mutex> guard(lock);
            bodies.push_back(request.body);
            first = bodies.size() == 1;
        }
        if (first) firstAnswer.ArriveAndWait();
        response.set_content(Gbk("您的验证码是正确的<p>") + (first ? "first" : "second") + "</p>",
                             "text/html");
    };
    User user(*window_);
    user.fillIn(u"1"_qs, u"2"_qs, u"3"_qs);
    QStringList shown;
    QObject::connect(window_->hypertextBox(), &QTextEdit::textChanged, [&] {
        const QString text = window_->hypertextBox()->document()->toPlainText();
        if (!text.isEmpty() && (shown.isEmpty() || shown.last() != text)) shown << text;
    });
    const WhenTrue second([&firstAnswer] { return firstAnswer.Arrived(); },
                          [&user, &firstAnswer] {
                              user.fillIn(u"9"_qs, u"8"_qs, u"7"_qs);
                              user.query();
                              firstAnswer.Release();
                          });
    user.query();

    EXPECT_TRUE(second.ran());
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0], "hkzh=1&sfzh=2&yz=3&B1=%CC%E1%BD%BB");
    EXPECT_EQ(bodies[1], "hkzh=9&sfzh=8&yz=7&B1=%CC%E1%BD%BB");
    EXPECT_EQ(shown, (QStringList{u"second"_qs, u"first"_qs}));
}

// Two clicks on the picture while the site is slow: the picture ends with the image of the
// first click's request. The first answer is held until the second click's reload has ended,
// and the second click comes once the first request has reached the site.
TEST(CaptchaReload, SecondClickDuringAPendingReload) {
    HttpServer server;
    std::atomic<int> requests{0};
    support::HeldAnswer firstAnswer;
    server.http().Get("/yzm.asp", [&](const httplib::Request&, httplib::Response& response) {
        const bool first = requests++ == 0;
        if (first) firstAnswer.ArriveAndWait();
        // the first answer is a GIF 30 pixels wide, the second one 50
        response.set_content(testing_images::MakeImage("PNG", first ? 30 : 50, 10).str(),
                             "image/png");
    });
    ASSERT_TRUE(server.start());
    MainWindow window(SiteOf(server));
    window.show();
    PictureBox* picture = window.pictureBox();
    const WhenTrue second([&firstAnswer] { return firstAnswer.Arrived(); },
                          [picture, &firstAnswer] {
                              QTest::mouseClick(picture, Qt::LeftButton);
                              firstAnswer.Release();
                          });
    QTest::mouseClick(picture, Qt::LeftButton);

    EXPECT_TRUE(second.ran());
    EXPECT_EQ(requests.load(), 2);
    ASSERT_TRUE(picture->hasPicture());
    EXPECT_EQ(picture->movie()->currentImage().width(), 30);
}

}  // namespace
}  // namespace quorlith::apptest

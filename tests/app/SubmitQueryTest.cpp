// The score query's logic through a fake window: the site's fixed texts, the form body as it
// arrives at a local server, the rejection test, the cut and the fragment removal, and the order
// of the window operations in both branches.
#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "../image/ImageFixtures.h"
#include "AppTestSupport.h"
#include "FakeWindow.h"
#include "app/SubmitQuery.h"
#include "web/WebAccess.h"

namespace quorlith::apptest {
namespace {

// The rejection marker as UTF-8 source text: Gbk() turns it into the code page 936 bytes the site
// sends, and the UTF-8 rows below use it unconverted.
const std::string kMarkerUtf8 = "请认真核对考生的会考证号、身份证号和验证码！";

// Compares through std::string, whose values gtest can print byte by byte when a check fails.
std::string Str(const Text& text) {
    return text.str();
}

// --- the fixed texts --------------------------------------------------------------------------

// The site's notice as the page carries it, three lines joined by CR LF.
const Bytes kNotice = FromHex(
    "3C703EA1A13C2F703E0D0A3C703E3C753E3C666F6E7420636F6C6F723D2223464630303030222073697A65"
    "3D22362220666163653D22BADACCE5223ED7A2D2E2A3BABFBCC9FAB3C9BCA8D2D4B8F7CAD0D1A7BFBCB9DC"
    "C0EDB2BFC3C5B4F2D3A1CFC2B7A2B5C4B3C9BCA8B2E1CEAAD7BCA3A13C2F666F6E743E3C2F753E3C2F703E"
    "0D0A3C703E3C666F6E7420666163653D22BADACCE5222073697A653D2234223E32303136C4EACFC2B0EBC4"
    "EAB8F7BFC6B3C9BCA83C2F666F6E743E3C2F703E");

// Length and content are checked apart, so a wrong size in kFirstFragment is told from a wrong
// byte.
TEST(QueryTexts, FirstFragmentIsTheSitesNoticeByteForByte) {
    const Bytes& expected = kNotice;
    // Guards the hex table itself: a mistyped or dropped hex pair changes the size and stops the
    // test before the fragment is compared against a broken expectation.
    ASSERT_EQ(expected.size(), 192);
    EXPECT_EQ(TextLength(kFirstFragment), 192);
    EXPECT_EQ(TextToBytes(kFirstFragment), expected);
}

// One fixed text per row: its code page 936 bytes and its length as TextLength counts it, in
// bytes. The marker's 22 characters take two bytes each, so 44. The error text adds CR LF (2) and
// a second line of 12 characters (24), so 44 + 2 + 24 = 70.
struct FixedTextCase {
    const char* name;
    const Text* actual;    // the constants live in another file: read them when the test runs
    std::string expected;  // code page 936 bytes
    int32_t length;

    friend void PrintTo(const FixedTextCase& row, std::ostream* os) { *os << row.name; }
};

class FixedTexts : public testing::TestWithParam<FixedTextCase> {};

// Content and length are both checked, so a constant with the right bytes but a wrong stored
// length still fails.
TEST_P(FixedTexts, HoldTheSitesBytes) {
    const FixedTextCase& c = GetParam();
    EXPECT_EQ(Str(*c.actual), c.expected);
    EXPECT_EQ(TextLength(*c.actual), c.length);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FixedTexts,
    testing::Values(FixedTextCase{"RejectionMarker", &kRejectionMarker, Gbk(kMarkerUtf8), 44},
                    FixedTextCase{"HeadText", &kHeadText, Gbk("您的验证码是正确的"), 18},
                    FixedTextCase{"SecondFragment", &kSecondFragment,
                                  "\xD1\xA7\xBF\xBC\xB3\xC9\xBC\xA8", 8},
                    FixedTextCase{"ErrorText", &kErrorText,
                                  Gbk(kMarkerUtf8 + "\r\n核对无误后，请重新输入！"), 70},
                    FixedTextCase{"ErrorTitle", &kErrorTitle, "ERROR", 5}),
    [](const auto& info) { return std::string(info.param.name); });

// The handler test below checks the message box's style against this same 48.
TEST(QueryTexts, ErrorBoxIsAWarning) {
    EXPECT_EQ(kErrorStyle, 48);
}

// --- the form body ----------------------------------------------------------------------------

struct BodyCase {
    const char* name;
    std::string ticket, identity, captcha;
    std::string expected;

    friend void PrintTo(const BodyCase& row, std::ostream* os) { *os << row.name; }
};

class FormBody : public testing::TestWithParam<BodyCase> {};

// The body as the site receives it: posted to the result page, byte for byte.
TEST_P(FormBody, ArrivesAsTyped) {
    const BodyCase& c = GetParam();
    LocalServer server;
    std::mutex lock;
    std::vector<std::string> bodies;
    server.http().Post("/xkcfresult.asp",
                       [&](const httplib::Request& request, httplib::Response& response) {
                           std::lock_guard<std::mutex> guard(lock);
                           bodies.push_back(request.body);
                           response.set_content(Gbk("<p>ok</p>"), "text/html");
                       });
    ASSERT_TRUE(server.start());

    FakeWindow window;
    window.texts[Control::kEdit1] = Text(c.ticket);
    window.texts[Control::kEdit2] = Text(c.identity);
    window.texts[Control::kEdit3] = Text(c.captcha);
    SubmitQuery(window, server.site());

    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0], c.expected);
    EXPECT_EQ(QueryFormBody(Text(c.ticket), Text(c.identity), Text(c.captcha)).str(), c.expected);
}

// The fields go in the order hkzh, sfzh, yz, then B1 with a fixed percent-encoded value. Box
// values go in raw: "%41" stays "%41" and "+" stays "+", with nothing encoded, decoded or trimmed.
// With all boxes empty, only the B1 value is left.
INSTANTIATE_TEST_SUITE_P(
    Bodies, FormBody,
    testing::Values(BodyCase{"AllBoxesEmpty", "", "", "", "hkzh=&sfzh=&yz=&B1=%CC%E1%BD%BB"},
                    BodyCase{"Digits", "16010100001", "110101200001010011", "4711",
                             "hkzh=16010100001&sfzh=110101200001010011&yz=4711&B1=%CC%E1%BD%BB"},
                    // pasted text is not encoded: '&' and '=' make a field of their own
                    BodyCase{"PastedAmpersandAndEquals", "1&x=2", "3", "4",
                             "hkzh=1&x=2&sfzh=3&yz=4&B1=%CC%E1%BD%BB"},
                    BodyCase{"BlanksNotTrimmed", " 12 ", "\xA1\xA1", "",
                             "hkzh= 12 &sfzh=\xA1\xA1&yz=&B1=%CC%E1%BD%BB"},
                    BodyCase{"CodePage936BytesAsTheyAre", "\xD6\xD0", "%41", "+",
                             "hkzh=\xD6\xD0&sfzh=%41&yz=+&B1=%CC%E1%BD%BB"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the rejection test -----------------------------------------------------------------------

struct RejectionCase {
    const char* name;
    Bytes answer;
    bool rejected;

    friend void PrintTo(const RejectionCase& row, std::ostream* os) { *os << row.name; }
};

class Rejection : public testing::TestWithParam<RejectionCase> {};

// Each row is one whole answer as bytes, and the flag tells whether IsRejection must call it a
// rejection.
TEST_P(Rejection, FindsTheMarkerInEitherEncoding) {
    EXPECT_EQ(IsRejection(GetParam().answer), GetParam().rejected);
}

// The marker counts only on a character boundary. A leading \xB0 pairs with the marker's first
// byte, so the marker's character boundaries shift and no match is found. The search also ends at
// a zero byte, so a marker after "ab\0" is not found in either encoding. Half the marker, a result
// page, the time-out text and an empty answer are all no rejection.
INSTANTIATE_TEST_SUITE_P(
    Answers, Rejection,
    testing::Values(
        RejectionCase{"CodePage936Page", GbkBytes("<p>" + kMarkerUtf8 + "</p>"), true},
        RejectionCase{"Utf8Page", Bytes("<p>" + kMarkerUtf8 + "</p>"), true},
        RejectionCase{"Utf8PageOfOnlyTheMarker", Bytes(kMarkerUtf8), true},
        // Read as code page 936, the UTF-8 bytes end in half a character; the converted page
        // that follows must still be searched from its own first character.
        RejectionCase{"Utf8MarkerAtStartWithOddTail", Bytes(kMarkerUtf8 + "。"), true},
        RejectionCase{"MarkerOffCharacterBoundary", Bytes("\xB0" + Gbk(kMarkerUtf8)), false},
        RejectionCase{"MarkerAfterZeroByte", Bytes(std::string("ab\0", 3) + Gbk(kMarkerUtf8)),
                      false},
        RejectionCase{"Utf8MarkerAfterZeroByte", Bytes(std::string("ab\0", 3) + kMarkerUtf8),
                      false},
        RejectionCase{"HalfTheMarker", GbkBytes("请认真核对考生的会考证号"), false},
        RejectionCase{"ResultPage", GbkBytes("您的验证码是正确的<p>成绩</p>"), false},
        RejectionCase{"TimeOutText",
                      GbkBytes("超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中"
                               "的＂超时返回＂的值设置长一些。"),
                      false},
        RejectionCase{"Empty", Bytes(), false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the shown page ---------------------------------------------------------------------------

const std::string kHead = Gbk("您的验证码是正确的");
// The 192-byte notice as a std::string, so page rows can be built by concatenation.
const std::string kF1 = kNotice.str();
const std::string kF2 = "\xD1\xA7\xBF\xBC\xB3\xC9\xBC\xA8";  // 学考成绩
const std::string kTimeout =
    Gbk("超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的＂超时返回＂的值设置长一"
        "些。");

// Replaces only the first occurrence of from. Every call here passes text that contains it.
std::string WithCase(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

// answer is the site's raw page; shown is what ResultPage must return for it.
struct PageCase {
    const char* name;
    std::string answer;
    std::string shown;

    friend void PrintTo(const PageCase& row, std::ostream* os) { *os << row.name; }
};

class ShownPage : public testing::TestWithParam<PageCase> {};

// ResultPage takes bytes and returns bytes, so rows compare exact byte strings with no conversion.
TEST_P(ShownPage, IsCutAndCleaned) {
    EXPECT_EQ(ResultPage(Bytes(GetParam().answer)).str(), GetParam().shown);
}

// The cut drops the first 18 bytes whatever they hold. "12345678901234567890" has 20 bytes, so
// "90" is left. 18 bytes or fewer leave "". The time-out text loses its first nine two-byte
// characters and starts at its nineteenth byte. Fragments are removed only in exact case and on a
// character boundary, every time they occur, and a zero byte ends the page.
INSTANTIATE_TEST_SUITE_P(
    Pages, ShownPage,
    testing::Values(
        PageCase{"HeadCut", kHead + "<p>x</p>", "<p>x</p>"},
        PageCase{"CutCountsBytesNotText", "12345678901234567890", "90"}, PageCase{"Empty", "", ""},
        PageCase{"FewerThanEighteen", "abc", ""}, PageCase{"ExactlyEighteen", kHead, ""},
        PageCase{"Nineteen", kHead + "Z", "Z"},
        PageCase{"ZeroByteEndsPage", kHead + std::string("<p>a</p>\0<p>b</p>", 17), "<p>a</p>"},
        PageCase{"FirstFragmentRemoved", kHead + "A" + kF1 + "B", "AB"},
        PageCase{"FirstFragmentTwice", kHead + kF1 + "x" + kF1, "x"},
        PageCase{"FirstFragmentOtherCaseStays", kHead + WithCase(kF1, "#FF0000", "#ff0000"),
                 WithCase(kF1, "#FF0000", "#ff0000")},
        PageCase{"FirstFragmentOffCharacterBoundaryStays", kHead + "\xB0" + kF1, "\xB0" + kF1},
        PageCase{"SecondFragmentRemoved", kHead + "<th>" + kF2 + "</th>", "<th></th>"},
        PageCase{"SecondFragmentEverywhere", kHead + kF2 + "-" + kF2 + kF2, "-"},
        PageCase{"SecondFragmentOffCharacterBoundaryStays", kHead + "\xB0" + kF2 + ".",
                 "\xB0" + kF2 + "."},
        PageCase{"BothFragments", kHead + kF1 + "\r\n<td>" + kF2 + "</td>", "\r\n<td></td>"},
        // A UTF-8 page keeps its UTF-8 bytes: the fragments are code page 936 bytes.
        PageCase{"Utf8PageUnchanged", kHead + "<td>学考成绩</td>", "<td>学考成绩</td>"},
        PageCase{"TimeOutTextFromItsNineteenthByte", kTimeout,
                 Gbk("不能访问，或者你的网络出现问题，你可以把参数中的＂超时返回＂的值设置长"
                     "一些。")}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the handler ------------------------------------------------------------------------------

class SubmitQueryHandler : public testing::Test {
protected:
    // The result handler captures this and reads answer_ when each request comes in. Each test
    // sets answer_ before calling SubmitQuery. The three boxes start filled, so a test can see
    // which box the handler empties and which it leaves.
    void SetUp() override {
        server_.http().Get("/yzm.asp", [](const httplib::Request&, httplib::Response& response) {
            const Bytes png = testing_images::MakeImage("PNG", 40, 20);
            response.set_content(png.str(), "image/png");
        });
        server_.http().Post("/xkcfresult.asp",
                            [this](const httplib::Request&, httplib::Response& response) {
                                response.set_content(answer_, "text/html");
                            });
        ASSERT_TRUE(server_.start());
        window_.texts[Control::kEdit1] = "16010100001";
        window_.texts[Control::kEdit2] = "110101200001010011";
        window_.texts[Control::kEdit3] = "4711";
    }

    LocalServer server_;
    std::string answer_;
    FakeWindow window_;
};

// The expected order is: read the three boxes, set the page, renew the picture, then empty the
// captcha box. The page is "<p>A</p>" because the 18-byte head is cut and the second fragment
// removed. The picture starts "GIF8", so the window gets a GIF, not the PNG the server sent.
TEST_F(SubmitQueryHandler, ResultShownThenCaptchaRenewedThenCaptchaBoxEmptied) {
    answer_ = kHead + "<p>" + kF2 + "A</p>";
    SubmitQuery(window_, server_.site());

    EXPECT_EQ(window_.calls, (std::vector<std::string>{"read edit1", "read edit2", "read edit3",
                                                       "hypertext hypertext1", "picture picture1",
                                                       "write edit3 ''"}));
    EXPECT_EQ(window_.hypertext.str(), "<p>A</p>");
    EXPECT_EQ(window_.picture.str().substr(0, 4), "GIF8");
    EXPECT_EQ(Str(window_.texts[Control::kEdit1]), "16010100001");
    EXPECT_EQ(Str(window_.texts[Control::kEdit2]), "110101200001010011");
    EXPECT_EQ(Str(window_.texts[Control::kEdit3]), "");
    EXPECT_TRUE(window_.messages.empty());
}

// A rejection shows only the message box. There is no page, no new captcha, and the captcha box
// keeps "4711".
TEST_F(SubmitQueryHandler, RejectionShowsTheErrorBoxAndNothingElse) {
    answer_ = Gbk("<script>alert('" + kMarkerUtf8 + "');</script>");
    SubmitQuery(window_, server_.site());

    EXPECT_EQ(window_.calls,
              (std::vector<std::string>{"read edit1", "read edit2", "read edit3", "message box"}));
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text, kErrorText);
    EXPECT_EQ(window_.messages[0].style, 48);
    EXPECT_EQ(Str(window_.messages[0].title), "ERROR");
    EXPECT_EQ(Str(window_.texts[Control::kEdit3]), "4711");
}

// A UTF-8 rejection page is recognised too, and it also leaves the captcha unrenewed.
TEST_F(SubmitQueryHandler, Utf8RejectionShowsTheErrorBox) {
    answer_ = "<p>" + kMarkerUtf8 + "</p>";
    SubmitQuery(window_, server_.site());
    EXPECT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.pictureCount, 0);
}

// The result address is port 1 on the loopback, where no answer is expected, while the captcha
// still comes from the working server. With no answer, the old page is emptied, one new captcha is
// shown, the captcha box is emptied, and no message box appears.
TEST_F(SubmitQueryHandler, NoAnswerEmptiesThePageAndRenewsTheCaptcha) {
    window_.hypertext = Bytes(std::string("<p>old</p>"));
    const SiteUrls site{server_.site().captcha, Text("http://127.0.0.1:1/xkcfresult.asp")};
    SubmitQuery(window_, site);

    EXPECT_TRUE(window_.messages.empty());
    EXPECT_TRUE(window_.hypertext.empty());
    EXPECT_EQ(window_.pictureCount, 1);
    EXPECT_EQ(Str(window_.texts[Control::kEdit3]), "");
}

}  // namespace
}  // namespace quorlith::apptest

// The score query's logic through a fake window: the site's fixed texts, the form body as it
// arrives at a local server, the rejection test, the failure test, the reading of UTF-8 answers,
// the cut and the fragment removal, and the order of the window operations in every branch.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "FakeWindow.h"
#include "query/QueryAnswer.h"
#include "query/ReloadCaptcha.h"
#include "query/SubmitQuery.h"
#include "support/AppTestSupport.h"
#include "support/HeldAnswer.h"
#include "support/ImageFixtures.h"
#include "support/LoopbackServer.h"
#include "web/ExchangeWorker.h"
#include "web/WebAccess.h"

namespace quorlith::apptest {
namespace {

// Tests the score query, from its fixed code-page-936 texts to what the window shows: first each
// step on its own, then SubmitQuery end to end against local HTTP servers. The table-driven suites
// cover the form body, the status-line parse and the failure decision, the charset check and
// GB18030 conversion, the rejection search, and the cut and fragment removal of the shown page.
// The handler fixtures record every FakeWindow call, so the order of reads, waits, page, status,
// captcha renewal and message box is checked for each branch. The redirect and TLS fixtures check
// that the query stays on its own host and port. The marker is held in UTF-8 so that each case can
// build either encoding of it.
const std::string kMarkerUtf8 = "请认真核对考生的会考证号、身份证号和验证码！";

// Gives a Text's bytes as std::string, so the expectations compare plain byte strings and report
// any mismatch as one.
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

// The size is asserted first, so a wrongly typed hex string stops the test before the content
// comparison. TextLength and TextToBytes then check the constant's stored length and its bytes
// separately, which also catches a length that disagrees with the bytes.
TEST(QueryTexts, FirstFragmentIsTheSitesNoticeByteForByte) {
    const Bytes& expected = kNotice;
    ASSERT_EQ(expected.size(), 192);
    EXPECT_EQ(TextLength(kFirstFragment), 192);
    EXPECT_EQ(TextToBytes(kFirstFragment), expected);
}

// One row per fixed text. The length is in bytes, two for each Chinese character in code page 936:
// the 22-character marker is 44 bytes and the 9-character head text is 18.
struct FixedTextCase {
    const char* name;
    const Text* actual;    // the constants live in another file: read them when the test runs
    std::string expected;  // code page 936 bytes
    int32_t length;

    // Lets gtest print a failing row by its name instead of dumping the struct's bytes.
    friend void PrintTo(const FixedTextCase& row, std::ostream* os) { *os << row.name; }
};

class FixedTexts : public testing::TestWithParam<FixedTextCase> {};

// Both the bytes and the stored length must match. ErrorText, for example, is the marker's 44
// bytes, 2 for CR LF and 24 for twelve more characters: 70 in all.
TEST_P(FixedTexts, HoldTheSitesBytes) {
    const FixedTextCase& c = GetParam();
    EXPECT_EQ(Str(*c.actual), c.expected);
    EXPECT_EQ(TextLength(*c.actual), c.length);
}

// The last argument names each instance after its row, so a failure reads as
// Texts/FixedTexts.HoldTheSitesBytes/HeadText. The names must stay unique and be made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, FixedTexts,
    testing::Values(FixedTextCase{.name = "RejectionMarker",
                                  .actual = &kRejectionMarker,
                                  .expected = Gbk(kMarkerUtf8),
                                  .length = 44},
                    FixedTextCase{.name = "HeadText",
                                  .actual = &kHeadText,
                                  .expected = Gbk("您的验证码是正确的"),
                                  .length = 18},
                    FixedTextCase{.name = "SecondFragment",
                                  .actual = &kSecondFragment,
                                  .expected = "\xD1\xA7\xBF\xBC\xB3\xC9\xBC\xA8",
                                  .length = 8},
                    FixedTextCase{.name = "ErrorText",
                                  .actual = &kErrorText,
                                  .expected = Gbk(kMarkerUtf8 + "\r\n核对无误后，请重新输入！"),
                                  .length = 70},
                    FixedTextCase{.name = "ErrorTitle",
                                  .actual = &kErrorTitle,
                                  .expected = "ERROR",
                                  .length = 5}),
    [](const auto& test) { return std::string(test.param.name); });

// The same value is checked as the style of every error box in the handler tests below.
TEST(QueryTexts, ErrorBoxIsAWarning) {
    EXPECT_EQ(kErrorStyle, 48);
}

// --- the form body ----------------------------------------------------------------------------

struct BodyCase {
    const char* name;
    // Raw code-page-936 contents of the three edit boxes, as the window would hand them over.
    std::string ticket, identity, captcha;
    // The exact urlencoded body. In every row the fields come in the order hkzh, sfzh, yz,
    // followed by the fixed B1 pair.
    std::string expected;

    friend void PrintTo(const BodyCase& row, std::ostream* os) { *os << row.name; }
};

class FormBody : public testing::TestWithParam<BodyCase> {};

// The body as the site receives it: posted to the result page, byte for byte.
TEST_P(FormBody, ArrivesTrimmedAndEncoded) {
    const BodyCase& c = GetParam();
    // A real local server, so the body is checked after it has passed through the HTTP client and
    // over the wire, not only as QueryFormBody builds it.
    HttpServer server;
    // The handler runs on the server's thread, so bodies is only touched while this lock is held.
    std::mutex lock;
    std::vector<std::string> bodies;
    // Records each POST to the result page and answers with a small page, so the query ends
    // through its normal path and not through a failure.
    server.http().Post("/xkcfresult.asp",
                       [&](const httplib::Request& request, httplib::Response& response) {
                           std::lock_guard<std::mutex> guard(lock);
                           bodies.push_back(request.body);
                           response.set_content(Gbk("<p>ok</p>"), "text/html");
                       });
    ASSERT_TRUE(server.start());

    FakeWindow window;
    // The texts are set raw; the trimming, folding and encoding under test all happen inside
    // SubmitQuery.
    window.texts[Control::kTicketEdit] = Text(c.ticket);
    window.texts[Control::kIdentityEdit] = Text(c.identity);
    window.texts[Control::kCaptchaEdit] = Text(c.captcha);
    SubmitQuery(window, SiteOf(server));

    // The lock is taken again only after SubmitQuery has returned, to read what the handler
    // stored.
    std::lock_guard<std::mutex> guard(lock);
    // Exactly one POST must have arrived.
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0], c.expected);
    // The pure builder is checked against the same row, so the form that is sent and the form that
    // is built cannot drift apart.
    EXPECT_EQ(QueryFormBody(Text(c.ticket), Text(c.identity), Text(c.captcha)).str(), c.expected);
}

// Each value is read one two-byte character at a time. Blanks (space, tab, CR, LF and A1 A1) are
// dropped anywhere, A3 full-width forms fold to ASCII, and an x that stands as its own character
// in the identity becomes X. Traced: the identity B0 A1 A1 A1 is the character B0 A1 followed by
// A1 A1 on a boundary, which is dropped, leaving %B0%A1. In the ticket B0 20, the 20 is the
// character's second byte, so it stays and goes out as "+". Letters, digits and - . _ * pass
// unchanged; every other byte, even "~" or "%", becomes %XX.
INSTANTIATE_TEST_SUITE_P(
    Bodies, FormBody,
    testing::Values(
        BodyCase{.name = "AllBoxesEmpty",
                 .ticket = "",
                 .identity = "",
                 .captcha = "",
                 .expected = "hkzh=&sfzh=&yz=&B1=%CC%E1%BD%BB"},
        // digits, "-" and the check character go out byte for byte as they always did
        BodyCase{.name = "Digits",
                 .ticket = "16010100001",
                 .identity = "110101200001010010",
                 .captcha = "4711",
                 .expected = "hkzh=16010100001&sfzh=110101200001010010&yz=4711&B1=%CC%E1%BD%BB"},
        BodyCase{.name = "MinusAndCheckCharacter",
                 .ticket = "16-01",
                 .identity = "11010119991231003X",
                 .captcha = "47-",
                 .expected = "hkzh=16-01&sfzh=11010119991231003X&yz=47-&B1=%CC%E1%BD%BB"},
        // pasted "&" and "=" stay inside their field
        BodyCase{.name = "PastedAmpersandAndEquals",
                 .ticket = "1&x=2",
                 .identity = "3",
                 .captcha = "4",
                 .expected = "hkzh=1%26x%3D2&sfzh=3&yz=4&B1=%CC%E1%BD%BB"},
        BodyCase{.name = "TrailingNewlineAndSpaceTrimmed",
                 .ticket = "16010100001\r\n",
                 .identity = " 1101 \t",
                 .captcha = "\n4711 ",
                 .expected = "hkzh=16010100001&sfzh=1101&yz=4711&B1=%CC%E1%BD%BB"},
        BodyCase{.name = "FullWidthSpacesTrimmed",
                 .ticket = "\xA1\xA1"
                           "12\xA1\xA1",
                 .identity = "\xA1\xA1",
                 .captcha = "",
                 .expected = "hkzh=12&sfzh=&yz=&B1=%CC%E1%BD%BB"},
        // blanks inside a value go too, as they would never have been typed
        BodyCase{.name = "InnerBlanksRemoved",
                 .ticket = "1 2",
                 .identity = "3\xA1\xA1"
                             "4",
                 .captcha = "5\t6",
                 .expected = "hkzh=12&sfzh=34&yz=56&B1=%CC%E1%BD%BB"},
        // full-width digits, "－" and "ｘ" pasted from a document: ASCII, and X in the identity
        BodyCase{.name = "FullWidthFormsFolded",
                 .ticket = "\xA3\xB1\xA3\xB6\xA3\xAD\xA3\xB0\xA3\xB1",
                 .identity = "\xA3\xB1\xA3\xB1\xA1\xA1\xA3\xB0\xA3\xF8",
                 .captcha = "\xA3\xB4 \xA3\xB7",
                 .expected = "hkzh=16-01&sfzh=110X&yz=47&B1=%CC%E1%BD%BB"},
        BodyCase{.name = "SmallXOnlyInTheIdentity",
                 .ticket = "1x",
                 .identity = "11010519491231002x",
                 .captcha = "4\xA3\xD8",
                 .expected = "hkzh=1x&sfzh=11010519491231002X&yz=4X&B1=%CC%E1%BD%BB"},
        // second bytes that are ASCII codes belong to their characters: 81 78 holds "x", B0 20 a
        // space, B0 A3 B1 no full-width digit
        BodyCase{.name = "SecondBytesNeverFolded",
                 .ticket = "\xB0 1",
                 .identity = "\x81x1x",
                 .captcha = "\xB0\xA3\xB1",
                 .expected = "hkzh=%B0+1&sfzh=%81x1X&yz=%B0%A3%B1&B1=%CC%E1%BD%BB"},
        // A1 A1 that is no character of its own (the second byte of 啊, then a lone
        // lead byte) is not a blank
        BodyCase{.name = "FullWidthSpaceOnlyOnCharacterBoundaries",
                 .ticket = "1\xB0\xA1\xA1",
                 .identity = "\xB0\xA1\xA1\xA1",
                 .captcha = "",
                 .expected = "hkzh=1%B0%A1%A1&sfzh=%B0%A1&yz=&B1=%CC%E1%BD%BB"},
        BodyCase{.name = "UnreservedBytesAsTheyAre",
                 .ticket = "aZ09-._*",
                 .identity = "~+/",
                 .captcha = "%41",
                 .expected = "hkzh=aZ09-._*&sfzh=%7E%2B%2F&yz=%2541&B1=%CC%E1%BD%BB"},
        BodyCase{.name = "CodePage936BytesEncoded",
                 .ticket = "\xD6\xD0",
                 .identity = "",
                 .captcha = "",
                 .expected = "hkzh=%D6%D0&sfzh=&yz=&B1=%CC%E1%BD%BB"}),
    [](const auto& test) { return std::string(test.param.name); });

// --- the rejection test -----------------------------------------------------------------------

struct RejectionCase {
    const char* name;
    Bytes answer;
    // False unless the row says otherwise; most rows are pages that must not be taken as a
    // rejection.
    bool rejected = false;

    friend void PrintTo(const RejectionCase& row, std::ostream* os) { *os << row.name; }
};

class Rejection : public testing::TestWithParam<RejectionCase> {};

TEST_P(Rejection, FindsTheMarkerInEitherEncoding) {
    // IsRejection gets only the body, no headers, so each marker must be found whether the page
    // holds it in code page 936 or in UTF-8.
    EXPECT_EQ(IsRejection(GetParam().answer), GetParam().rejected);
}

// The false rows pin down where the search stops. A leading B0 pairs with the marker's first byte,
// so the marker no longer starts on a character and is not found. A zero byte ends the page before
// the marker, in either encoding. Half the marker, a result page, the time-out text and an empty
// answer hold no whole marker.
INSTANTIATE_TEST_SUITE_P(
    Answers, Rejection,
    testing::Values(
        RejectionCase{.name = "CodePage936Page",
                      .answer = GbkBytes("<p>" + kMarkerUtf8 + "</p>"),
                      .rejected = true},
        RejectionCase{
            .name = "Utf8Page", .answer = Bytes("<p>" + kMarkerUtf8 + "</p>"), .rejected = true},
        RejectionCase{
            .name = "Utf8PageOfOnlyTheMarker", .answer = Bytes(kMarkerUtf8), .rejected = true},
        // Read as code page 936, the UTF-8 bytes end in half a character; the converted page
        // that follows must still be searched from its own first character.
        RejectionCase{.name = "Utf8MarkerAtStartWithOddTail",
                      .answer = Bytes(kMarkerUtf8 + "。"),
                      .rejected = true},
        RejectionCase{.name = "MarkerOffCharacterBoundary",
                      .answer = Bytes("\xB0" + Gbk(kMarkerUtf8))},
        RejectionCase{.name = "MarkerAfterZeroByte",
                      .answer = Bytes(std::string("ab\0", 3) + Gbk(kMarkerUtf8))},
        RejectionCase{.name = "Utf8MarkerAfterZeroByte",
                      .answer = Bytes(std::string("ab\0", 3) + kMarkerUtf8)},
        RejectionCase{.name = "HalfTheMarker", .answer = GbkBytes("请认真核对考生的会考证号")},
        RejectionCase{.name = "ResultPage", .answer = GbkBytes("您的验证码是正确的<p>成绩</p>")},
        RejectionCase{
            .name = "TimeOutText",
            .answer = GbkBytes("超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中"
                               "的＂超时返回＂的值设置长一些。")},
        RejectionCase{.name = "Empty", .answer = Bytes()}),
    [](const auto& test) { return std::string(test.param.name); });

// --- the shown page ---------------------------------------------------------------------------

const std::string kHead = Gbk("您的验证码是正确的");
// The bound on an answer, as the message says it to the user ("超过 16 MB").
constexpr size_t kSixteenMiB = size_t{16} << 20;
// The first fragment as std::string, so rows can splice it into an answer with +.
const std::string kF1 = kNotice.str();
const std::string kF2 = "\xD1\xA7\xBF\xBC\xB3\xC9\xBC\xA8";  // 学考成绩
// With no headers, QueryFailure takes this text as a time-out; ResultPage cuts it like any other
// page.
const std::string kTimeout =
    Gbk("超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的＂超时返回＂的值设置长一"
        "些。");

// Replaces the first occurrence of from. from must occur in text; otherwise find yields npos and
// replace throws std::out_of_range.
std::string WithCase(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

struct PageCase {
    const char* name;
    std::string answer;
    // The bytes ResultPage must return: the answer after its first 18 bytes, up to any zero byte,
    // with both fragments removed.
    std::string shown;

    friend void PrintTo(const PageCase& row, std::ostream* os) { *os << row.name; }
};

class ShownPage : public testing::TestWithParam<PageCase> {};

TEST_P(ShownPage, IsCutAndCleaned) {
    // ResultPage takes only the bytes, so the answer's encoding is left as it arrives.
    EXPECT_EQ(ResultPage(Bytes(GetParam().answer)).str(), GetParam().shown);
}

// The cut is a fixed 18 bytes, the head text's length, whatever those bytes hold:
// "12345678901234567890" keeps "90", and the time-out text loses its first nine characters. Each
// fragment is removed at every place where it starts on a character boundary, but only in the
// exact case and encoding given. A lower-case #ff0000, a fragment behind a lone B0 byte, or the
// UTF-8 spelling of the second fragment all stay.
INSTANTIATE_TEST_SUITE_P(
    Pages, ShownPage,
    testing::Values(
        PageCase{.name = "HeadCut", .answer = kHead + "<p>x</p>", .shown = "<p>x</p>"},
        PageCase{.name = "CutCountsBytesNotText", .answer = "12345678901234567890", .shown = "90"},
        PageCase{.name = "Empty", .answer = "", .shown = ""},
        PageCase{.name = "FewerThanEighteen", .answer = "abc", .shown = ""},
        PageCase{.name = "ExactlyEighteen", .answer = kHead, .shown = ""},
        PageCase{.name = "Nineteen", .answer = kHead + "Z", .shown = "Z"},
        PageCase{.name = "ZeroByteEndsPage",
                 .answer = kHead + std::string("<p>a</p>\0<p>b</p>", 17),
                 .shown = "<p>a</p>"},
        PageCase{.name = "FirstFragmentRemoved", .answer = kHead + "A" + kF1 + "B", .shown = "AB"},
        PageCase{.name = "FirstFragmentTwice", .answer = kHead + kF1 + "x" + kF1, .shown = "x"},
        PageCase{.name = "FirstFragmentOtherCaseStays",
                 .answer = kHead + WithCase(kF1, "#FF0000", "#ff0000"),
                 .shown = WithCase(kF1, "#FF0000", "#ff0000")},
        PageCase{.name = "FirstFragmentOffCharacterBoundaryStays",
                 .answer = kHead + "\xB0" + kF1,
                 .shown = "\xB0" + kF1},
        PageCase{.name = "SecondFragmentRemoved",
                 .answer = kHead + "<th>" + kF2 + "</th>",
                 .shown = "<th></th>"},
        PageCase{.name = "SecondFragmentEverywhere",
                 .answer = kHead + kF2 + "-" + kF2 + kF2,
                 .shown = "-"},
        PageCase{.name = "SecondFragmentOffCharacterBoundaryStays",
                 .answer = kHead + "\xB0" + kF2 + ".",
                 .shown = "\xB0" + kF2 + "."},
        PageCase{.name = "BothFragments",
                 .answer = kHead + kF1 + "\r\n<td>" + kF2 + "</td>",
                 .shown = "\r\n<td></td>"},
        // A UTF-8 page keeps its UTF-8 bytes: the fragments are code page 936 bytes.
        PageCase{.name = "Utf8PageUnchanged",
                 .answer = kHead + "<td>学考成绩</td>",
                 .shown = "<td>学考成绩</td>"},
        PageCase{
            .name = "TimeOutTextFromItsNineteenthByte",
            .answer = kTimeout,
            .shown = Gbk("不能访问，或者你的网络出现问题，你可以把参数中的＂超时返回＂的值设置长"
                         "一些。")}),
    [](const auto& test) { return std::string(test.param.name); });

// --- the failure test -------------------------------------------------------------------------

struct StatusCase {
    const char* name;
    std::string headers;
    // The three-digit code from the first line, or 0 when there is none.
    int32_t status;

    friend void PrintTo(const StatusCase& row, std::ostream* os) { *os << row.name; }
};

class StatusLine : public testing::TestWithParam<StatusCase> {};

TEST_P(StatusLine, GivesTheStatusCode) {
    // HttpStatus reads only the first line, so a 503 on a later line counts for nothing.
    EXPECT_EQ(HttpStatus(Text(GetParam().headers)), GetParam().status);
}

// A code is exactly three digits after the version, with or without a reason after it. 5030 and 50
// both give 0, as do empty headers and headers that begin with another line.
INSTANTIATE_TEST_SUITE_P(
    Headers, StatusLine,
    testing::Values(
        StatusCase{.name = "Ok", .headers = "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n", .status = 200},
        StatusCase{
            .name = "Busy", .headers = "HTTP/1.1 503 Service Unavailable\r\n\r\n", .status = 503},
        StatusCase{.name = "Http2WithoutReason", .headers = "HTTP/2 404\r\n\r\n", .status = 404},
        StatusCase{
            .name = "Http10", .headers = "HTTP/1.0 500 Internal Server Error\r\n", .status = 500},
        StatusCase{.name = "NothingReceived", .headers = "", .status = 0},
        StatusCase{.name = "NoStatusLine", .headers = "Server: x\r\n503\r\n", .status = 0},
        StatusCase{.name = "FourDigits", .headers = "HTTP/1.1 5030 X\r\n", .status = 0},
        StatusCase{.name = "TwoDigits", .headers = "HTTP/1.1 50 X\r\n", .status = 0}),
    [](const auto& test) { return std::string(test.param.name); });

// Headers of a plain success, for rows whose answer is judged by its body alone.
const std::string kOkHeaders = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";

struct FailureCase {
    const char* name;
    std::string answer;
    std::string headers;
    Text message;            // empty: the answer is a page to show
    bool overBound = false;  // the exchange refused the answer for its size

    friend void PrintTo(const FailureCase& row, std::ostream* os) { *os << row.name; }
};

class Failure : public testing::TestWithParam<FailureCase> {};

TEST_P(Failure, IsToldByItsMessage) {
    // Both sides go through Str, so an empty Text, meaning the page is shown, compares as an empty
    // string.
    EXPECT_EQ(
        Str(QueryFailure(Bytes(GetParam().answer), Text(GetParam().headers), GetParam().overBound)),
        Str(GetParam().message));
}

// Row by row: a refused size takes precedence over the no-header cases. With no headers, the
// time-out text means a time-out, an empty answer means the site was unreachable, and any other
// answer is shown. With headers, a status of 400 or more gives the error with its code. An empty
// body under 307 or 502 does too, while under 200 it says the page was blank. A body under 18
// bytes, or one behind a 302 or 399 status, is still shown.
INSTANTIATE_TEST_SUITE_P(
    Answers, Failure,
    testing::Values(
        FailureCase{
            .name = "Page", .answer = kHead + "<p>x</p>", .headers = kOkHeaders, .message = Text()},
        FailureCase{.name = "ShortPage", .answer = "abc", .headers = kOkHeaders, .message = Text()},
        FailureCase{.name = "PageWithoutHeaders",
                    .answer = kHead + "<p>x</p>",
                    .headers = "",
                    .message = Text()},
        FailureCase{.name = "RedirectPage",
                    .answer = "<p>moved</p>",
                    .headers = "HTTP/1.1 302 Found\r\n\r\n",
                    .message = Text()},
        FailureCase{.name = "Status399",
                    .answer = "<p>x</p>",
                    .headers = "HTTP/1.1 399 Odd\r\n\r\n",
                    .message = Text()},
        FailureCase{
            .name = "TimeOut", .answer = kTimeout, .headers = "", .message = kTimedOutMessage},
        FailureCase{
            .name = "NothingReceived", .answer = "", .headers = "", .message = kUnreachableMessage},
        FailureCase{.name = "EmptyBody",
                    .answer = "",
                    .headers = kOkHeaders,
                    .message = kEmptyAnswerMessage},
        FailureCase{.name = "Status400",
                    .answer = "<p>bad</p>",
                    .headers = "HTTP/1.1 400 Bad Request\r\n\r\n",
                    .message = ErrorStatusMessage(400)},
        FailureCase{.name = "BusyPage",
                    .answer = kHead + "<h1>Service Unavailable</h1>",
                    .headers = "HTTP/1.1 503 Service Unavailable\r\n\r\n",
                    .message = ErrorStatusMessage(503)},
        FailureCase{.name = "EmptyErrorPage",
                    .answer = "",
                    .headers = "HTTP/1.1 502 Bad Gateway\r\n\r\n",
                    .message = ErrorStatusMessage(502)},
        // a redirect the exchange did not follow comes back without its body
        FailureCase{.name = "RedirectNotFollowed",
                    .answer = "",
                    .headers = "HTTP/1.1 307 Temporary Redirect\r\nLocation: http://x/\r\n\r\n",
                    .message = ErrorStatusMessage(307)},
        FailureCase{.name = "OverTheBound",
                    .answer = "",
                    .headers = "",
                    .message = kTooLargeMessage,
                    .overBound = true}),
    [](const auto& test) { return std::string(test.param.name); });

// Each message gives the cause, then CR LF, then the same line asking the user to retry;
// ErrorStatusMessage puts the code into the first line.
TEST(FailureMessages, SayWhatHappenedInCodePage936) {
    EXPECT_EQ(Str(kTimedOutMessage),
              Gbk("网站在规定时间内没有应答，可能正忙。\r\n请稍后再按“查询”重试。"));
    EXPECT_EQ(Str(kUnreachableMessage),
              Gbk("无法连接到查询网站。\r\n请检查网络连接，然后再按“查询”重试。"));
    EXPECT_EQ(Str(kEmptyAnswerMessage),
              Gbk("网站返回了空白页面，没有给出查询结果。\r\n请稍后再按“查询”重试。"));
    EXPECT_EQ(Str(ErrorStatusMessage(503)),
              Gbk("网站出错，没有给出查询结果（HTTP 状态 503）。\r\n请稍后再按“查询”重试。"));
    EXPECT_EQ(Str(kTooLargeMessage),
              Gbk("网站返回的页面过大（超过 16 MB），无法显示。\r\n请稍后再按“查询”重试。"));
}

// --- UTF-8 answers ----------------------------------------------------------------------------

struct CharsetCase {
    const char* name;
    std::string headers;
    std::string page;
    // Whether the answer is to be read as UTF-8.
    bool utf8 = false;

    friend void PrintTo(const CharsetCase& row, std::ostream* os) { *os << row.name; }
};

class DeclaredCharset : public testing::TestWithParam<CharsetCase> {};

TEST_P(DeclaredCharset, DecidesWhetherTheAnswerIsUtf8) {
    // DeclaresUtf8 also gets the body because, when the headers name no charset, a meta tag in the
    // page decides.
    EXPECT_EQ(DeclaresUtf8(Bytes(GetParam().page), Text(GetParam().headers)), GetParam().utf8);
}

// The tag's charset attribute lies 18 bytes into this string, which matters for the 1024-byte row
// below.
const std::string kMetaUtf8 = "<html><head><meta charset=\"utf-8\"></head><body>";
const std::string kHttpEquivUtf8 =
    "<html><head><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; Charset=UTF-8\">";
const std::string kHttpEquivGbk =
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">";

// A charset in the Content-Type header decides whenever there is one, in any case, quoted or spelt
// UTF8. Otherwise the first meta tag carrying a charset decides, even when it comes after the head
// text, so gb2312 before utf-8 means not UTF-8. With 1020 spaces in front, kMetaUtf8's tag starts
// at byte 1032, past the first 1024 bytes, so it is not seen. A charset= outside a meta tag, or in
// some other header, counts for nothing.
INSTANTIATE_TEST_SUITE_P(
    Answers, DeclaredCharset,
    testing::Values(
        CharsetCase{.name = "HeaderUtf8",
                    .headers = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n",
                    .page = "<p>x</p>",
                    .utf8 = true},
        CharsetCase{.name = "HeaderQuotedUtf8UpperCase",
                    .headers = "HTTP/1.1 200 OK\r\ncontent-type: text/html;charset=\"UTF8\"\r\n",
                    .page = "",
                    .utf8 = true},
        CharsetCase{.name = "HeaderGbkWinsOverMeta",
                    .headers = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=GBK\r\n",
                    .page = kMetaUtf8},
        CharsetCase{.name = "HeaderWithoutCharsetLeavesItToMeta",
                    .headers = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n",
                    .page = kMetaUtf8,
                    .utf8 = true},
        CharsetCase{.name = "MetaCharset", .headers = "", .page = kMetaUtf8, .utf8 = true},
        CharsetCase{.name = "MetaHttpEquiv", .headers = "", .page = kHttpEquivUtf8, .utf8 = true},
        CharsetCase{.name = "MetaAfterTheHeadText",
                    .headers = "",
                    .page = kHead + kHttpEquivUtf8,
                    .utf8 = true},
        CharsetCase{.name = "MetaGb2312", .headers = "", .page = kHttpEquivGbk},
        CharsetCase{.name = "FirstMetaWithACharsetDecides",
                    .headers = "",
                    .page = kHttpEquivGbk + kMetaUtf8},
        CharsetCase{.name = "MetaBeyondTheFirst1024Bytes",
                    .headers = "",
                    .page = std::string(1020, ' ') + kMetaUtf8},
        CharsetCase{
            .name = "CharsetOutsideAnyMetaTag", .headers = "", .page = "<p>charset=utf-8</p>"},
        CharsetCase{.name = "OtherHeaderNamingACharset",
                    .headers = "HTTP/1.1 200 OK\r\nX-Note: charset=utf-8\r\n",
                    .page = "<p>x</p>"},
        CharsetCase{
            .name = "NothingDeclared", .headers = "HTTP/1.1 200 OK\r\n", .page = "<p>x</p>"}),
    [](const auto& test) { return std::string(test.param.name); });

const std::string kUtf8Header = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n";
// Names gbk, so the answer passes on as it was received.
const std::string kGbkHeader = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gbk\r\n";
// U+FFFD, and Zoë, an emoji and عربي (Arabic), in GB18030
const std::string kFffd = "\x84\x31\xA4\x37";
const std::string kZoeGb18030 = "Zo\x81\x30\x8A\x35";
const std::string kEmojiGb18030 = "\x94\x39\xFC\x36";
const std::string kArabicGb18030 =
    "\x81\x31\x85\x37\x81\x31\x84\x39\x81\x31\x84\x30\x81\x31\x87\x34";

struct DisplayCase {
    const char* name;
    std::string headers = "";  // none: the page's own <meta> decides
    std::string answer;
    std::string expected;  // GB18030

    friend void PrintTo(const DisplayCase& row, std::ostream* os) { *os << row.name; }
};

class AnswerForDisplay : public testing::TestWithParam<DisplayCase> {};

TEST_P(AnswerForDisplay, IsGb18030WithEveryCharacterKept) {
    // AnswerInGb18030 converts only an answer declared UTF-8. Anything else comes back byte for
    // byte, which is why GBK holding four-byte GB18030 codes passes unchanged.
    EXPECT_EQ(AnswerInGb18030(Bytes(GetParam().answer), Text(GetParam().headers)).str(),
              GetParam().expected);
}

// Bad UTF-8 costs only its own bytes. D6 expects a continuation byte but meets D0, giving one
// U+FFFD; D0 then meets "<", giving a second; the final FF gives a third. The valid characters
// between them are converted. A zero byte is kept as a character, and characters outside code page
// 936 take their four-byte GB18030 codes.
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerForDisplay,
    testing::Values(DisplayCase{.name = "Utf8DeclaredInTheMeta",
                                .answer = kMetaUtf8 + "<td>学考成绩</td>",
                                .expected = Gbk(kMetaUtf8 + "<td>学考成绩</td>")},
                    DisplayCase{.name = "Utf8OutsideCodePage936",
                                .headers = kUtf8Header,
                                .answer = "<p>Zoë 😀 عربي</p>",
                                .expected = "<p>" + kZoeGb18030 + " " + kEmojiGb18030 + " " +
                                            kArabicGb18030 + "</p>"},
                    // one byte that is no UTF-8 no longer leaves the whole page unconverted
                    DisplayCase{
                        .name = "Utf8WithInvalidBytesKeepsTheRest",
                        .answer = kMetaUtf8 + "\xD6\xD0<td>学</td>\xFF",
                        .expected = Gbk(kMetaUtf8) + kFffd + kFffd + Gbk("<td>学</td>") + kFffd},
                    DisplayCase{.name = "Utf8ZeroByteKept",
                                .headers = kUtf8Header,
                                .answer = std::string("a\0学", 5),
                                .expected = "a" + std::string(1, '\0') + Gbk("学")},
                    DisplayCase{.name = "NothingDeclaredAsReceived",
                                .answer = "<td>学考成绩</td>",
                                .expected = "<td>学考成绩</td>"},
                    DisplayCase{.name = "GbkWithFourByteCodesAsReceived",
                                .headers = kGbkHeader,
                                .answer = Gbk("<p>成绩 ") + kZoeGb18030 + "</p>",
                                .expected = Gbk("<p>成绩 ") + kZoeGb18030 + "</p>"}),
    [](const auto& test) { return std::string(test.param.name); });

// --- the handler ------------------------------------------------------------------------------

const std::vector<std::string> kReadThenWait = {"read edit1", "read edit2", "read edit3",
                                                "begin wait", "end wait"};

// Appends more to a copy of calls, building a branch's expected call list from the common start.
// calls is taken by value, so kReadThenWait stays unchanged.
std::vector<std::string> Then(std::vector<std::string> calls, std::vector<std::string> more) {
    calls.insert(calls.end(), more.begin(), more.end());
    return calls;
}

// Each test sets status_, answer_ and contentType_ before calling SubmitQuery; the handlers serve
// what those fields hold and a fixed 40 by 20 PNG captcha.
class SubmitQueryHandler : public testing::Test {
protected:
    void SetUp() override {
        server_.http().Get("/yzm.asp", [](const httplib::Request&, httplib::Response& response) {
            const Bytes png = testing_images::MakeImage("PNG", 40, 20);
            response.set_content(png.str(), "image/png");
        });
        // Reads the fixture's fields when the request arrives, so a test chooses the answer only
        // by setting them before SubmitQuery.
        server_.http().Post("/xkcfresult.asp",
                            [this](const httplib::Request&, httplib::Response& response) {
                                response.status = status_;
                                response.set_content(answer_, contentType_);
                            });
        ASSERT_TRUE(server_.start());
        // Every box holds a plausible entry, so the form is complete and the branch is chosen by
        // the answer alone.
        window_.texts[Control::kTicketEdit] = "16010100001";
        window_.texts[Control::kIdentityEdit] = "110101200001010010";
        window_.texts[Control::kCaptchaEdit] = "4711";
    }

    HttpServer server_;
    // 200 unless a test sets another status.
    int status_ = 200;
    std::string answer_;
    std::string contentType_ = "text/html";
    FakeWindow window_;
};

TEST_F(SubmitQueryHandler, ResultShownThenCaptchaRenewedThenCaptchaBoxEmptied) {
    // The head text is there to be cut and the second fragment to be removed, leaving <p>A</p>.
    answer_ = kHead + "<p>" + kF2 + "A</p>";
    SubmitQuery(window_, SiteOf(server_));

    // After the page and the status, the captcha is fetched again under its own wait and shown;
    // only then is the captcha box emptied. The ticket and identity boxes keep what was typed.
    EXPECT_EQ(window_.calls,
              Then(kReadThenWait, {"hypertext hypertext1", "status", "begin captcha wait",
                                   "end wait", "picture picture1", "write edit3 ''"}));
    // the page is named by the ticket number as it was sent
    ASSERT_EQ(window_.statuses.size(), 1u);
    EXPECT_EQ(Str(window_.statuses[0].ticket), "16010100001");
    EXPECT_EQ(Str(window_.statuses[0].failure), "");
    EXPECT_EQ(window_.hypertext.str(), "<p>A</p>");
    // The server sends a PNG, yet the window receives GIF bytes, so the captcha is converted
    // before it is shown.
    EXPECT_EQ(window_.picture.str().substr(0, 4), "GIF8");
    EXPECT_EQ(Str(window_.texts[Control::kTicketEdit]), "16010100001");
    EXPECT_EQ(Str(window_.texts[Control::kIdentityEdit]), "110101200001010010");
    EXPECT_EQ(Str(window_.texts[Control::kCaptchaEdit]), "");
    EXPECT_TRUE(window_.messages.empty());
}

TEST_F(SubmitQueryHandler, RejectionShowsTheErrorBoxAndNothingElse) {
    answer_ = Gbk("<script>alert('" + kMarkerUtf8 + "');</script>");
    SubmitQuery(window_, SiteOf(server_));

    // A rejection leaves the page, the captcha picture and the captcha box alone; only the status
    // line and the error box change.
    EXPECT_EQ(window_.calls, Then(kReadThenWait, {"status", "message box"}));
    ASSERT_EQ(window_.statuses.size(), 1u);
    EXPECT_EQ(Str(window_.statuses[0].failure),
              Gbk("查询未成功：请核对准考证号、身份证号和验证码"));
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text, kErrorText);
    EXPECT_EQ(window_.messages[0].style, 48);
    EXPECT_EQ(Str(window_.messages[0].title), "ERROR");
    // Unlike after a shown result, the captcha box is not emptied on a rejection.
    EXPECT_EQ(Str(window_.texts[Control::kCaptchaEdit]), "4711");
}

TEST_F(SubmitQueryHandler, Utf8RejectionShowsTheErrorBox) {
    // No charset is declared, so the marker has to be found in the UTF-8 bytes themselves.
    answer_ = "<p>" + kMarkerUtf8 + "</p>";
    SubmitQuery(window_, SiteOf(server_));
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text, kErrorText);
    // No captcha reload follows a rejection.
    EXPECT_EQ(window_.pictureCount, 0);
}

// A rejection page sent with an error status is still a rejection.
TEST_F(SubmitQueryHandler, RejectionWinsOverAnErrorStatus) {
    // With the rejection test placed after the status test, this 500 would give the error-status
    // message instead.
    status_ = 500;
    answer_ = Gbk("<p>" + kMarkerUtf8 + "</p>");
    SubmitQuery(window_, SiteOf(server_));
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text, kErrorText);
}

// Declared UTF-8, the page is read in code page 936 before the cut: the 27-byte UTF-8 head
// text goes whole, and the fragments are found.
TEST_F(SubmitQueryHandler, Utf8PageIsShownInCodePage936) {
    contentType_ = "text/html; charset=utf-8";
    answer_ = "您的验证码是正确的<p>注意</p><td>学考成绩</td><td>林晓 A</td>";
    SubmitQuery(window_, SiteOf(server_));
    EXPECT_TRUE(window_.messages.empty());
    // The second fragment between the td tags is gone because, once converted, it matches the
    // code-page-936 fragment byte for byte.
    EXPECT_EQ(window_.hypertext.str(), Gbk("<p>注意</p><td></td><td>林晓 A</td>"));
    EXPECT_EQ(window_.pictureCount, 1);
}

TEST_F(SubmitQueryHandler, UndeclaredUtf8PageIsShownAsReceived) {
    answer_ = "您的验证码是正确的<td>学考成绩</td>";
    SubmitQuery(window_, SiteOf(server_));
    // With no charset, the 18-byte cut falls after six of the head text's nine UTF-8 characters,
    // so its last three characters remain, and the UTF-8 fragment is not matched.
    EXPECT_EQ(window_.hypertext.str(),
              std::string("您的验证码是正确的<td>学考成绩</td>").substr(18));
}

// An answer of exactly 16 MiB, the bound the user is told of ("超过 16 MB"), is a page like
// any other.
TEST_F(SubmitQueryHandler, AnswerAtTheBoundIsShown) {
    // 16,777,216 bytes in all: 18 of head text, 16,777,194 of filler and 4 for "</p>".
    answer_ = kHead + std::string(kSixteenMiB - kHead.size() - 4, 'x') + "</p>";
    ASSERT_EQ(answer_.size(), kSixteenMiB);
    SubmitQuery(window_, SiteOf(server_));
    EXPECT_TRUE(window_.messages.empty());
    // The shown page is the answer minus its 18-byte head.
    EXPECT_EQ(window_.hypertext.size(), static_cast<int64_t>(kSixteenMiB - kHead.size()));
    EXPECT_EQ(window_.pictureCount, 1);
}

// The window's thread's processor time so far, in seconds.
double WindowThreadSeconds() {
    timespec now{};
    // CLOCK_THREAD_CPUTIME_ID counts only the calling thread, so work done on a worker thread does
    // not add to it.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The answer of a query is read on a worker: for a 16 MiB page of Chinese text declared UTF-8,
// the rejection test (the answer as received and converted) and the page brought to GB18030,
// cut and cleaned took the window's thread several times what the rest of the query takes; now
// the thread only waits. Processor time, so that other work on the machine cannot tip it.
TEST_F(SubmitQueryHandler, LargeAnswerIsReadOffTheWindowThread) {
    contentType_ = "text/html; charset=utf-8";
    std::string chinese;
    while (chinese.size() + 64 < kSixteenMiB) chinese += "林晓数学成绩合格";
    // Each pass of the loop adds 24 UTF-8 bytes and stops within 64 bytes of 16 MiB; with the 34
    // bytes of head and tags, the answer stays under the bound.
    answer_ = "您的验证码是正确的<p>" + chinese + "</p>";
    // The same bytes as a Bytes, for the reading done on this thread.
    const Bytes answer{std::string_view(answer_)};
    // Declares UTF-8, so readHere takes the conversion path.
    Text headers = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n";
    // The memory for pages this large is the system's work, not the reading's, and on some
    // virtual machines it costs more than the reading (here 9 us a page fault: 70 ms of the
    // thread's time for the two 16 MiB copies a query hands on). The allocator keeps what was
    // freed, and a query and a reading done once before the measured ones have it ready.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    // The reading a query's answer needs, done on this thread: the rejection test, then
    // conversion, cut and cleaning.
    const auto readHere = [&] {
        EXPECT_FALSE(IsRejection(answer));
        return ResultPage(AnswerInGb18030(answer, headers));
    };
    // Warm-up: one reading and one query before measuring, so the faults on fresh memory fall into
    // neither measurement.
    readHere();
    SubmitQuery(window_, SiteOf(server_));
    // Cleared, so the measured query must show the page again for the comparison below to hold.
    window_.hypertext = Bytes();

    double started = WindowThreadSeconds();
    const Bytes page = readHere();
    const double readingHere = WindowThreadSeconds() - started;

    started = WindowThreadSeconds();
    SubmitQuery(window_, SiteOf(server_));
    const double windowThread = WindowThreadSeconds() - started;
    // The query's page equals the one read here, so both runs did the same work.
    EXPECT_EQ(window_.hypertext, page);
    EXPECT_TRUE(window_.messages.empty());
    RecordProperty("reading_here_ms", static_cast<int>(readingHere * 1000));
    RecordProperty("window_thread_ms", static_cast<int>(windowThread * 1000));
    // The window's thread must spend less than half the time of one reading; doing the reading on
    // this thread would cost at least a whole reading.
    EXPECT_LT(windowThread, readingHere / 2)
        << "the window's thread spent " << windowThread << " s; reading the answer takes "
        << readingHere << " s";
}

struct SiteFailure {
    const char* name;
    // nullptr: nothing listens. An answer may be held: it is let go once the query has ended.
    std::function<void(httplib::Server&, support::HeldAnswer&)> serve;
    // The text the error box must show.
    Text message;
    const char* status;  // the status line's words after "查询未成功：", UTF-8
    // The query's time limit: short where the failure is a time-out; long where a slow transfer
    // must not turn the failure under test into one (17 MiB under a sanitizer, on a busy machine,
    // can take more than a second).
    int timeLimitSeconds = 1;
    // The words are followed by the host and port the query went to: the site was not reached.
    bool namesSite = false;

    friend void PrintTo(const SiteFailure& row, std::ostream* os) { *os << row.name; }
};

class FailedQuery : public testing::TestWithParam<SiteFailure> {};

// The failure is said in the error box; nothing else is touched, and the window was busy only
// while the request waited.
TEST_P(FailedQuery, ShowsItsMessageAndChangesNothingElse) {
    support::HeldAnswer held;  // outlives the server's handlers
    HttpServer server;
    // Counts captcha fetches; a failed query must make none.
    std::atomic<int> captchas{0};
    server.http().Get("/yzm.asp", [&](const httplib::Request&, httplib::Response& response) {
        ++captchas;
        response.set_content(testing_images::MakeImage("PNG", 40, 20).str(), "image/png");
    });
    // A row without serve registers no result page; its query goes to a refusing host instead.
    if (GetParam().serve) GetParam().serve(server.http(), held);
    ASSERT_TRUE(server.start());
    // Without serve, the captcha address stays on the live server while the result address points
    // at RefusingHost, so only the query itself fails to connect.
    const SiteUrls site =
        GetParam().serve ? SiteOf(server)
                         : SiteUrls{SiteOf(server).captcha, SiteUrlsForHost(RefusingHost()).result};

    FakeWindow window;
    // A full-width 1 and a trailing space, so the status line shows the ticket after trimming and
    // folding; no identity is set.
    window.texts[Control::kTicketEdit] =
        "\xA3\xB1"
        "6010100001 ";
    window.texts[Control::kCaptchaEdit] = "4711";
    // The row's time limit: 1 second unless the row needs longer.
    SubmitQuery(window, site, GetParam().timeLimitSeconds);
    // Lets a held handler finish once the query has ended, so the server can stop.
    held.Release();

    EXPECT_EQ(window.calls, Then(kReadThenWait, {"status", "message box"}));
    ASSERT_EQ(window.statuses.size(), 1u);
    EXPECT_EQ(Str(window.statuses[0].ticket), "16010100001");
    // The host the status line names: the live server's, or the refusing one when nothing listens.
    const std::string reached = (GetParam().serve ? server.host() : RefusingHost()).str();
    EXPECT_EQ(Str(window.statuses[0].failure),
              Gbk(std::string("查询未成功：") + GetParam().status +
                  (GetParam().namesSite ? "（" + reached + "）" : std::string())));
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(Str(window.messages[0].text), Str(GetParam().message));
    EXPECT_EQ(window.messages[0].style, 48);
    EXPECT_EQ(Str(window.messages[0].title), "ERROR");
    // No wait is left open after a failure.
    EXPECT_EQ(window.waits, 0);
    // A failed query does not renew the captcha.
    EXPECT_EQ(captchas, 0);
}

// Registers a result page that answers every POST with the given status and body, both copied into
// the handler.
void Answer(httplib::Server& server, int status, std::string body) {
    server.Post("/xkcfresult.asp",
                [status, body](const httplib::Request&, httplib::Response& response) {
                    response.status = status;
                    response.set_content(body, "text/html");
                });
}

// Rows are positional: name, serve, message, status words, then the time limit and whether the
// site is named. DeclaredPastTheBound sends 16 MiB plus 1 byte with its length known.
// GrowingPastTheBound sends chunks with no length: one MiB per call until the offset reaches 17
// MiB, 17 pieces in all, so only the bytes received can exceed the bound. Both get 30 seconds so
// that the limit does not cut the transfer short. Only NothingListens and SlowerThanTheLimit name
// the site.
INSTANTIATE_TEST_SUITE_P(
    Sites, FailedQuery,
    testing::Values(
        SiteFailure{"NothingListens", nullptr, kUnreachableMessage, "无法连接到查询网站", 1, true},
        SiteFailure{"BusyPage",
                    [](httplib::Server& s, support::HeldAnswer&) {
                        Answer(s, 503, "<h1>Service Unavailable</h1>");
                    },
                    ErrorStatusMessage(503), "网站出错（HTTP 状态 503）"},
        SiteFailure{"NotFound",
                    [](httplib::Server& s, support::HeldAnswer&) { Answer(s, 404, ""); },
                    ErrorStatusMessage(404), "网站出错（HTTP 状态 404）"},
        SiteFailure{"EmptyPage",
                    [](httplib::Server& s, support::HeldAnswer&) { Answer(s, 200, ""); },
                    kEmptyAnswerMessage, "网站返回了空白页面"},
        SiteFailure{"DeclaredPastTheBound",
                    [](httplib::Server& s, support::HeldAnswer&) {
                        // One byte past 16 MiB, the smallest answer over the bound.
                        Answer(s, 200, kHead + std::string(kSixteenMiB - kHead.size() + 1, 'x'));
                    },
                    kTooLargeMessage, "网站返回的页面过大", 30},
        SiteFailure{"GrowingPastTheBound",
                    [](httplib::Server& s, support::HeldAnswer&) {
                        s.Post("/xkcfresult.asp",
                               [](const httplib::Request&, httplib::Response& response) {
                                   response.set_chunked_content_provider(
                                       "text/html", [](size_t offset, httplib::DataSink& sink) {
                                           // a MiB at a time, to a MiB past the bound
                                           const std::string piece(size_t{1} << 20, 'x');
                                           // The offset advances a MiB per write; at 17 MiB the
                                           // stream ends.
                                           if (offset >= kSixteenMiB + piece.size()) {
                                               sink.done();
                                           } else {
                                               sink.write(piece.data(), piece.size());
                                           }
                                           // Returning true keeps the stream going, so the
                                           // provider is called again until it calls done.
                                           return true;
                                       });
                               });
                    },
                    kTooLargeMessage, "网站返回的页面过大", 30},
        // The answer comes only after the query has given up, however slow the machine.
        SiteFailure{"SlowerThanTheLimit",
                    [](httplib::Server& s, support::HeldAnswer& held) {
                        s.Post("/xkcfresult.asp",
                               [&held](const httplib::Request&, httplib::Response& response) {
                                   // Waits in held until the test calls held.Release() after
                                   // SubmitQuery has returned.
                                   held.ArriveAndWait();
                                   response.set_content(kHead + "<p>late</p>", "text/html");
                               });
                    },
                    kTimedOutMessage, "网站在规定时间内没有应答", 1, true}),
    [](const auto& test) { return std::string(test.param.name); });

// --- redirects of the query ----------------------------------------------------------------

enum class RedirectTarget {
    kSameHost,   // another page of the site
    kOtherHost,  // the site's port under another host name
    kOtherPort,  // the site's host at another port
};

struct QueryRedirectCase {
    // The status code as text, used in the test's name and parsed with std::stoi for the server.
    const char* status;
    RedirectTarget target;

    friend void PrintTo(const QueryRedirectCase& row, std::ostream* os) {
        // Indexed by the enum's value, so the words must stay in the enum's order.
        static const char* const kTargets[] = {"to the same host", "to another host",
                                               "to another port"};
        *os << row.status << " " << kTargets[static_cast<int>(row.target)];
    }
};

// The site answers the query with a redirect; "other.test" is another host name on 127.0.0.1,
// and a second server, on another port, records whatever reaches it.
class QueryRedirect : public testing::TestWithParam<QueryRedirectCase> {
protected:
    void SetUp() override {
        site_.http().Get("/yzm.asp", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(testing_images::MakeImage("PNG", 40, 20).str(), "image/png");
        });
        // Shared by GET and POST, so the method and body that reach the moved page are recorded
        // either way.
        const auto moved = [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard<std::mutex> guard(lock_);
            moved_.push_back(request.method + " " + request.body);
            response.set_content(kHead + "<p>moved page</p>", "text/html");
        };
        site_.http().Get("/moved.asp", moved);
        site_.http().Post("/moved.asp", moved);
        site_.http().Post("/xkcfresult.asp",
                          [this](const httplib::Request&, httplib::Response& response) {
                              // Every query is answered with the row's status and Location, plus a
                              // body of its own that the expectations never see shown.
                              response.status = std::stoi(GetParam().status);
                              response.set_header("Location", location_);
                              response.set_content(kHead + "<p>redirect</p>", "text/html");
                          });
        // elsewhere_ answers every connection with a page; the test checks that nothing ever
        // connected to it.
        elsewhere_.HandleOthers([](support::Connection& c) {
            c.Send(support::Response("200 OK", "", kHead + "<p>elsewhere</p>"));
        });
        ASSERT_TRUE(site_.start());
        SetResolveOverrides({"other.test:" + std::to_string(site_.port()) + ":127.0.0.1"});
        switch (GetParam().target) {
            case RedirectTarget::kSameHost:
                location_ = "/moved.asp";
                break;
            case RedirectTarget::kOtherHost:
                location_ = "http://other.test:" + std::to_string(site_.port()) + "/moved.asp";
                break;
            case RedirectTarget::kOtherPort:
                location_ = elsewhere_.Url("/moved.asp");
                break;
        }
        window_.texts[Control::kTicketEdit] = "16010100001";
        window_.texts[Control::kIdentityEdit] = "110101200001010010";
        window_.texts[Control::kCaptchaEdit] = "4711";
    }
    // Clears the override so that later tests resolve normally.
    void TearDown() override { SetResolveOverrides({}); }

    HttpServer site_;
    support::LoopbackServer elsewhere_;
    std::string location_;
    std::mutex lock_;
    std::vector<std::string> moved_;  // method and body of each request for the moved page
    FakeWindow window_;
};

// The form goes to the site only: a redirect elsewhere fails the query with its status, and
// nothing reaches the other host or port; a redirect on the site is followed as a browser would.
TEST_P(QueryRedirect, StaysOnTheSite) {
    const QueryRedirectCase& row = GetParam();
    const int status = std::stoi(row.status);
    // A 10-second limit, so a slow follow-up request is not turned into a time-out.
    SubmitQuery(window_, SiteOf(site_), /*timeLimitSeconds=*/10);

    std::lock_guard<std::mutex> guard(lock_);
    // Checked for every row: even a same-host redirect must not touch the other port.
    EXPECT_EQ(elsewhere_.ConnectionCount(), 0u);
    // Another host or port, even the same server under another name, fails the query with the
    // redirect's status and leaves the captcha box filled.
    if (row.target != RedirectTarget::kSameHost) {
        EXPECT_TRUE(moved_.empty());
        EXPECT_EQ(window_.calls, Then(kReadThenWait, {"status", "message box"}));
        ASSERT_EQ(window_.messages.size(), 1u);
        EXPECT_EQ(Str(window_.messages[0].text), Str(ErrorStatusMessage(status)));
        ASSERT_EQ(window_.statuses.size(), 1u);
        EXPECT_EQ(Str(window_.statuses[0].failure),
                  Gbk("查询未成功：网站出错（HTTP 状态 " + std::string(row.status) + "）"));
        EXPECT_EQ(Str(window_.texts[Control::kCaptchaEdit]), "4711");
        return;
    }
    EXPECT_TRUE(window_.messages.empty());
    EXPECT_EQ(window_.hypertext.str(), "<p>moved page</p>");
    // The moved page was requested exactly once.
    ASSERT_EQ(moved_.size(), 1u);
    // 301, 302 and 303 turn the POST into a GET; 307 and 308 send the form again.
    const bool repost = status == 307 || status == 308;
    EXPECT_EQ(
        moved_[0],
        repost ? "POST hkzh=16010100001&sfzh=110101200001010010&yz=4711&B1=%CC%E1%BD%BB" : "GET ");
}

// 5 statuses by 3 targets: 15 rows.
std::vector<QueryRedirectCase> AllQueryRedirects() {
    std::vector<QueryRedirectCase> rows;
    for (const char* status : {"301", "302", "303", "307", "308"}) {
        for (RedirectTarget target :
             {RedirectTarget::kSameHost, RedirectTarget::kOtherHost, RedirectTarget::kOtherPort}) {
            rows.push_back({status, target});
        }
    }
    return rows;
}

// Gives names such as Status307ToOtherPort, indexed by the enum's value as in PrintTo.
std::string QueryRedirectName(const testing::TestParamInfo<QueryRedirectCase>& info) {
    static const char* const kTargets[] = {"ToSameHost", "ToOtherHost", "ToOtherPort"};
    return std::string("Status") + info.param.status +
           kTargets[static_cast<int>(info.param.target)];
}

INSTANTIATE_TEST_SUITE_P(Answers, QueryRedirect, testing::ValuesIn(AllQueryRedirects()),
                         QueryRedirectName);

// --- a site over TLS ---------------------------------------------------------------------------

#ifndef _WIN32
// The site at "https://127.0.0.1:PORT": its certificate verified against the one authority the
// test trusts, a captcha and a query go to its own port and come back.
class HttpsSite : public testing::Test {
protected:
    void SetUp() override {
        // The routes are registered through the callback; the POST handler stores the form under
        // lock_.
        tls_ = std::make_unique<support::SelfSignedTlsServer>([this](httplib::Server& server) {
            server.Get("/yzm.asp", [](const httplib::Request&, httplib::Response& response) {
                response.set_content(testing_images::MakeImage("PNG", 40, 20).str(), "image/png");
            });
            server.Post("/xkcfresult.asp",
                        [this](const httplib::Request& request, httplib::Response& response) {
                            std::lock_guard<std::mutex> guard(lock_);
                            form_ = request.body;
                            response.set_content(kHead + "<p>tls page</p>", "text/html");
                        });
        });
        // SiteUrlsForHost builds both the captcha and the result address from the https base at
        // the server's port.
        site_ = SiteUrlsForHost(Text("https://127.0.0.1:" + std::to_string(tls_->Port())));
    }
    // Clears the trusted authorities so that later tests do not trust this server's certificate.
    void TearDown() override { SetTrustedAuthoritiesForTests(""); }

    // Reads the stored form under the same lock the server's handler writes it with.
    std::string form() {
        std::lock_guard<std::mutex> guard(lock_);
        return form_;
    }

    SiteUrls site_;
    std::mutex lock_;
    std::string form_;
    // Last: stopped before what its handler writes goes.
    std::unique_ptr<support::SelfSignedTlsServer> tls_;
};

TEST_F(HttpsSite, CaptchaAndQueryWithTheCertificateTrusted) {
    // Trusts only this server's certificate, for this test.
    SetTrustedAuthoritiesForTests(tls_->CertificatePem());
    FakeWindow window;
    window.texts[Control::kTicketEdit] = "16010100001";
    window.texts[Control::kCaptchaEdit] = "4711";
    ReloadCaptcha(window, site_);
    // The PNG captcha arrived over TLS and was converted to GIF.
    EXPECT_EQ(window.picture.str().substr(0, 6), "GIF89a");
    SubmitQuery(window, site_);
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(window.hypertext.str(), "<p>tls page</p>");
    // No identity was typed, so sfzh is empty.
    EXPECT_EQ(form(), "hkzh=16010100001&sfzh=&yz=4711&B1=%CC%E1%BD%BB");
}

// Trusted by nobody, the certificate is refused: nothing is sent, and the failure names the
// site's host and port.
TEST_F(HttpsSite, UntrustedCertificateIsRefused) {
    FakeWindow window;
    window.texts[Control::kTicketEdit] = "16010100001";
    // Without trust the captcha fetch fails as well, leaving no picture.
    ReloadCaptcha(window, site_);
    EXPECT_TRUE(window.picture.empty());
    SubmitQuery(window, site_);
    // With the certificate refused, no form reached the handler.
    EXPECT_EQ(form(), "");
    ASSERT_EQ(window.statuses.size(), 1u);
    // The failure names the host and port of the https site.
    EXPECT_EQ(
        Str(window.statuses[0].failure),
        Gbk("查询未成功：无法连接到查询网站（127.0.0.1:" + std::to_string(tls_->Port()) + "）"));
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(Str(window.messages[0].text), Str(kUnreachableMessage));
}
#endif

}  // namespace
}  // namespace quorlith::apptest

#include "query/SubmitQuery.h"

#include <atomic>
#include <optional>

#include "codepage/ConvertEncoding.h"
#include "query/QueryAnswer.h"
#include "query/ReloadCaptcha.h"
#include "query/WindowTexts.h"
#include "text/AsciiText.h"
#include "web/WebAccess.h"
#include "worker/WorkerWait.h"

namespace quorlith {

// 请认真核对考生的会考证号、身份证号和验证码！
const Text kRejectionMarker =
    "\xC7\xEB\xC8\xCF\xD5\xE6\xBA\xCB\xB6\xD4\xBF\xBC\xC9\xFA\xB5\xC4\xBB\xE1\xBF\xBC\xD6\xA4"
    "\xBA\xC5\xA1\xA2\xC9\xED\xB7\xDD\xD6\xA4\xBA\xC5\xBA\xCD\xD1\xE9\xD6\xA4\xC2\xEB\xA3\xA1";

// 您的验证码是正确的
const Text kHeadText = "\xC4\xFA\xB5\xC4\xD1\xE9\xD6\xA4\xC2\xEB\xCA\xC7\xD5\xFD\xC8\xB7\xB5\xC4";

// <p>　</p>
// <p><u><font color="#FF0000" size="6" face="黑体">注意：考生成绩以各市学考管理部门打印下发的
//   成绩册为准！</font></u></p>
// <p><font face="黑体" size="4">2016年下半年各科成绩</font></p>
const Text kFirstFragment =
    "<p>\xA1\xA1</p>\r\n"
    "<p><u><font color=\"#FF0000\" size=\"6\" face=\"\xBA\xDA\xCC\xE5\">"
    "\xD7\xA2\xD2\xE2\xA3\xBA\xBF\xBC\xC9\xFA\xB3\xC9\xBC\xA8\xD2\xD4\xB8\xF7\xCA\xD0\xD1\xA7"
    "\xBF\xBC\xB9\xDC\xC0\xED\xB2\xBF\xC3\xC5\xB4\xF2\xD3\xA1\xCF\xC2\xB7\xA2\xB5\xC4\xB3\xC9"
    "\xBC\xA8\xB2\xE1\xCE\xAA\xD7\xBC\xA3\xA1</font></u></p>\r\n"
    "<p><font face=\"\xBA\xDA\xCC\xE5\" size=\"4\">2016"
    "\xC4\xEA\xCF\xC2\xB0\xEB\xC4\xEA\xB8\xF7\xBF\xC6\xB3\xC9\xBC\xA8</font></p>";

// 学考成绩
const Text kSecondFragment = "\xD1\xA7\xBF\xBC\xB3\xC9\xBC\xA8";

// 请认真核对考生的会考证号、身份证号和验证码！ CR LF 核对无误后，请重新输入！
const Text kErrorText = TextConcat(kRejectionMarker, "\r\n",
                                   "\xBA\xCB\xB6\xD4\xCE\xDE\xCE\xF3\xBA\xF3\xA3\xAC\xC7\xEB\xD6"
                                   "\xD8\xD0\xC2\xCA\xE4\xC8\xEB\xA3\xA1");

const Text kErrorTitle = "ERROR";

namespace {

constexpr int32_t kFirstRedirectStatus = 300;
constexpr int32_t kFirstErrorStatus = 400;

bool IsFormBlank(std::string_view t, size_t at, size_t length) {
    if (length == 2) {
        return static_cast<unsigned char>(t[at]) == 0xA1 &&
               static_cast<unsigned char>(t[at + 1]) == 0xA1;
    }
    const char c = t[at];
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsKeptAsItIs(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '*';
}

}  // namespace

Text TypedValue(const Text& text, bool identity) {
    Text typed = TextAsTyped(text);
    if (identity)
        typed = TextReplace(typed, "x", "X", /*start=*/1, /*count=*/-1,
                            /*caseSensitive=*/true);
    // What is left at the ends once the blanks are gone is line ends; they are found character
    // by character, so that a second byte is never taken for one.
    const std::string_view t = typed.view();
    size_t first = t.size();
    size_t end = 0;
    for (size_t at = 0; at < t.size();) {
        const bool lead = static_cast<unsigned char>(t[at]) >= 0x80 && at + 1 < t.size();
        const size_t length = lead ? 2 : 1;
        if (!IsFormBlank(t, at, length)) {
            if (first == t.size()) first = at;
            end = at + length;
        }
        at += length;
    }
    return Text(t.substr(first, end - first));
}

Text FormValue(const Text& text, bool identity) {
    const Text typed = TypedValue(text, identity);
    std::string encoded;
    for (const char c : typed.view()) {
        if (IsKeptAsItIs(c)) {
            encoded.push_back(c);
        } else if (c == ' ') {
            encoded.push_back('+');
        } else {
            AppendPercentByte(encoded, c);
        }
    }
    return Text(std::move(encoded));
}

Bytes QueryFormBody(const Text& ticket, const Text& identity, const Text& captcha) {
    return TextToBytes(TextConcat("hkzh=", FormValue(ticket).view(),
                                  "&sfzh=", FormValue(identity, /*identity=*/true).view(),
                                  "&yz=", FormValue(captcha).view(), "&B1=%CC%E1%BD%BB"));
}

namespace {

// What a failed query says: in its message box, and in a few words on the status line.
struct FailureTexts {
    Text message;
    Text status;
};

FailureTexts Failed(const Text& message, const Text& status) {
    return FailureTexts{message, TextConcat(kFailedStatus, status)};
}

FailureTexts ErrorStatusFailure(int32_t status) {
    return Failed(
        ErrorStatusMessage(status),
        TextConcat(kErrorStatusStatusBefore, IntegerToText(status), kErrorStatusStatusAfter));
}

// site: the host and port the query went to, named when it could not be reached.
FailureTexts FailureOf(const Bytes& answer, const Text& headers, bool overBound, const Text& site) {
    if (overBound) return Failed(kTooLargeMessage, kTooLargeStatus);
    if (answer == TextToBytes(kTimeoutText)) {
        return Failed(kTimedOutMessage, SiteFailure(kTimedOutStatus, site));
    }
    const int32_t status = HttpStatus(headers);
    if (status >= kFirstErrorStatus) return ErrorStatusFailure(status);
    if (!answer.empty()) return FailureTexts{};
    if (status == 0) return Failed(kUnreachableMessage, SiteFailure(kUnreachableStatus, site));
    // A redirect the exchange did not follow (to another host, say): its body is never read.
    if (status >= kFirstRedirectStatus) return ErrorStatusFailure(status);
    return Failed(kEmptyAnswerMessage, kEmptyAnswerStatus);
}

}  // namespace

Text QueryFailure(const Bytes& answer, const Text& headers, bool overBound) {
    return FailureOf(answer, headers, overBound, Text()).message;
}

Text QueryFailureStatus(const Bytes& answer, const Text& headers, const Text& site,
                        bool overBound) {
    return FailureOf(answer, headers, overBound, site).status;
}

const Text& RejectedStatus() {
    static const Text status = TextConcat(kFailedStatus, kRejectedStatus);
    return status;
}

bool IsRejection(const Bytes& answer) {
    const Text received = BytesToText(answer);
    const Text converted = BytesToText(ConvertEncoding(answer, "UTF-8", "GB18030"));
    return TextFind(received, kRejectionMarker) != -1 ||
           TextFind(converted, kRejectionMarker) != -1;
}

Bytes ResultPage(const Bytes& answer) {
    const Bytes cut = BytesRight(answer, BytesLength(answer) - TextLength(kHeadText));
    Text page = BytesToText(cut);
    page = TextReplace(page, kFirstFragment, /*replacement=*/Text(), /*start=*/1, /*count=*/-1,
                       /*caseSensitive=*/true);
    page = TextReplace(page, kSecondFragment, /*replacement=*/Text(), /*start=*/1, /*count=*/-1,
                       /*caseSensitive=*/true);
    return TextToBytes(page);
}

namespace {

// Far more than reading the largest answer takes (16 MiB: about 0.2 s on the 2-core development
// machine); a bound all the same, since the answer is untrusted.
constexpr int64_t kReadLimitMs = 10000;

struct AnswerRead {
    bool rejected = false;
    Bytes page;  // the page to show, when the answer is not rejected
};

AnswerRead ReadAnswerHere(const Bytes& answer, const Text& headers) {
    AnswerRead read;
    read.rejected = IsRejection(answer);
    // A page that declares UTF-8 is brought to GB18030 before it is cut and cleaned, so that the
    // cut and the fragments fall where they do on a code page 936 page.
    if (!read.rejected) read.page = ResultPage(AnswerInGb18030(answer, headers));
    return read;
}

// The rejection test and the page cut and cleaned, on a worker: each reads the whole answer (up
// to kAnswerLimit), converted besides, while the window goes on answering. Nothing when every
// wait was ended for the program's end.
std::optional<AnswerRead> ReadAnswer(const Bytes& answer, const Text& headers) {
    std::optional<AnswerRead> read = ResultWithin<AnswerRead>(
        [answer, headers](const std::atomic<bool>& /*abandoned*/) {
            return ReadAnswerHere(answer, headers);
        },
        kReadLimitMs);
    if (read || WaitsEnded()) return read;
    // A worker that could not finish in time (a machine far busier than any seen): the answer is
    // read here, as it would have been there.
    return ReadAnswerHere(answer, headers);
}

}  // namespace

void SubmitQuery(WindowOperations& window, const SiteUrls& site,
                 std::optional<int32_t> timeLimitSeconds) {
    const Text ticket = window.ReadControlText(Control::kTicketEdit);
    const Text identity = window.ReadControlText(Control::kIdentityEdit);
    const Text captcha = window.ReadControlText(Control::kCaptchaEdit);

    Text url = site.result;
    Text headers;
    Bytes answer;
    bool overBound = false;
    {
        WaitScope wait(window, Activity::kQuery);
        answer = WebAccessWithin(
            ExchangeBounds{.bodyLimit = kAnswerLimit, .redirectsStayOnHost = true}, url,
            /*method=*/1, /*proxy=*/Text(), /*headers=*/Text(),
            QueryFormBody(ticket, identity, captcha), /*cookies=*/Text(), timeLimitSeconds,
            &headers, /*conversion=*/std::nullopt, /*returnedCookies=*/nullptr,
            /*redirects=*/std::nullopt, &overBound);
    }

    // The ticket number as it went out, to say whose page is shown.
    const Text sentTicket = TypedValue(ticket);
    const std::optional<AnswerRead> read = ReadAnswer(answer, headers);
    if (!read) return;  // every wait was ended for the program's end
    if (read->rejected) {
        // Nothing else changes: the page, the captcha and all three boxes stay as they are.
        window.ShowQueryStatus(sentTicket, RejectedStatus());
        window.ShowMessageBox(kErrorText, kErrorStyle, kErrorTitle);
        return;
    }
    if (const Text failure = QueryFailure(answer, headers, overBound); !failure.empty()) {
        // Said, never shown as a page; the same query can be sent again as it stands.
        window.ShowQueryStatus(
            sentTicket, QueryFailureStatus(answer, headers, SiteName(site.result), overBound));
        window.ShowMessageBox(failure, kErrorStyle, kErrorTitle);
        return;
    }
    window.SetHypertextBytes(Control::kResultBox, read->page);
    window.ShowQueryStatus(sentTicket, Text());
    ReloadCaptcha(window, site);
    window.WriteControlText(Control::kCaptchaEdit, "");
}

}  // namespace quorlith

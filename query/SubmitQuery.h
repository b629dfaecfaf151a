// SubmitQuery: the handler of a click on 按钮1. Posts the three edit boxes as the query form,
// then shows the error box (the site rejected the query), or a message saying why no page came
// (no answer, a time-out, an error status), or shows the answer, cut and cleaned, in
// 简单超文本框1, renews the captcha and empties 编辑框3. Either way the window's status line is
// told how the query ended, and for which ticket number.
#pragma once

#include <optional>

#include "query/SiteUrls.h"
#include "query/WindowOperations.h"
#include "query/WindowTexts.h"
#include "text/Bytes.h"
#include "text/Text.h"

namespace quorlith {

// The most bytes of an answer a query takes, far above any score sheet; past it the transfer
// stops and the query fails with kTooLargeMessage.
inline constexpr int64_t kAnswerLimit = int64_t{16} << 20;

// The query waits at most timeLimitSeconds (absent: 60) for the answer, takes at most
// kAnswerLimit bytes of it and follows redirects only on the site's own host (ExchangeBounds in
// WebAccess.h): the form goes nowhere else. A failed query (see QueryFailure) changes nothing
// but the message it brings up: the page, the captcha and the three boxes stay, so that the same
// query can be sent again.
void SubmitQuery(WindowOperations& window, const SiteUrls& site,
                 std::optional<int32_t> timeLimitSeconds = std::nullopt);

// --- the steps, exposed for tests -----------------------------------------------------------

// "hkzh=" ticket "&sfzh=" identity "&yz=" captcha "&B1=%CC%E1%BD%BB", each text as FormValue
// gives it (the identity as an identity value).
Bytes QueryFormBody(const Text& ticket, const Text& identity, const Text& captcha);

// A box's text as it goes into the form, as it would have been typed: full-width digits, "-"
// and X folded to ASCII and blanks removed wherever they stand (TextAsTyped), line ends removed
// at both ends, and in an identity value "x" made "X"; then percent-encoded as a browser encodes
// a form in code page 936: A-Z a-z 0-9 - . _ * as they are, the space as "+", every other byte
// as %XX in upper case. The box itself keeps what was pasted.
// FormValue(" 1 2x ", true) == "12X"; FormValue("a&b=c") == "a%26b%3Dc".
Text FormValue(const Text& text, bool identity = false);
// The same value before it is percent-encoded: what the site is told, as a text.
Text TypedValue(const Text& text, bool identity = false);

// The message for an answer that is no page to show, or empty when it is one: the answer was
// refused for passing kAnswerLimit (overBound), the time-out text came back, the site answered
// with an HTTP status of 400 or above, nothing was received (no status line in the headers), a
// redirect that was not followed came back (a 3xx status and no body), or the site answered
// with an empty body.
Text QueryFailure(const Bytes& answer, const Text& headers, bool overBound = false);

// The status line's few words for the same failure ("查询未成功：" and what failed), or empty;
// a failure to reach the site (nothing received, or a time-out) names site (SiteFailure).
Text QueryFailureStatus(const Bytes& answer, const Text& headers, const Text& site,
                        bool overBound = false);
// The status line's words for a rejected query.
const Text& RejectedStatus();

// True when the rejection marker is in the answer read as code page 936 text, or in the answer
// converted from UTF-8 to GB18030. Each is searched on its own, so that a character cut in two
// at the end of one cannot hide or fake a match at the start of the other.
bool IsRejection(const Bytes& answer);

// The answer without its first 18 bytes (empty when it has no more), read up to its first
// zero byte, with every exact-case occurrence of both fragments removed.
Bytes ResultPage(const Bytes& answer);

// --- the site's fixed texts, code page 936 --------------------------------------------------

extern const Text kRejectionMarker;  // 请认真核对考生的会考证号、身份证号和验证码！ (44 bytes)
extern const Text kHeadText;        // 您的验证码是正确的 (18 bytes): its length is cut
extern const Text kFirstFragment;   // three lines of the page's notice, 192 bytes
extern const Text kSecondFragment;  // 学考成绩
extern const Text kErrorText;  // the marker, CR LF, 核对无误后，请重新输入！ (70 bytes)
extern const Text kErrorTitle;  // ERROR

// The failure messages, each saying what happened and what to do, are the window's texts
// (query/WindowTexts.h): kTimedOutMessage, kUnreachableMessage, kEmptyAnswerMessage,
// kTooLargeMessage and ErrorStatusMessage(status).
inline constexpr int32_t kErrorStyle = kMessageBoxIconWarning;

}  // namespace quorlith

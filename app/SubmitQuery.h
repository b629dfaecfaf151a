// SubmitQuery: the handler of a click on 按钮1. Posts the three edit boxes as the query form,
// then either shows the error box (the site rejected the query) or shows the answer, cut and
// cleaned, in 简单超文本框1, renews the captcha and empties 编辑框3.
#pragma once

#include "app/SiteUrls.h"
#include "app/WindowOperations.h"
#include "text/Bytes.h"
#include "text/Text.h"

namespace quorlith {

void SubmitQuery(WindowOperations& window, const SiteUrls& site);

// --- the steps, exposed for tests -----------------------------------------------------------

// "hkzh=" ticket "&sfzh=" identity "&yz=" captcha "&B1=%CC%E1%BD%BB", the texts as they are:
// neither trimmed nor percent-encoded.
Bytes QueryFormBody(const Text& ticket, const Text& identity, const Text& captcha);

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
inline constexpr int32_t kErrorStyle = kMessageBoxIconWarning;

}  // namespace quorlith

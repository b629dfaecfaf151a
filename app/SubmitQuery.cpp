/*
 * Sends the score query that the three edit boxes hold and shows the answer. The boxes' text
 * becomes a form body that is posted to the result page. A rejection answer shows the error
 * message box and changes nothing else. Any other answer is trimmed to the result page and fills
 * the hypertext box, and then a fresh captcha is fetched.
 */
#include "app/SubmitQuery.h"

#include "app/ConvertEncoding.h"
#include "app/ReloadCaptcha.h"
#include "web/WebAccess.h"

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
const Text kErrorText =
    "\xC7\xEB\xC8\xCF\xD5\xE6\xBA\xCB\xB6\xD4\xBF\xBC\xC9\xFA\xB5\xC4\xBB\xE1\xBF\xBC\xD6\xA4"
    "\xBA\xC5\xA1\xA2\xC9\xED\xB7\xDD\xD6\xA4\xBA\xC5\xBA\xCD\xD1\xE9\xD6\xA4\xC2\xEB\xA3\xA1"
    "\r\n"
    "\xBA\xCB\xB6\xD4\xCE\xDE\xCE\xF3\xBA\xF3\xA3\xAC\xC7\xEB\xD6\xD8\xD0\xC2\xCA\xE4\xC8\xEB"
    "\xA3\xA1";

const Text kErrorTitle = "ERROR";

// The values go in as they are, in a fixed field order: ticket "123", identity "456" and captcha
// "ab" give "hkzh=123&sfzh=456&yz=ab&B1=" followed by the fixed tail.
Bytes QueryFormBody(const Text& ticket, const Text& identity, const Text& captcha) {
    return TextToBytes(TextConcat("hkzh=", ticket.view(), "&sfzh=", identity.view(),
                                  "&yz=", captcha.view(), "&B1=%CC%E1%BD%BB"));
}

// The marker is looked for both in the answer as received and in its ConvertEncoding output, so
// the rejection is seen in either of the two encodings the page may arrive in.
bool IsRejection(const Bytes& answer) {
    const Text received = BytesToText(answer);
    const Text converted = BytesToText(ConvertEncoding(answer, "UTF-8", "GB18030"));
    return TextFind(received, kRejectionMarker) != -1 ||
           TextFind(converted, kRejectionMarker) != -1;
}

// Drops as many leading bytes as kHeadText holds, whatever they are, and then removes
// kFirstFragment and kSecondFragment, matched case-sensitively.
Bytes ResultPage(const Bytes& answer) {
    const Bytes cut = BytesRight(answer, BytesLength(answer) - TextLength(kHeadText));
    Text page = BytesToText(cut);
    page = TextReplace(page, kFirstFragment, Text(), 1, -1, /*caseSensitive=*/true);
    page = TextReplace(page, kSecondFragment, Text(), 1, -1, /*caseSensitive=*/true);
    return TextToBytes(page);
}

void SubmitQuery(WindowOperations& window, const SiteUrls& site) {
    const Text ticket = window.ReadControlText(Control::kEdit1);
    const Text identity = window.ReadControlText(Control::kEdit2);
    const Text captcha = window.ReadControlText(Control::kEdit3);

    Text url = site.result;
    const Bytes answer =
        WebAccess(url, /*method=*/1, Text(), Text(), QueryFormBody(ticket, identity, captcha));

    if (IsRejection(answer)) {
        // Nothing else changes: the page, the captcha and all three boxes stay as they are.
        window.ShowMessageBox(kErrorText, kErrorStyle, kErrorTitle);
        return;
    }
    // Only a page that was not rejected reaches here. The page is shown first, then a new captcha
    // replaces the one just used, and the captcha box is emptied for its answer.
    window.SetHypertextBytes(Control::kHypertext1, ResultPage(answer));
    ReloadCaptcha(window, site);
    window.WriteControlText(Control::kEdit3, "");
}

}  // namespace quorlith

// The window's texts, in code page 936, each written once here and used by its name: the
// captions and names of the controls, the status line's words, the messages of a failed query,
// the find bar's and the score sheet's texts. Texts that share words are made of them. They are
// set before main() runs; use them from functions, not from other files' static initialisers.
#pragma once

#include <cstdint>

#include "text/Text.h"

namespace quorlith {

// --- Words that several texts share --------------------------------------------------------------

extern const Text kTicketName;    // the exam ticket number; also what a screen reader calls its box
extern const Text kIdentityName;  // the identity-card number
extern const Text kCaptchaName;   // the captcha
extern const Text kQueryName;     // the query, and the button that starts it
extern const Text kScoreSheetName;   // the score sheet; saved files are named after it
extern const Text kFindName;         // find
extern const Text kColon;            // ：
extern const Text kStatusSeparator;  // between two things the status line says

// --- The window's controls -----------------------------------------------------------------------

extern const Text kTicketCaptionText;    // 准考证号：
extern const Text kIdentityCaptionText;  // 身份证号：
extern const Text kCaptchaCaptionText;   // 验证码：
extern const Text kCaptchaPictureName;   // 验证码图片
extern const Text kResultBoxName;        // 查询结果
extern const Text kCaptchaPictureHint;   // the picture's tooltip and accessible description
extern const Text kCaptchaFailedStatus;  // 验证码加载失败
extern const Text kCaptchaFailedNotice;  // 验证码加载失败，点击或按 F5 重试: drawn in the picture
                                         // box when no captcha could be had

// --- The status line -----------------------------------------------------------------------------

extern const Text kFetchingCaptchaStatus;    // 正在获取验证码…
extern const Text kQueryingStatus;           // 正在查询…
extern const Text kSecondsStatus;            // 秒
extern const Text kShownBelowStatus;         // 以下是 (准考证号 N 的查询结果)
extern const Text kStillBelowStatus;         // 下方仍是 (准考证号 N 的查询结果)
extern const Text kResultOfStatus;           // " 的查询结果", after the ticket number
extern const Text kFailedStatus;             // 查询未成功：
extern const Text kRejectedStatus;           // 请核对准考证号、身份证号和验证码
extern const Text kTimedOutStatus;           // 网站在规定时间内没有应答
extern const Text kUnreachableStatus;        // 无法连接到查询网站
extern const Text kErrorStatusStatusBefore;  // 网站出错（HTTP 状态 N）
extern const Text kErrorStatusStatusAfter;   // ）
extern const Text kEmptyAnswerStatus;        // 网站返回了空白页面
extern const Text kTooLargeStatus;           // 网站返回的页面过大
extern const Text kZoomStatus;               // 缩放 (缩放 150 %, a note after a zoom step)

// --- Notes on the status line: why a key did nothing, what looks wrong in a box ------------------

extern const Text kHowToQueryNote;  // 按“查询”按钮或 Ctrl+Enter 提交: after Enter in a box,
                                    // or a character typed while 查询 has the focus
extern const Text kIdentityCheckNote;  // 身份证号的校验位不对，请核对

// --- A failed query's message box: what happened, CR LF, what to do ------------------------------

extern const Text kRetryLater;  // 请稍后再按“查询”重试。
extern const Text
    kTimedOutMessage;  // 网站在规定时间内没有应答，可能正忙。 CR LF 请稍后再按“查询”重试。
extern const Text
    kUnreachableMessage;  // 无法连接到查询网站。 CR LF 请检查网络连接，然后再按“查询”重试。
extern const Text
    kEmptyAnswerMessage;  // 网站返回了空白页面，没有给出查询结果。 CR LF 请稍后再按“查询”重试。
extern const Text
    kTooLargeMessage;  // 网站返回的页面过大（超过 16 MB），无法显示。 CR LF 请稍后再按“查询”重试。
extern const Text
    kErrorStatusBefore;  // 网站出错，没有给出查询结果（HTTP 状态 N）。 CR LF 请稍后再按“查询”重试。
extern const Text kErrorStatusAfter;

// --- The find bar --------------------------------------------------------------------------------

extern const Text kFindCaption;    // 查找：
extern const Text kFindBarName;    // 查找栏
extern const Text kPreviousText;   // 上一处
extern const Text kNextText;       // 下一处
extern const Text kCloseFindText;  // 关闭查找栏
extern const Text kNoMatch;        // 没有找到
extern const Text kCountBefore;    // "第 N 处，共 M 处"
extern const Text kCountBetween;   //  处，共
extern const Text kCountAfter;     //  处
extern const Text kCountAfterCut;  // more than M

// --- Saving and printing the score sheet ---------------------------------------------------------

extern const Text kSaveTitle;        // 保存成绩单: the file dialog's and the warning's title
extern const Text kSaveEntryText;    // 保存成绩单…
extern const Text kPrintEntryText;   // 打印…
extern const Text kNotSavedText;     // 成绩单没有保存。
extern const Text kFileLabel;        // 文件：
extern const Text kReasonLabel;      // 原因：
extern const Text kPdfFilter;        // PDF 文档 (*.pdf)
extern const Text kPngFilter;        // PNG 图片 (*.png)
extern const Text kHtmlFilter;       // HTML 网页 (*.html *.htm)
extern const Text kQueriedLabel;     // 查询时间： on the foot of each page of the sheet
extern const Text kSiteLabel;        // 网站：
extern const Text kFooterSeparator;  // between two things the foot of a page says: "　"
extern const Text kFolderMissingReason;  // 文件夹不存在，可能已被移动或删除。
extern const Text
    kFolderNotWritableReason;  // 无法在这个文件夹中写入文件：文件夹是只读的，或者没有写入权限。
extern const Text kDiskFullReason;     // 磁盘空间不足。
extern const Text kPageTooTallReason;  // 页面太长，无法保存为图片。
extern const Text kWriteFailedReason;  // 写入文件时出错（the system's words）。
extern const Text kOpenBracket;        // （
extern const Text kCloseBracket;       // ）
extern const Text kFullStop;           // 。

// --- About
// ----------------------------------------------------------------------------------------

extern const Text kAboutTitle;      // 关于 Quorlith: the context menu's entry and the box's title
extern const Text kAboutEntryText;  // 关于 Quorlith…

// "Quorlith <version>" CR LF CR LF "本程序以 MIT 许可证发布。" CR LF
// "所用程序库及其许可证列于随程序安装的版权文件中。"
Text AboutMessage(const Text& version);

// "准考证号 N 的查询结果"
Text TicketResult(const Text& ticket);
// "缩放 150 %"
Text ZoomNote(int32_t percent);
// "第 N / M 页": which of the sheet's pages this is.
Text PageOfPages(int32_t page, int32_t pages);
// The status line's words for a failure to reach a site, followed by the site's host and port
// (SiteName) in brackets: "无法连接到查询网站（127.0.0.1:8936）"; the words alone for an
// empty site.
Text SiteFailure(const Text& failure, const Text& site);
// "网站出错（HTTP 状态 N）。" CR LF "请稍后再按“查询”重试。"
Text ErrorStatusMessage(int32_t status);

}  // namespace quorlith

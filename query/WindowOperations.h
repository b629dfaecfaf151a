// The window-system operations through which the event handlers touch the window. MainWindow
// implements them on Qt widgets; tests implement them with a fake window, so that the handlers'
// logic can run without widgets. All texts cross as code page 936 Text.
#pragma once

#include <cstdint>

#include "text/Bytes.h"
#include "text/Text.h"

namespace quorlith {

// The ten controls of the window, by their names in the window definition.
enum class Control {
    kCaptchaPicture,   // 图片框1, the captcha picture
    kTicketCaption,    // 标签1, "准考证号："
    kIdentityCaption,  // 标签2, "身份证号："
    kCaptchaCaption,   // 标签3, "验证码："
    kTopBand,          // 标签4, the blank band across the top
    kTicketEdit,       // 编辑框1, the exam ticket number
    kIdentityEdit,     // 编辑框2, the identity-card number
    kCaptchaEdit,      // 编辑框3, the captcha typed by the user
    kQueryButton,      // 按钮1, starts a query
    kResultBox,        // 简单超文本框1, shows the result page
};

// Message-box style bits: the icon is style & 0xF0.
inline constexpr int32_t kMessageBoxIconStop = 0x10;
inline constexpr int32_t kMessageBoxIconQuestion = 0x20;
inline constexpr int32_t kMessageBoxIconWarning = 0x30;  // 48
inline constexpr int32_t kMessageBoxIconInformation = 0x40;

// What a request waits for.
enum class Activity {
    kCaptcha,  // a captcha picture
    kQuery,    // the answer to a query
};

class WindowOperations {
public:
    virtual ~WindowOperations() = default;

    // The control's current text exactly as the user left it; "" for a control without text.
    virtual Text ReadControlText(Control control) = 0;
    // Replaces the control's text; "" empties it.
    virtual void WriteControlText(Control control, const Text& text) = 0;
    // The picture box keeps a copy and shows it decoded; empty or undecodable bytes leave it
    // blank.
    virtual void SetPictureBytes(Control control, const Bytes& image) = 0;
    // The hypertext box shows the bytes up to the first zero as a GB18030 HTML document (code
    // page 936 and its four-byte codes besides); empty bytes leave it blank.
    virtual void SetHypertextBytes(Control control, const Bytes& html) = 0;
    // A modal box with the text, the title and one OK button, the icon chosen by style; returns
    // when the user has dismissed it.
    virtual void ShowMessageBox(const Text& text, int32_t style, const Text& title) = 0;

    // A request starts or stops waiting: while any waits, the window shows that it is busy and
    // what for. Waits nest (a handler run inside a wait may wait in turn); each BeginWait is
    // matched by one EndWait. Nothing is disabled meanwhile.
    virtual void BeginWait(Activity activity) = 0;
    virtual void EndWait() = 0;

    // A query has ended. With failure empty, a page was shown for the ticket number sent;
    // otherwise failure says briefly what failed, and whatever page the window shows stays.
    virtual void ShowQueryStatus(const Text& ticket, const Text& failure) = 0;
};

// The window is busy for the lifetime of this object, whichever way the scope is left.
class WaitScope {
public:
    WaitScope(WindowOperations& window, Activity activity) : window_(window) {
        window_.BeginWait(activity);
    }
    ~WaitScope() { window_.EndWait(); }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    WindowOperations& window_;
};

}  // namespace quorlith

// A window without widgets for the handlers' logic: it holds the texts and records every
// window-system operation in the order the handlers call them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "query/WindowOperations.h"

namespace quorlith::apptest {

// Every override first appends one line to calls and then changes its fields, so tests can compare
// both the exact order of operations and the final state.
class FakeWindow : public WindowOperations {
public:
    Text ReadControlText(Control control) override {
        calls.push_back("read " + Name(control));
        // std::map::operator[] inserts an empty Text for a control never written, so reading an
        // unset control logs the read and returns empty text.
        return texts[control];
    }
    void WriteControlText(Control control, const Text& text) override {
        calls.push_back("write " + Name(control) + " '" + text.str() + "'");
        texts[control] = text;
    }
    // The picture is replaced on every call and pictureCount goes up, so a blanked box shows as
    // empty bytes with a higher count, unlike a box never touched.
    void SetPictureBytes(Control control, const Bytes& image) override {
        calls.push_back("picture " + Name(control));
        picture = image;
        ++pictureCount;
    }
    void SetHypertextBytes(Control control, const Bytes& html) override {
        calls.push_back("hypertext " + Name(control));
        hypertext = html;
    }
    void ShowMessageBox(const Text& text, int32_t style, const Text& title) override {
        calls.push_back("message box");
        messages.push_back(Message{text, style, title});
    }
    void BeginWait(Activity activity) override {
        // Any activity other than kQuery logs as a captcha wait. waits rises here and falls in
        // EndWait, so balanced calls leave it at zero.
        calls.push_back(activity == Activity::kQuery ? "begin wait" : "begin captcha wait");
        ++waits;
    }
    void EndWait() override {
        calls.push_back("end wait");
        --waits;
    }
    void ShowQueryStatus(const Text& ticket, const Text& failure) override {
        calls.push_back("status");
        statuses.push_back(Status{ticket, failure});
    }

    static std::string Name(Control control) {
        switch (control) {
            case Control::kTicketEdit:
                return "edit1";
            case Control::kIdentityEdit:
                return "edit2";
            case Control::kCaptchaEdit:
                return "edit3";
            case Control::kCaptchaPicture:
                return "picture1";
            case Control::kResultBox:
                return "hypertext1";
            // Controls without a case all log as other, so their calls cannot be told apart in
            // calls.
            default:
                return "other";
        }
    }

    struct Message {
        Text text;
        int32_t style;
        Text title;
    };

    struct Status {
        Text ticket;
        Text failure;
    };

    std::map<Control, Text> texts;
    Bytes picture;
    int pictureCount = 0;
    Bytes hypertext;
    std::vector<Message> messages;
    std::vector<Status> statuses;
    int waits = 0;  // BeginWait calls not yet ended
    std::vector<std::string> calls;
};

}  // namespace quorlith::apptest

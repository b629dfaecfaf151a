#include "window/StatusLine.h"

#include "query/WindowTexts.h"
#include "sheet/QtText.h"

namespace quorlith {

StatusLine::StatusLine(QWidget* parent) : QLabel(parent), clock_(new QTimer(this)) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setWordWrap(false);
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, &StatusLine::countSecond);
}

void StatusLine::beginWait(Activity activity) {
    waits_.push_back(Wait{activity, 0});
    note_ = Text();
    if (!clock_->isActive()) clock_->start();
    say();
}

void StatusLine::endWait() {
    if (!waits_.empty()) waits_.pop_back();
    if (!waits_.empty()) {
        say();
        return;
    }
    clock_->stop();
    // The last wait's end is followed at once by what its handler shows of it (a picture, how
    // the query ended), which says the line anew: a screen reader hears how the wait ended, not
    // the moment between.
}

void StatusLine::countSecond() {
    for (Wait& wait : waits_) {
        if (wait.activity == Activity::kQuery) ++wait.seconds;
    }
    say();
}

void StatusLine::queryEnded(const Text& failure, const Text& ticket) {
    queryFailure_ = failure;
    pageTicket_ = ticket;
    note_ = Text();
    say();
}

void StatusLine::setCaptchaFailure(const Text& failure) {
    captchaFailure_ = failure;
    if (failure.empty()) queryFailure_ = Text();
    say();
}

void StatusLine::showNote(const Text& note) {
    note_ = note;
    say();
}

void StatusLine::say() {
    Text line;
    Text shown;
    if (!waits_.empty()) {
        const Wait& wait = waits_.back();
        if (wait.activity == Activity::kCaptcha) {
            line = shown = kFetchingCaptchaStatus;
        } else {
            line = kQueryingStatus;
            shown =
                TextConcat(kQueryingStatus, " ", IntegerToText(wait.seconds), " ", kSecondsStatus);
        }
    } else {
        const auto add = [&line](const Text& part) {
            line = line.empty() ? part : TextConcat(line, kStatusSeparator, part);
        };
        if (queryFailure_.empty()) {
            if (!pageTicket_.empty())
                line = TextConcat(kShownBelowStatus, TicketResult(pageTicket_));
        } else if (!pageTicket_.empty()) {
            // The page of an earlier query stays: the line says whose it is.
            line = TextConcat(queryFailure_, kStatusSeparator, kStillBelowStatus,
                              TicketResult(pageTicket_));
        } else {
            line = queryFailure_;
        }
        // One failure at a time, so that the line stays short enough to be read whole: the
        // picture box shows its own notice besides.
        if (!captchaFailure_.empty() && queryFailure_.empty()) add(captchaFailure_);
        if (!note_.empty()) add(note_);
        shown = line;
    }
    // The name first: a label whose name is set raises no change of its text for each second.
    const QString name = ToQString(line);
    if (accessibleName() != name) setAccessibleName(name);
    setText(ToQString(shown));
    // Said when it says something new. Not the captcha's wait, which ends as soon as it began
    // and puts back the line said before it, which is not said again; unless that line says no
    // captcha could be had, which is news again when the new try failed too.
    const bool fetchingCaptcha = !waits_.empty() && waits_.back().activity == Activity::kCaptcha;
    if (fetchingCaptcha && !captchaFailure_.empty()) announced_.clear();
    if (!fetchingCaptcha && name != announced_) {
        announced_ = name;
        announcer_.announce(name);
    }
}

}  // namespace quorlith

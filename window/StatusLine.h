// StatusLine: the line in the band below the controls that says what the window is doing and
// what it shows: what the innermost request waits for (a query with the seconds it has waited),
// whose page is shown, what failed, and that no captcha could be had. Screen readers hear each
// new line (through an announcer, the focus staying where it is), but not each second of the
// count, nor the short wait for a captcha.
#pragma once

#include <QLabel>
#include <QTimer>
#include <vector>

#include "query/WindowOperations.h"
#include "text/Text.h"
#include "window/Announcer.h"

namespace quorlith {

class StatusLine : public QLabel {
    Q_OBJECT

public:
    explicit StatusLine(QWidget* parent);

    // Ticks each second while any request waits.
    QTimer* clock() const { return clock_; }

    // Waits nest, the innermost last; each begin is matched by one end.
    void beginWait(Activity activity);
    void endWait();
    bool waiting() const { return !waits_.empty(); }
    // A query has ended: with failure empty, the page of ticket is shown; otherwise failure says
    // what failed, and the page of ticket (when there is one) is still shown.
    void queryEnded(const Text& failure, const Text& ticket);
    // Why the captcha picture is empty (none could be had), said unless a query's failure is, or
    // empty when a captcha was had: a captcha had also takes away the failure words of an
    // earlier query, which the site has now answered; whose page is shown below stays said.
    void setCaptchaFailure(const Text& failure);
    // A brief note (the zoom level, why a key did nothing) said after what the line says, until
    // the next note, the next wait or the next end of a query; an empty note takes it away.
    void showNote(const Text& note);
    const Text& note() const { return note_; }

private:
    void countSecond();
    void say();

    struct Wait {
        Activity activity;
        int seconds;
    };
    std::vector<Wait> waits_;
    QTimer* clock_;
    Announcer announcer_{this};
    QString announced_;  // the line last said to a screen reader
    Text queryFailure_;  // what the last query failed with, until a later captcha or query
    Text pageTicket_;    // whose page is shown below, when there is one
    Text note_;
    Text captchaFailure_;
};

}  // namespace quorlith

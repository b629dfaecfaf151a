// A captcha page that answers with one picture and notes when it handed the answer over, so that
// the picture tests can count from the picture's arrival rather than from a download that a
// loaded machine may drag out.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "HostileServer.h"

namespace quorlith::hostile {

class PicturePage {
public:
    using Clock = std::chrono::steady_clock;

    explicit PicturePage(std::string body) {
        server.Handle("/yzm.asp", [body = std::move(body), times = times_](Connection& c) {
            times->began = Clock::now().time_since_epoch().count();
            c.Send(Response("200 OK", "Content-Type: image/png\r\n", body));
            times->sent = Clock::now().time_since_epoch().count();
        });
    }

    // When the last answer arrived, for a caller that had all of it at end: when the server had
    // handed over its last byte; or, when the caller was done before the server noted that, when
    // the server began to send (which overstates the time since arrival, never understates it).
    Clock::time_point ArrivedBy(Clock::time_point end) const {
        const Clock::time_point sent(Clock::duration(times_->sent.load()));
        if (sent <= end && sent >= Began()) return sent;
        return Began();
    }

    HostileServer server;

private:
    Clock::time_point Began() const {
        return Clock::time_point(Clock::duration(times_->began.load()));
    }

    struct Times {
        std::atomic<Clock::rep> began{0};
        std::atomic<Clock::rep> sent{0};
    };
    std::shared_ptr<Times> times_ = std::make_shared<Times>();
};

}  // namespace quorlith::hostile

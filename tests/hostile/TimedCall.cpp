/*
 * Makes one GET through WebAccess, timed by the steady clock, with the headers preset to
 * kNotWritten so that a test sees whether the call wrote them.
 */
#include "TimedCall.h"

#include <chrono>

#include "support/WebCall.h"
#include "web/WebAccess.h"

namespace quorlith::hostile {

CallResult TimedGet(const std::string& url, int limitSeconds) {
    Text target(url);
    CallResult result{Bytes(), Text(kNotWritten), 0};
    const auto start = std::chrono::steady_clock::now();
    result.body =
        CallWebAccess(target, {.limitSeconds = limitSeconds, .returnedHeaders = &result.headers});
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

bool IsTimeoutText(const Bytes& body) {
    // The whole body must equal the time-out text.
    return body == TextToBytes(kTimeoutText);
}

}  // namespace quorlith::hostile

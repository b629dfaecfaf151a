// A WebAccess GET as the hostile tests make it: timed, with the returned headers asked for so
// that a test can tell whether the call wrote them.
#pragma once

#include <string>

#include "text/Bytes.h"
#include "text/Text.h"

namespace quorlith::hostile {

// What the returned-headers variable holds when the call did not write it.
inline const char* const kNotWritten = "(not written)";

struct CallResult {
    Bytes body;
    Text headers;    // kNotWritten unless the call wrote it
    double seconds;  // from the call to its return
};

CallResult TimedGet(const std::string& url, int limitSeconds);

// The body is the time-out text that WebAccess returns when its limit runs out.
bool IsTimeoutText(const Bytes& body);

}  // namespace quorlith::hostile

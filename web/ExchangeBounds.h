// What an exchange may take in and where it may be led: the body bound every exchange has, and
// the bounds a caller that knows its answer sets tighter (WebAccessWithin, ExchangeWorker).
#pragma once

#include <cstdint>

namespace quorlith {

// The most body bytes a call takes. A body declared longer fails at once and one that grows
// longer stops its transfer there; either way the call returns empty Bytes. At its peak a call
// holds its body about twice (as received and on its way back), plus what the allocator keeps.
inline constexpr int64_t kBodyLimit = int64_t{256} << 20;

// What a caller that knows its answer asks of the exchange beyond WebAccess's parameters.
struct ExchangeBounds {
    // The most body bytes taken, in place of kBodyLimit.
    int64_t bodyLimit = kBodyLimit;
    // Redirects are followed only on the address asked for: the same scheme, host and port, or
    // https on the same host when it was asked over http (TLS then vouches for the host, on any
    // port). Any other redirect ends the exchange as a response of its own: its status line and
    // headers come back with an empty body, and nothing is sent where it points.
    bool redirectsStayOnHost = false;
};

}  // namespace quorlith

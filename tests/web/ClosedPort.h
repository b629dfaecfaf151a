// A port on 127.0.0.1 that nothing listens on: a server's port once the server has gone, so that
// a connection to it is refused.
#pragma once

#include <string>

#include "support/LoopbackServer.h"

namespace quorlith {

inline int ClosedPort() {
    const support::RawServer gone(
        [](const std::string&) { return support::Reply("200 OK", "", ""); });
    return gone.Port();
}

}  // namespace quorlith

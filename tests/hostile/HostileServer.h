// The hostile tests' server is the shared loopback server (support/LoopbackServer.h), whose
// handlers work the raw socket as they like; these are the names the hostile tests use for it.
#pragma once

#include "support/LoopbackServer.h"

namespace quorlith::hostile {

using HostileServer = support::LoopbackServer;
using support::Connection;
using support::HeaderValue;
using support::Response;

}  // namespace quorlith::hostile

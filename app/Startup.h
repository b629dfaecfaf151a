// Start-up and end of the program.
#pragma once

#include "app/SiteUrls.h"

namespace quorlith {

// Initialises the libraries and the window system, builds the window hidden, runs its created
// handler (the first captcha, fetched while the event pump runs), shows the window centred and
// runs the event loop until the window is closed. Returns 0 then, and -1 after a fatal message
// on standard error when no window can be made (no display).
int RunQuorlith(int argc, char** argv, const SiteUrls& site);

// The most memory, in megabytes, that decoding one picture may take; anything declaring more
// is refused before it is decoded.
inline constexpr int kPictureAllocationLimitMb = 32;

}  // namespace quorlith

// ReloadCaptcha: fetches a fresh captcha picture and puts it into 图片框1. Runs before the window
// is first shown, on every left-button release over the picture, on F5 (not on its repeats), and
// after a shown result.
#pragma once

#include "query/SiteUrls.h"
#include "query/WindowOperations.h"

namespace quorlith {

// A GET of the captcha page with a 10-second limit, the answer re-encoded as GIF. The picture
// box always receives the result, also when it is empty (the site failed or sent no image), so
// a failed reload never leaves the previous captcha showing. Reports nothing to the user. The
// window shows itself busy while the request waits.
void ReloadCaptcha(WindowOperations& window, const SiteUrls& site);

}  // namespace quorlith

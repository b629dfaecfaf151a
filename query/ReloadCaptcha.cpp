#include "query/ReloadCaptcha.h"

#include "image/FetchImage.h"

namespace quorlith {

void ReloadCaptcha(WindowOperations& window, const SiteUrls& site) {
    Text url = site.captcha;  // FetchImage may complete the URL in place
    Bytes picture;
    {
        WaitScope wait(window, Activity::kCaptcha);
        picture = FetchImage(url);
    }
    window.SetPictureBytes(Control::kCaptchaPicture, picture);
}

}  // namespace quorlith

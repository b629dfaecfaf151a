// ReencodeImage on arbitrary bytes: it either delivers an encoding that starts with the chosen
// format's signature, or fails and leaves the out-parameter untouched.
#include <cstdlib>

#include "FuzzInput.h"
#include "image/ImageLibrary.h"
#include "image/ImageReencode.h"

using namespace quorlith;
using quorlith::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = (InitImageLibrary(), true);
    (void)initialised;

    fuzz::FuzzInput in(data, size);
    const int32_t code = in.Byte() % 2 == 0 ? 3 : 5;  // GIF, as the captcha, or PNG
    const Bytes image(in.Rest());

    const Bytes before(std::string("untouched"));
    Bytes result = before;
    if (ReencodeImage(image, code, Text(), &result)) {
        Require(code == 3 ? result.view().starts_with("GIF8")
                          : result.view().starts_with("\x89PNG\r\n\x1A\n"));
    } else {
        Require(result == before);
    }
    return 0;
}

// Decoding of untrusted images (they come from a web server) on GraphicsMagick. Only the formats
// that SniffImageFormat recognises are decoded, each with its own decoder forced, and only
// after StripMetadata has taken out everything but what the pixels need; the declared
// size is read first and refused when over the bounds of image/ImageLibrary.h; only the first
// frame is decoded; and the library's resource limits, set once by InitImageLibrary, bound what
// a decode may take.
#pragma once

#include <Magick++.h>

#include "image/ImageLibrary.h"
#include "text/Bytes.h"

namespace quorlith {

// Decodes the first frame of the image into decoded. False, with decoded untouched, when the
// bytes are not one of the recognised formats, declare a size that ImageSizeAllowed refuses,
// fail to decode, or run out of an ImageWorkBound on the calling thread. Never throws. Needs
// InitImageLibrary.
bool DecodeFirstFrame(const Bytes& image, Magick::Image& decoded);

}  // namespace quorlith

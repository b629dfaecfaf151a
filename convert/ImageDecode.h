// Decoding of untrusted images (they come from a web server) on GraphicsMagick. Only the formats
// that SniffImageFormat recognises are decoded, each with its own decoder forced; the declared
// size is read first and refused when absurd; only the first frame is decoded; and the library's
// resource limits, set once by InitImageLibrary, bound what a decode may take.
#pragma once

#include <Magick++.h>

#include <cstdint>

#include "text/Bytes.h"

namespace quorlith {

// Bounds on a decoded picture: a side of at most kMaxImageSide pixels, at most kMaxImagePixels
// in all, and kMaxImageMemory bytes of pixel memory; pixels never go to disk.
inline constexpr int64_t kMaxImageSide = 8192;
inline constexpr int64_t kMaxImagePixels = 6000 * 4000;
inline constexpr int64_t kMaxImageMemory = int64_t{512} << 20;

// True when a picture of that many columns and rows may be decoded (neither may be zero).
bool ImageSizeAllowed(uint64_t columns, uint64_t rows);

// Decodes the first frame of the image into decoded. False, with decoded untouched, when the
// bytes are not one of the recognised formats, declare a size that ImageSizeAllowed refuses, or
// fail to decode. Never throws. Needs InitImageLibrary.
bool DecodeFirstFrame(const Bytes& image, Magick::Image& decoded);

}  // namespace quorlith

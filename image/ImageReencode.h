// ReencodeImage: decodes an image held in memory and encodes it again as BMP, JPEG, GIF, TIFF or
// PNG, chosen by a format code. Only real image formats are decoded, found by their signatures,
// with the picture's size and memory bounded before any decode (image/ImageLibrary.h). Sets the
// image library up (InitImageLibrary) when no one has.
//
// Example: png holds a picture as the site sent it.
//   Bytes png;
//   Bytes gif;
//   ReencodeImage(png, /*formatCode=*/3, /*outputPath=*/Text(), &gif);
#pragma once

#include <cstdint>

#include "text/Bytes.h"
#include "text/Text.h"

namespace quorlith {

// formatCode: 1 BMP, 2 JPEG, 3 GIF, 4 TIFF, 5 PNG; anything else fails.
// outputPath: written (created or truncated) when its trimmed form is not empty.
// result: receives the new encoding on success, left untouched otherwise.
// False when the image cannot be decoded or encoded, or an asked-for file cannot be written.
bool ReencodeImage(const Bytes& image, int32_t formatCode, const Text& outputPath = Text(),
                   Bytes* result = nullptr);

}  // namespace quorlith

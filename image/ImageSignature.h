// Recognises the image formats we are willing to decode by their leading bytes. The decoder is
// chosen from this answer and forced, so bytes that name no format here are never decoded: the
// image library's own sniffing also knows vector, script and text formats that can read files
// or start programs.
#pragma once

#include <string_view>

namespace quorlith {

enum class ImageFormat { kNone, kGif, kPng, kJpeg, kBmp, kTiff, kIco };

// The format whose signature the bytes begin with; kNone for anything else, including bytes too
// short to hold a whole signature. SniffImageFormat("GIF89a...") == ImageFormat::kGif.
ImageFormat SniffImageFormat(std::string_view bytes);

// The image library's name of the decoder for a format ("GIF", "PNG", ...); "" for kNone.
std::string_view DecoderName(ImageFormat format);

}  // namespace quorlith

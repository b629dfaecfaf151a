#include "image/ImageSignature.h"

namespace quorlith {

namespace {

bool StartsWith(std::string_view bytes, std::string_view signature) {
    return bytes.substr(0, signature.size()) == signature;
}

// An icon file has no magic of its own beyond a reserved zero word and type 1; requiring at
// least one directory entry of 16 bytes keeps stray binary data from passing for one.
bool IsIcon(std::string_view bytes) {
    using namespace std::string_view_literals;
    if (bytes.size() < 6 + 16 || !StartsWith(bytes, "\0\0\1\0"sv)) return false;
    const auto count = static_cast<unsigned>(static_cast<unsigned char>(bytes[4]) |
                                             (static_cast<unsigned char>(bytes[5]) << 8));
    return count > 0;
}

}  // namespace

ImageFormat SniffImageFormat(std::string_view bytes) {
    using namespace std::string_view_literals;
    if (StartsWith(bytes, "GIF87a"sv) || StartsWith(bytes, "GIF89a"sv)) return ImageFormat::kGif;
    if (StartsWith(bytes, "\x89PNG\r\n\x1A\n"sv)) return ImageFormat::kPng;
    if (StartsWith(bytes, "\xFF\xD8\xFF"sv)) return ImageFormat::kJpeg;
    // Windows bitmaps; the 14-byte file header and the smallest info header (12) must fit.
    if (bytes.size() >= 26 && StartsWith(bytes, "BM"sv)) return ImageFormat::kBmp;
    // Classic and big TIFF, in either byte order.
    if (StartsWith(bytes, "II*\0"sv) || StartsWith(bytes, "MM\0*"sv) ||
        StartsWith(bytes, "II+\0"sv) || StartsWith(bytes, "MM\0+"sv)) {
        return ImageFormat::kTiff;
    }
    if (IsIcon(bytes)) return ImageFormat::kIco;
    return ImageFormat::kNone;
}

std::string_view DecoderName(ImageFormat format) {
    switch (format) {
        case ImageFormat::kGif:
            return "GIF";
        case ImageFormat::kPng:
            return "PNG";
        case ImageFormat::kJpeg:
            return "JPEG";
        case ImageFormat::kBmp:
            return "BMP";
        case ImageFormat::kTiff:
            return "TIFF";
        case ImageFormat::kIco:
            return "ICO";
        case ImageFormat::kNone:
            break;
    }
    return "";
}

}  // namespace quorlith

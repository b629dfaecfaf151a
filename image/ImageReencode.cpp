#include "image/ImageReencode.h"

#include <Magick++.h>

#include <chrono>
#include <string>
#include <string_view>

#include "image/ImageDecode.h"
#include "text/FileWrite.h"

namespace quorlith {

namespace {

// The encoders are named by class-id texts; the empty text stands for the all-zero class id,
// which names no encoder.
struct Encoder {
    std::string_view classId;
    std::string_view name;  // the image library's encoder
};

constexpr Encoder kEncoders[] = {
    {"{557CF400-1A04-11D3-9A73-0000F81EF32E}", "BMP"},
    {"{557CF401-1A04-11D3-9A73-0000F81EF32E}", "JPEG"},
    {"{557CF402-1A04-11D3-9A73-0000F81EF32E}", "GIF"},
    {"{557CF405-1A04-11D3-9A73-0000F81EF32E}", "TIFF"},
    {"{557CF406-1A04-11D3-9A73-0000F81EF32E}", "PNG"},
};

std::string_view ClassIdForFormat(int32_t formatCode) {
    if (formatCode < 1 || formatCode > 5) return {};
    return kEncoders[formatCode - 1].classId;
}

std::string_view EncoderForClassId(std::string_view classId) {
    for (const Encoder& encoder : kEncoders) {
        if (encoder.classId == classId) return encoder.name;
    }
    return {};
}

// GIF holds at most 256 colours. The library's own reduction sorts a picture's colours into a
// tree five levels deep and prunes it in passes whose count grows with its leaves, so its time
// grows with the square of the distinct colours: a 200 x 200 picture of random colours takes
// seconds. Four levels bound the tree at 4,096 leaves and the time at a small constant plus one
// pass over the pixels; the dithering the encoder would use is kept.
constexpr size_t kGifTreeDepth = 4;
constexpr size_t kGifColours = 256;

// The encoder runs with its own defaults: no quality, compression or colour settings, apart
// from the bounded colour reduction before GIF.
bool Encode(Magick::Image& picture, std::string_view encoder, Bytes& encoded) {
    try {
        const std::string name(encoder);
        if (name == "GIF" && picture.classType() == Magick::DirectClass) {
            picture.quantizeColors(kGifColours);
            picture.quantizeTreeDepth(kGifTreeDepth);
            picture.quantizeDither(true);
            picture.quantize();
        }
        picture.magick(name);
        // The decoder's "FORMAT:" name is still on the picture; the encoder's replaces it, since
        // the prefix outranks magick when the library picks a writer.
        picture.fileName(name + ":");
        if (ImageWorkBound::Spent()) return false;
        Magick::Blob blob;
        {
            // Magick++ crashes reporting a write that its progress report stopped, so a write,
            // quick at any size allowed, always runs to its end.
            const ImageWorkBound whole(std::chrono::steady_clock::time_point::max(), nullptr);
            picture.write(&blob);
        }
        if (blob.length() == 0) return false;
        encoded = Bytes(blob.data(), blob.length());
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

bool ReencodeImage(const Bytes& image, int32_t formatCode, const Text& outputPath, Bytes* result) {
    const std::string_view encoder = EncoderForClassId(ClassIdForFormat(formatCode));
    if (encoder.empty()) return false;

    // A caller that forgot it would otherwise decode without any bounds.
    InitImageLibrary();
    Magick::Image picture;
    if (!DecodeFirstFrame(image, picture)) return false;
    Bytes encoded;
    if (!Encode(picture, encoder, encoded)) return false;

    // The trimmed path only decides whether a file is wanted; the file is named by the path as
    // given, leading spaces and all.
    if (!TextTrim(outputPath).empty() && !WriteBytesToFile(outputPath, encoded)) return false;
    if (result) *result = std::move(encoded);
    return true;
}

}  // namespace quorlith

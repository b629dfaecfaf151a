#include "support/ImageFixtures.h"

#include <zlib.h>

#include <list>
#include <random>

namespace quorlith::testing_images {

namespace {

Bytes FromBlob(const Magick::Blob& blob) {
    return Bytes(blob.data(), blob.length());
}

std::string LittleEndian(uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

std::string BigEndian32(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string PngChunk(const std::string& type, const std::string& data) {
    const std::string typed = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size());
    return BigEndian32(static_cast<uint32_t>(data.size())) + typed +
           BigEndian32(static_cast<uint32_t>(crc));
}

Magick::Image SplitPicture(int width, int height) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
            const bool left = x < width / 2;
            p[0] = left ? 255 : 0;
            p[1] = 0;
            p[2] = left ? 0 : 255;
        }
    }
    Magick::Image image;
    image.read(width, height, "RGB", Magick::CharPixel, pixels.data());
    return image;
}

Bytes Encode(Magick::Image image, const std::string& format) {
    image.magick(format);
    image.fileName(format + ":");
    Magick::Blob blob;
    image.write(&blob);
    return FromBlob(blob);
}

}  // namespace

Bytes MakeImage(const std::string& kind, int width, int height) {
    struct Variant {
        const char* kind;
        const char* encoder;
        void (*adjust)(Magick::Image&);
    };
    static const Variant kVariants[] = {
        {"CmykJpeg", "JPEG", [](Magick::Image& i) { i.colorSpace(Magick::CMYKColorspace); }},
        {"ProgressiveJpeg", "JPEG",
         [](Magick::Image& i) { i.interlaceType(Magick::LineInterlace); }},
        {"CmykTiff", "TIFF", [](Magick::Image& i) { i.colorSpace(Magick::CMYKColorspace); }},
        {"LzwTiff", "TIFF", [](Magick::Image& i) { i.compressType(Magick::LZWCompression); }},
        {"AlphaPng", "PNG",
         [](Magick::Image& i) {
             i.matte(true);
             i.opacity(MaxRGB / 2);
         }},
        {"PalettePng", "PNG", [](Magick::Image& i) { i.type(Magick::PaletteType); }},
        {"Png16", "PNG", [](Magick::Image& i) { i.depth(16); }},
        {"InterlacedPng", "PNG", [](Magick::Image& i) { i.interlaceType(Magick::LineInterlace); }},
        {"PaletteBmp", "BMP", [](Magick::Image& i) { i.type(Magick::PaletteType); }},
    };
    if (kind == "ICO") {
        return MakeIcoAroundPng(Encode(SplitPicture(width, height), "PNG"), width, height);
    }
    for (const Variant& variant : kVariants) {
        if (kind == variant.kind) {
            Magick::Image picture = SplitPicture(width, height);
            variant.adjust(picture);
            return Encode(picture, variant.encoder);
        }
    }
    return Encode(SplitPicture(width, height), kind);
}

Bytes MakeAnimatedGif(const std::vector<uint32_t>& colours, int width, int height) {
    std::list<Magick::Image> frames;
    for (uint32_t colour : colours) {
        std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
        for (size_t i = 0; i < pixels.size(); i += 3) {
            pixels[i] = static_cast<unsigned char>(colour >> 16);
            pixels[i + 1] = static_cast<unsigned char>(colour >> 8);
            pixels[i + 2] = static_cast<unsigned char>(colour);
        }
        Magick::Image frame;
        frame.read(width, height, "RGB", Magick::CharPixel, pixels.data());
        frame.magick("GIF");
        frame.animationDelay(10);
        frames.push_back(frame);
    }
    Magick::Blob blob;
    Magick::writeImages(frames.begin(), frames.end(), &blob);
    return FromBlob(blob);
}

Bytes MakeGifBomb(uint16_t width, uint16_t height) {
    const std::string size = LittleEndian(width, 2) + LittleEndian(height, 2);
    std::string gif = "GIF89a" + size;
    gif += std::string("\x80\x00\x00", 3);                 // two-colour global table follows
    gif += std::string("\x00\x00\x00\xFF\xFF\xFF", 6);     // black, white
    gif += std::string("\x2C\x00\x00\x00\x00", 5) + size;  // one image, the whole screen
    gif += std::string("\x00\x02\x02\x44\x01\x00", 6);     // a few LZW codes, then the end
    gif += ";";
    return Bytes(gif);
}

Bytes MakePngBomb(uint32_t width, uint32_t height) {
    return MakeGreyPng(width, height, 2);
}

Bytes MakeGreyPng(uint32_t width, uint32_t height, uint32_t rowsOfData) {
    const std::string header =
        BigEndian32(width) + BigEndian32(height) + std::string("\x08\x00\x00\x00\x00", 5);
    // Each row is a filter byte (none) and its pixels, all zero.
    const std::string rows(rowsOfData * (static_cast<size_t>(width) + 1), '\0');
    std::vector<Bytef> packed(compressBound(rows.size()));
    uLongf packedSize = packed.size();
    compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(rows.data()), rows.size());
    return Bytes(std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", header) +
                 PngChunk("IDAT", std::string(reinterpret_cast<char*>(packed.data()), packedSize)) +
                 PngChunk("IEND", ""));
}

Bytes MakeRandomColours(const std::string& kind, int width, int height) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    std::mt19937 random(11);
    for (unsigned char& sample : pixels) sample = static_cast<unsigned char>(random());
    Magick::Image image;
    image.read(width, height, "RGB", Magick::CharPixel, pixels.data());
    return Encode(image, kind);
}

Bytes MakeIcoAroundPng(const Bytes& png, int directoryWidth, int directoryHeight,
                       bool medicalMarker) {
    // One directory entry (a side of 256 is written as 0), 32 bits per pixel, then the PNG.
    const uint32_t offset = medicalMarker ? 256 : 6 + 16;
    std::string ico("\x00\x00\x01\x00\x01\x00", 6);
    ico.push_back(static_cast<char>(directoryWidth >= 256 ? 0 : directoryWidth));
    ico.push_back(static_cast<char>(directoryHeight >= 256 ? 0 : directoryHeight));
    ico += std::string("\x00\x00\x01\x00\x20\x00", 6);
    ico += LittleEndian(static_cast<uint32_t>(png.size()), 4);
    ico += LittleEndian(offset, 4);
    if (medicalMarker) {
        ico.resize(offset, '\0');
        ico.replace(128, 4, "DICM");
    }
    ico += png.str();
    return Bytes(ico);
}

Bytes MakeGifWithBombSecondFrame(int width, int height) {
    std::string gif = Encode(SplitPicture(width, height), "GIF").str();
    gif.pop_back();  // the trailer; a second frame follows instead
    gif += std::string("\x2C\x00\x00\x00\x00\x60\xEA\x60\xEA\x00", 10);  // 60000 x 60000
    gif += std::string("\x08\x02\x00\x01\x00", 5);
    gif += ";";
    return Bytes(gif);
}

Decoded DecodeAs(const Bytes& encoded, const std::string& format) {
    Decoded decoded;
    try {
        const Magick::Blob blob(encoded.data(), encoded.view().size());
        std::list<Magick::Image> frames;
        Magick::Image probe;
        probe.magick(format);
        probe.fileName(format + ":");
        probe.read(blob);
        decoded.first = probe;
        decoded.columns = probe.columns();
        decoded.rows = probe.rows();
        Magick::readImages(&frames, blob);
        decoded.frames = frames.size();
        decoded.ok = true;
    } catch (const std::exception&) {
        decoded.ok = false;
    }
    return decoded;
}

Rgb PixelAt(const Magick::Image& image, size_t x, size_t y) {
    const Magick::ColorRGB colour = image.pixelColor(x, y);
    return {static_cast<int>(colour.red() * 255 + 0.5),
            static_cast<int>(colour.green() * 255 + 0.5),
            static_cast<int>(colour.blue() * 255 + 0.5)};
}

}  // namespace quorlith::testing_images

/*
 * Builds encoded test pictures in memory, either by drawing a two-colour picture with Magick++ and
 * writing it through a named encoder, or by assembling PNG, GIF, ICO and BMP bytes by hand from
 * small byte-order and chunk helpers. The hand-built files can declare sizes or carry data that
 * the image library itself would refuse to write. The padding helpers take an already encoded
 * file, keep its opening header, splice repeated chunks, segments, extensions or frames in after
 * it, and append the rest. DecodeAs and PixelAt read results back so tests can check dimensions,
 * frame counts and colours.
 */
#include "support/ImageFixtures.h"

#include <zlib.h>

#include <algorithm>
#include <list>
#include <random>

namespace quorlith::testing_images {

namespace {

Bytes FromBlob(const Magick::Blob& blob) {
    return Bytes(blob.data(), blob.length());
}

// Writes the low `bytes` bytes of value, least significant first; for example 300 with two bytes
// gives 0x2C then 0x01, and anything above those bytes is dropped.
std::string LittleEndian(uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

// Most significant byte first, as PNG stores chunk lengths and CRCs; 13 becomes 00 00 00 0D.
std::string BigEndian32(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// The length field counts only the data, while the CRC covers type and data together, so an empty
// IEND chunk is exactly 12 bytes: zero length, type, CRC.
std::string PngChunk(const std::string& type, const std::string& data) {
    const std::string typed = type + data;
    const uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size());
    return BigEndian32(static_cast<uint32_t>(data.size())) + typed +
           BigEndian32(static_cast<uint32_t>(crc));
}

// Pixels are row-major, three bytes each. The split is at columns / 2, so for width 5 the columns
// 0 and 1 are red and 2 to 4 blue: an odd width gives the extra column to blue.
Magick::Image SplitPicture(int width, int height) {
    const auto columns = static_cast<size_t>(width), rows = static_cast<size_t>(height);
    std::vector<unsigned char> pixels(columns * rows * 3);
    for (size_t y = 0; y < rows; ++y) {
        for (size_t x = 0; x < columns; ++x) {
            unsigned char* p = &pixels[(y * columns + x) * 3];
            const bool left = x < columns / 2;
            p[0] = left ? 255 : 0;
            p[1] = 0;
            p[2] = left ? 0 : 255;
        }
    }
    Magick::Image image;
    // The "RGB" map with CharPixel reads one byte per sample, which matches the buffer layout
    // built above.
    image.read(static_cast<unsigned int>(width), static_cast<unsigned int>(height), "RGB",
               Magick::CharPixel, pixels.data());
    return image;
}

// Setting both magick and a "FORMAT:" file name makes write use the named encoder rather than one
// guessed from an empty name.
Bytes Encode(Magick::Image image, const std::string& format) {
    image.magick(format);
    image.fileName(format + ":");
    Magick::Blob blob;
    image.write(&blob);
    return FromBlob(blob);
}

}  // namespace

// "ICO" is handled before the table; a kind found in the table draws the split picture, applies
// that variant's adjustment and writes it through the variant's encoder; any other kind is passed
// unchanged to Encode as an encoder name.
Bytes MakeImage(const std::string& kind, int width, int height) {
    struct Variant {
        const char* kind;
        const char* encoder;
        void (*adjust)(Magick::Image&);
    };
    // The lambdas capture nothing, which is what lets them convert to the plain function pointer
    // stored in adjust.
    static const Variant kVariants[] = {
        {"CmykJpeg", "JPEG", [](Magick::Image& i) { i.colorSpace(Magick::CMYKColorspace); }},
        {"ProgressiveJpeg", "JPEG",
         [](Magick::Image& i) { i.interlaceType(Magick::LineInterlace); }},
        {"CmykTiff", "TIFF", [](Magick::Image& i) { i.colorSpace(Magick::CMYKColorspace); }},
        {"LzwTiff", "TIFF", [](Magick::Image& i) { i.compressType(Magick::LZWCompression); }},
        {"AlphaPng", "PNG",
         [](Magick::Image& i) {
             // The alpha channel must be turned on before the half opacity can be kept by the PNG
             // encoder.
             i.matte(true);
             i.opacity(MaxRGB / 2);
         }},
        {"PalettePng", "PNG", [](Magick::Image& i) { i.type(Magick::PaletteType); }},
        {"Png16", "PNG", [](Magick::Image& i) { i.depth(16); }},
        {"InterlacedPng", "PNG", [](Magick::Image& i) { i.interlaceType(Magick::LineInterlace); }},
        {"PaletteBmp", "BMP", [](Magick::Image& i) { i.type(Magick::PaletteType); }},
    };
    if (kind == "ICO") {
        // The icon's directory records width and height, and its picture is the PNG encoding of
        // the same split picture.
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

// Each colour is split by shifts, so 0x336699 fills every pixel with 0x33, 0x66, 0x99. Every frame
// gets the same delay, and writeImages writes the whole list into one blob, each frame having been
// set to GIF.
Bytes MakeAnimatedGif(const std::vector<uint32_t>& colours, int width, int height) {
    std::list<Magick::Image> frames;
    for (uint32_t colour : colours) {
        std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) *
                                          3);
        for (size_t i = 0; i < pixels.size(); i += 3) {
            pixels[i] = static_cast<unsigned char>(colour >> 16);
            pixels[i + 1] = static_cast<unsigned char>(colour >> 8);
            pixels[i + 2] = static_cast<unsigned char>(colour);
        }
        Magick::Image frame;
        frame.read(static_cast<unsigned int>(width), static_cast<unsigned int>(height), "RGB",
                   Magick::CharPixel, pixels.data());
        frame.magick("GIF");
        frame.animationDelay(10);
        frames.push_back(frame);
    }
    Magick::Blob blob;
    Magick::writeImages(frames.begin(), frames.end(), &blob);
    return FromBlob(blob);
}

// The same four size bytes serve both the logical screen and the single image descriptor, so the
// one image claims the whole declared area while its data holds only a handful of codes.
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

// Only the first two rows are backed by data; the header still declares the full height.
Bytes MakePngBomb(uint32_t width, uint32_t height) {
    return MakeGreyPng(width, height, 2);
}

// Each stored row is a filter byte plus width pixel bytes, all zero: width 100 with rowsOfData 2
// compresses 202 zero bytes, while IHDR still declares the full height.
Bytes MakeGreyPng(uint32_t width, uint32_t height, uint32_t rowsOfData) {
    const std::string header =
        BigEndian32(width) + BigEndian32(height) + std::string("\x08\x00\x00\x00\x00", 5);
    // Each row is a filter byte (none) and its pixels, all zero.
    const std::string rows(rowsOfData * (static_cast<size_t>(width) + 1), '\0');
    // zlib counts in uLong (32 bits on Windows); the rows here are far shorter.
    const auto length = static_cast<uLong>(rows.size());
    // compressBound gives the worst-case output size, so a single compress call always has room;
    // packedSize is then updated to the real length.
    std::vector<Bytef> packed(compressBound(length));
    auto packedSize = static_cast<uLongf>(packed.size());
    compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(rows.data()), length);
    // The PNG signature, IHDR, a single IDAT holding every compressed row and an empty IEND, each
    // framed with its length and CRC.
    return Bytes(std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", header) +
                 PngChunk("IDAT", std::string(reinterpret_cast<char*>(packed.data()), packedSize)) +
                 PngChunk("IEND", ""));
}

// Every row decodes as filter byte zero and black pixels, so when inflated exceeds height × (width
// + 1) the surplus zeros lie past the last row the header declares.
Bytes MakeGreyPngInflatingTo(uint32_t width, uint32_t height, size_t inflated) {
    const std::string header =
        BigEndian32(width) + BigEndian32(height) + std::string("\x08\x00\x00\x00\x00", 5);
    // Dropping the first nine bytes, the seven letters of "Comment", its NUL and the method byte,
    // leaves the bare zlib stream to use as image data.
    const std::string zeros = CompressedChunkData(inflated).substr(9);
    return Bytes(std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", header) +
                 PngChunk("IDAT", zeros) + PngChunk("IEND", ""));
}

// The fixed seed makes every call produce the same pixels; each 32-bit draw keeps only its low
// byte.
Bytes MakeRandomColours(const std::string& kind, int width, int height) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    std::mt19937 random(11);
    for (unsigned char& sample : pixels) sample = static_cast<unsigned char>(random());
    Magick::Image image;
    image.read(static_cast<unsigned int>(width), static_cast<unsigned int>(height), "RGB",
               Magick::CharPixel, pixels.data());
    return Encode(image, kind);
}

// Without the marker the PNG follows the 6-byte header and one 16-byte directory entry, at offset
// 22. With it, the header is padded with zeros to 256 bytes and the directory's offset field
// points there instead.
Bytes MakeIcoAroundPng(const Bytes& png, int directoryWidth, int directoryHeight,
                       bool medicalMarker) {
    // One directory entry (a side of 256 is written as 0), 32 bits per pixel, then the PNG.
    const uint32_t offset = medicalMarker ? 256 : 6 + 16;
    std::string ico("\x00\x00\x01\x00\x01\x00", 6);
    // A side of 256 or more is stored as 0, so 300 is written as 0 and 48 as 48.
    ico.push_back(static_cast<char>(directoryWidth >= 256 ? 0 : directoryWidth));
    ico.push_back(static_cast<char>(directoryHeight >= 256 ? 0 : directoryHeight));
    ico += std::string("\x00\x00\x01\x00\x20\x00", 6);
    ico += LittleEndian(static_cast<uint32_t>(png.size()), 4);
    ico += LittleEndian(offset, 4);
    if (medicalMarker) {
        // The header is padded with zeros up to the offset before "DICM" overwrites four of those
        // zero bytes.
        ico.resize(offset, '\0');
        ico.replace(128, 4, "DICM");
    }
    ico += png.str();
    return Bytes(ico);
}

// The library encodes the first frame; its final byte is dropped so that a hand-written second
// image descriptor and a tiny data block can follow before a new trailer.
Bytes MakeGifWithBombSecondFrame(int width, int height) {
    std::string gif = Encode(SplitPicture(width, height), "GIF").str();
    gif.pop_back();  // the trailer; a second frame follows instead
    gif += std::string("\x2C\x00\x00\x00\x00\x60\xEA\x60\xEA\x00", 10);  // 60000 x 60000
    gif += std::string("\x08\x02\x00\x01\x00", 5);
    gif += ";";
    return Bytes(gif);
}

// Zeros are fed in 1 MiB pieces from one buffer, so memory stays bounded whatever inflated is;
// Z_FINISH is passed only with the last piece. With 3 MiB + 5 the pieces are three of 1 MiB and
// one of 5 bytes, and with 0 the loop still runs once to finish an empty stream.
std::string CompressedChunkData(size_t inflated) {
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    const std::string zeros(1 << 20, '\0');
    std::string packed;
    std::vector<Bytef> buffer(1 << 16);
    size_t left = inflated;
    do {
        const size_t now = std::min(left, zeros.size());
        left -= now;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = static_cast<uInt>(now);
        // A completely filled output buffer may mean deflate has more to give, so draining repeats
        // until a call leaves room.
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            packed.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    } while (left > 0);
    deflateEnd(&stream);
    // The explicit length of nine keeps both embedded NULs: the keyword's terminator and the
    // compression-method byte.
    return std::string("Comment\0\0", 9) + packed;
}

// The copies go right after the signature and IHDR (8 + 12 + 13 bytes). Another copy is added only
// while the finished file with it would still fit; the first is always added. With a 100-byte PNG,
// a 40-byte chunk and 200 total, two copies are added and the result is 180 bytes.
Bytes AddPngChunks(const Bytes& png, const std::string& type, const std::string& data,
                   size_t totalBytes) {
    const std::string chunk = PngChunk(type, data);
    constexpr size_t kAfterHeader = 8 + 25;  // signature, IHDR
    std::string out = png.str().substr(0, kAfterHeader);
    do {
        out += chunk;
    } while (out.size() + chunk.size() + png.view().size() - kAfterHeader <= totalBytes);
    out += png.str().substr(kAfterHeader);
    return Bytes(out);
}

Bytes AddJpegSegments(const Bytes& jpeg, uint8_t marker, const std::string& payload,
                      size_t totalBytes) {
    // Clipping to 65533 keeps the length field, which counts its own two bytes but not the marker,
    // within 16 bits.
    const std::string body = payload.substr(0, 65533);
    std::string segment{'\xFF', static_cast<char>(marker)};
    segment.push_back(static_cast<char>((body.size() + 2) >> 8));
    segment.push_back(static_cast<char>((body.size() + 2) & 0xFF));
    segment += body;
    // Segments go straight after the 2-byte SOI marker, before everything else in the file.
    std::string out = jpeg.str().substr(0, 2);
    do {
        out += segment;
    } while (out.size() + segment.size() + jpeg.view().size() - 2 <= totalBytes);
    out += jpeg.str().substr(2);
    return Bytes(out);
}

// Data is cut into sub-blocks of at most 255 bytes, each preceded by its size and ended by a
// zero-size block: 600 bytes become blocks of 255, 255 and 90, then 0.
Bytes AddGifExtensions(const Bytes& gif, uint8_t label, const std::string& data,
                       size_t totalBytes) {
    std::string extension{'\x21', static_cast<char>(label)};
    for (size_t at = 0; at < data.size(); at += 255) {
        const std::string piece = data.substr(at, 255);
        extension.push_back(static_cast<char>(piece.size()));
        extension += piece;
    }
    extension.push_back('\0');
    // Byte 10 holds the screen descriptor's flags: the top bit marks a global colour table, whose
    // size is 3 << (low three bits + 1) bytes, so flags 0xF7 give 768 bytes and insertion at 781.
    const unsigned char flags = static_cast<unsigned char>(gif.str()[10]);
    const size_t screen = 13 + ((flags & 0x80) ? size_t{3} << ((flags & 7) + 1) : 0);
    std::string out = gif.str().substr(0, screen);
    do {
        out += extension;
    } while (out.size() + extension.size() + gif.view().size() - screen <= totalBytes);
    out += gif.str().substr(screen);
    return Bytes(out);
}

// Everything between the colour table and the one-byte trailer is taken as one block and repeated
// while the result plus the trailer still fits, at least once.
Bytes RepeatGifFrames(const Bytes& gif, size_t totalBytes) {
    const unsigned char flags = static_cast<unsigned char>(gif.str()[10]);
    const size_t screen = 13 + ((flags & 0x80) ? size_t{3} << ((flags & 7) + 1) : 0);
    const std::string frames = gif.str().substr(screen, gif.view().size() - screen - 1);
    std::string out = gif.str().substr(0, screen);
    do {
        out += frames;
    } while (out.size() + frames.size() + 1 <= totalBytes);
    return Bytes(out + ";");
}

// Each chunk occupies 12 + length bytes: length, type, data and CRC. Chunks before the first IDAT
// stay in front, any other non-IDAT chunk moves after, and the joined data is rewritten with fresh
// CRCs; 10000 bytes at 4096 become chunks of 4096, 4096 and 1808.
Bytes SplitIdat(const Bytes& png, size_t chunkBytes) {
    // Gather the image data, then write it back as many chunks where the first IDAT was.
    const std::string& in = png.str();
    std::string data;
    std::string before;
    std::string after;
    size_t pos = 8;
    bool seen = false;
    while (pos + 12 <= in.size()) {
        const auto length = static_cast<uint32_t>(static_cast<unsigned char>(in[pos]) << 24 |
                                                  static_cast<unsigned char>(in[pos + 1]) << 16 |
                                                  static_cast<unsigned char>(in[pos + 2]) << 8 |
                                                  static_cast<unsigned char>(in[pos + 3]));
        const std::string type = in.substr(pos + 4, 4);
        const std::string whole = in.substr(pos, 12 + length);
        if (type == "IDAT") {
            data += in.substr(pos + 8, length);
            seen = true;
        } else {
            (seen ? after : before) += whole;
        }
        pos += 12 + length;
    }
    std::string out = in.substr(0, 8) + before;
    for (size_t at = 0; at < data.size(); at += chunkBytes) {
        out += PngChunk("IDAT", data.substr(at, chunkBytes));
    }
    return Bytes(out + after);
}

// The profile is filled with 'x'; for "ICM" its first four bytes instead hold the length
// big-endian, so 1000 gives 00 00 03 E8.
Bytes MakeTiffWithProfile(const std::string& profile, size_t bytes, int width, int height) {
    Magick::Image picture = SplitPicture(width, height);
    std::string data(bytes, 'x');
    if (profile == "ICM") {
        // The size field at the start of a colour profile must agree with its length.
        for (size_t i = 0; i < 4; ++i) data[i] = static_cast<char>(bytes >> (24 - 8 * i));
    }
    picture.profile(profile, Magick::Blob(data.data(), data.size()));
    return Encode(picture, "TIFF");
}

// A 14-byte file header and a 40-byte info header put the pixel data at 54; the file size field is
// that offset plus the PNG's length.
Bytes MakeBmpAroundPng(const Bytes& png, int width, int height) {
    const uint32_t offset = 14 + 40;
    std::string bmp = "BM" + LittleEndian(offset + static_cast<uint32_t>(png.size()), 4) +
                      LittleEndian(0, 4) + LittleEndian(offset, 4);
    bmp += LittleEndian(40, 4) + LittleEndian(static_cast<uint32_t>(width), 4) +
           LittleEndian(static_cast<uint32_t>(height), 4);
    bmp += LittleEndian(1, 2) + LittleEndian(0, 2);  // one plane; the PNG says the depth
    bmp += LittleEndian(5, 4) +
           LittleEndian(static_cast<uint32_t>(png.size()), 4);  // compression 5: a PNG
    // Horizontal and vertical resolution, then zero for the colours-used and important-colours
    // counts.
    bmp += LittleEndian(2835, 4) + LittleEndian(2835, 4) + LittleEndian(0, 4) + LittleEndian(0, 4);
    return Bytes(bmp + png.str());
}

// A first read with the decoder forced gives the first frame and its size; a second read of the
// same blob with readImages gives the frame count. Any std::exception leaves ok false, with any
// fields already set before the throw kept.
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

// ColorRGB gives each channel from 0 to 1; scaling by 255 and adding 0.5 before truncation rounds
// to the nearest, so 0.5 becomes 128.
Rgb PixelAt(const Magick::Image& image, size_t x, size_t y) {
    const Magick::ColorRGB colour =
        image.pixelColor(static_cast<unsigned int>(x), static_cast<unsigned int>(y));
    return {static_cast<int>(colour.red() * 255 + 0.5),
            static_cast<int>(colour.green() * 255 + 0.5),
            static_cast<int>(colour.blue() * 255 + 0.5)};
}

}  // namespace quorlith::testing_images

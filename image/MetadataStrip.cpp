#include "image/MetadataStrip.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "image/ImageLibrary.h"

namespace quorlith {

namespace {

using namespace std::string_view_literals;

constexpr size_t kCut = std::string_view::npos;

uint32_t Byte(std::string_view bytes, size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

uint32_t BigEndian16(std::string_view bytes, size_t at) {
    return Byte(bytes, at) << 8 | Byte(bytes, at + 1);
}

uint32_t BigEndian32(std::string_view bytes, size_t at) {
    return BigEndian16(bytes, at) << 16 | BigEndian16(bytes, at + 2);
}

uint32_t LittleEndian16(std::string_view bytes, size_t at) {
    return Byte(bytes, at) | Byte(bytes, at + 1) << 8;
}

uint32_t LittleEndian32(std::string_view bytes, size_t at) {
    return LittleEndian16(bytes, at) | LittleEndian16(bytes, at + 2) << 16;
}

void PutLittleEndian32(std::string& out, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}

// ---- PNG

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n"sv;

// The image data a header calls for: a filter byte and the packed samples of every row, of each
// of the seven interlace passes in turn when interlaced. 0 for a header that makes no sense.
uint64_t PngImageDataBytes(std::string_view header) {
    const uint64_t width = BigEndian32(header, 0);
    const uint64_t height = BigEndian32(header, 4);
    const uint32_t depth = Byte(header, 8);
    const uint32_t colourType = Byte(header, 9);
    const uint32_t interlace = Byte(header, 12);
    uint64_t channels = 0;
    switch (colourType) {
        case 0:
        case 3:
            channels = 1;
            break;
        case 2:
            channels = 3;
            break;
        case 4:
            channels = 2;
            break;
        case 6:
            channels = 4;
            break;
        default:
            return 0;
    }
    const uint64_t bits = channels * depth;
    const auto rowBytes = [bits](uint64_t columns) { return 1 + (columns * bits + 7) / 8; };
    if (interlace == 0) return height * rowBytes(width);
    // Adam7: each pass's first column and row and its steps across and down.
    constexpr uint64_t kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    uint64_t total = 0;
    for (const auto& pass : kPass) {
        const uint64_t columns = width > pass[0] ? (width - pass[0] + pass[2] - 1) / pass[2] : 0;
        const uint64_t rows = height > pass[1] ? (height - pass[1] + pass[3] - 1) / pass[3] : 0;
        if (columns > 0 && rows > 0) total += rows * rowBytes(columns);
    }
    return total;
}

// The most image data a picture within the decode bounds can call for (16-bit RGBA, a filter
// byte a row, interlaced); a header asking for more is refused by its size anyway.
constexpr uint64_t kMostImageData =
    uint64_t{kMaxImagePixels} * 8 + uint64_t{kMaxImageSide} * 2 * 15;

// Gathers the image data from the IDAT chunks, inflated, and stops at the end of what the
// header calls for. A compressed stream may go on inflating far past the last row, and the
// reader inflates it all to check that it ends; the data is therefore packed anew, just as
// long as the picture.
class PngImageData {
public:
    explicit PngImageData(uint64_t wanted) : wanted_(wanted) {
        if (inflateInit(&stream_) != Z_OK) done_ = true;
    }
    ~PngImageData() { inflateEnd(&stream_); }
    PngImageData(const PngImageData&) = delete;
    PngImageData& operator=(const PngImageData&) = delete;

    void Add(std::string_view data) {
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        stream_.avail_in = static_cast<uInt>(data.size());
        while (!done_ && stream_.avail_in > 0) {
            const size_t have = raw_.size();
            const size_t room = std::min<uint64_t>(wanted_ - have, 1 << 16);
            raw_.resize(have + room);
            stream_.next_out = reinterpret_cast<Bytef*>(raw_.data() + have);
            stream_.avail_out = static_cast<uInt>(room);
            const int result = inflate(&stream_, Z_NO_FLUSH);
            raw_.resize(have + room - stream_.avail_out);
            // A stream that ends, breaks or has given all the rows takes no more; a short one is
            // packed short, and the reader finds the rows missing.
            if (result != Z_OK || raw_.size() >= wanted_) done_ = true;
        }
    }

    // The gathered data as one deflate stream, fast rather than small.
    std::string Packed() const {
        // zlib counts in uLong, 32 bits on Windows.
        if (raw_.size() > std::numeric_limits<uLong>::max() / 2) return {};
        const auto length = static_cast<uLong>(raw_.size());
        uLongf size = compressBound(length);
        std::string packed(size, '\0');
        if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                      reinterpret_cast<const Bytef*>(raw_.data()), length, 1) != Z_OK) {
            return {};
        }
        packed.resize(size);
        return packed;
    }

private:
    uint64_t wanted_;
    z_stream stream_{};
    bool done_ = false;
    std::string raw_;
};

std::string PngChunk(std::string_view type, std::string_view data) {
    std::string chunk;
    const auto length = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<char>(length >> shift));
    chunk.append(type).append(data);
    const uint32_t crc = static_cast<uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), chunk.size() - 4));
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<char>(crc >> shift));
    return chunk;
}

bool PngChecksumRight(std::string_view chunk) {
    const std::string_view typeAndData = chunk.substr(4, chunk.size() - 8);
    return crc32_z(0, reinterpret_cast<const Bytef*>(typeAndData.data()), typeAndData.size()) ==
           BigEndian32(chunk, chunk.size() - 4);
}

// Apart from the image data: the header, the palette and its transparency, and the end. Gamma,
// chromaticities and colour profiles would only retint a captcha.
bool PngChunkKept(std::string_view type) {
    return type == "IHDR"sv || type == "PLTE"sv || type == "tRNS"sv || type == "IEND"sv;
}

std::string StripPng(std::string_view png) {
    if (!png.starts_with(kPngSignature)) return {};
    std::string out(kPngSignature);
    size_t pos = kPngSignature.size();
    uint64_t wanted = 0;  // image data bytes the header calls for; 0: copy it as it is
    std::optional<PngImageData> imageData;
    bool imageDataPlaced = false;
    bool seenPalette = false;
    bool seenTransparency = false;
    const auto placeImageData = [&] {
        if (imageData && !imageDataPlaced) out += PngChunk("IDAT", imageData->Packed());
        imageDataPlaced = true;
    };
    while (png.size() - pos >= 8) {
        const uint32_t length = BigEndian32(png, pos);
        const std::string_view type = png.substr(pos + 4, 4);
        // Lengths are at most 2^31 - 1; anything larger is no chunk.
        if (length > 0x7FFFFFFFu) break;
        const uint64_t whole = uint64_t{12} + length;  // length, type, data, checksum
        const bool cut = whole > png.size() - pos;
        const std::string_view chunk = png.substr(pos, whole);
        if (type == "IDAT"sv) {
            if (wanted == 0 || imageDataPlaced) {
                // Copied as it is: the reader refuses the picture by its header.
                if (!imageDataPlaced) out.append(chunk);
            } else {
                if (!imageData) imageData.emplace(wanted);
                // The reader would stop at a damaged chunk, and so does the data here.
                if (cut || !PngChecksumRight(chunk)) {
                    placeImageData();
                    break;
                }
                imageData->Add(chunk.substr(8, length));
            }
        } else {
            if (imageData) placeImageData();
            // One of each: the reader takes the first header, palette and transparency and
            // complains of every repeat, which costs it time by the repeat.
            bool kept = PngChunkKept(type);
            if (type == "IHDR"sv) kept = kept && out.size() == kPngSignature.size();
            if (type == "PLTE"sv) kept = kept && !std::exchange(seenPalette, true);
            if (type == "tRNS"sv) kept = kept && !std::exchange(seenTransparency, true);
            if (kept && type == "IHDR"sv && length == 13 && !cut) {
                wanted = PngImageDataBytes(png.substr(pos + 8, 13));
                if (wanted > kMostImageData) wanted = 0;
            }
            if (kept) out.append(chunk);
        }
        if (cut) break;
        pos += whole;
        if (type == "IEND"sv) break;
    }
    placeImageData();
    return out;
}

// ---- JPEG

bool JpegMarkerStandsAlone(uint32_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// APP0 and APP14 say how the decoder is to read the colours (JFIF: YCbCr; Adobe: RGB, YCbCr or
// YCCK); every other application segment and the comments are for other programs.
bool JpegSegmentKept(uint32_t marker, std::string_view payload) {
    if (marker == 0xE0) return payload.starts_with("JFIF\0"sv);
    if (marker == 0xEE) return payload.starts_with("Adobe"sv);
    if (marker >= 0xE1 && marker <= 0xEF) return false;
    return marker != 0xFE;
}

// The end of the entropy-coded data that starts at pos: the first 0xFF that begins a marker
// other than a restart (0xFF 0x00 is a stuffed data byte; 0xFF 0xFF a fill byte before one).
size_t EndOfScan(std::string_view jpeg, size_t pos) {
    for (;;) {
        const void* found = std::memchr(jpeg.data() + pos, 0xFF, jpeg.size() - pos);
        if (found == nullptr) return jpeg.size();
        pos = static_cast<size_t>(static_cast<const char*>(found) - jpeg.data());
        if (pos + 1 >= jpeg.size()) return jpeg.size();
        const uint32_t next = Byte(jpeg, pos + 1);
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
            pos += 2;
        } else if (next == 0xFF) {
            pos += 1;
        } else {
            return pos;
        }
    }
}

std::string StripJpeg(std::string_view jpeg) {
    if (!jpeg.starts_with("\xFF\xD8"sv)) return {};
    std::string out("\xFF\xD8"sv);
    size_t pos = 2;
    while (pos < jpeg.size() && Byte(jpeg, pos) == 0xFF) {
        // Fill bytes may come before any marker.
        while (pos + 1 < jpeg.size() && Byte(jpeg, pos + 1) == 0xFF) ++pos;
        if (pos + 1 >= jpeg.size()) break;
        const uint32_t marker = Byte(jpeg, pos + 1);
        if (marker == 0xD9) {
            out.append("\xFF\xD9"sv);
            break;
        }
        if (marker == 0x00 || marker == 0xD8) break;
        if (JpegMarkerStandsAlone(marker)) {
            out.append(jpeg.substr(pos, 2));
            pos += 2;
            continue;
        }
        if (jpeg.size() - pos < 4) break;
        const uint32_t length = BigEndian16(jpeg, pos + 2);  // counts itself, not the marker
        if (length < 2) break;
        const size_t whole = 2 + size_t{length};
        const bool kept = JpegSegmentKept(marker, jpeg.substr(pos + 4, length - 2));
        if (whole > jpeg.size() - pos) {
            if (kept) out.append(jpeg.substr(pos));
            break;
        }
        if (kept) out.append(jpeg.substr(pos, whole));
        pos += whole;
        if (marker == 0xDA) {
            const size_t end = EndOfScan(jpeg, pos);
            out.append(jpeg.substr(pos, end - pos));
            pos = end;
        }
    }
    return out;
}

// ---- GIF

// The end of the data sub-blocks that start at pos (past their zero terminator), or kCut when
// the bytes end first.
size_t EndOfSubBlocks(std::string_view gif, size_t pos) {
    while (pos < gif.size()) {
        const uint32_t length = Byte(gif, pos);
        if (length == 0) return pos + 1;
        pos += 1 + length;
    }
    return kCut;
}

size_t ColourTableBytes(uint32_t flags) {
    return (flags & 0x80) ? size_t{3} << ((flags & 0x07) + 1) : 0;
}

std::string StripGif(std::string_view gif) {
    if (!gif.starts_with("GIF8"sv)) return {};
    const size_t screen = 13;  // signature, version, logical screen descriptor
    if (gif.size() < screen) return std::string(gif);
    size_t pos = screen + ColourTableBytes(Byte(gif, 10));
    if (pos > gif.size()) return std::string(gif);
    std::string out(gif.substr(0, pos));
    while (pos < gif.size()) {
        const uint32_t introducer = Byte(gif, pos);
        if (introducer == 0x3B) {
            out.push_back(';');
            break;
        }
        size_t end = kCut;
        bool kept = false;
        if (introducer == 0x21) {
            if (gif.size() - pos < 2) break;
            // Graphic control says which colour is transparent; the rest is for other programs.
            kept = Byte(gif, pos + 1) == 0xF9;
            end = EndOfSubBlocks(gif, pos + 2);
        } else if (introducer == 0x2C) {
            kept = true;
            if (gif.size() - pos >= 10) {
                const size_t data = pos + 10 + ColourTableBytes(Byte(gif, pos + 9)) + 1;
                if (data <= gif.size()) end = EndOfSubBlocks(gif, data);
            }
        } else {
            break;
        }
        if (end == kCut) {
            if (kept) out.append(gif.substr(pos));
            break;
        }
        if (kept) out.append(gif.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

// ---- ICO

// Each directory entry names its picture by size and offset; the pictures are stripped and the
// directory rewritten to point at them. Entries whose pictures overlap or run past the end are
// refused: a picture named many times over would be copied as many times.
std::string StripIco(std::string_view ico) {
    constexpr size_t kHeader = 6;
    constexpr size_t kEntry = 16;
    if (ico.size() < kHeader) return {};
    const size_t count = LittleEndian16(ico, 4);
    const size_t directory = kHeader + count * kEntry;
    if (count == 0 || directory > ico.size()) return {};
    uint64_t named = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = kHeader + i * kEntry;
        const uint64_t size = LittleEndian32(ico, entry + 8);
        const uint64_t offset = LittleEndian32(ico, entry + 12);
        if (offset < directory || offset + size > ico.size()) return {};
        named += size;
    }
    if (named > ico.size() - directory) return {};

    std::string out(ico.substr(0, directory));
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = kHeader + i * kEntry;
        const std::string_view picture =
            ico.substr(LittleEndian32(ico, entry + 12), LittleEndian32(ico, entry + 8));
        const std::string stripped =
            picture.starts_with(kPngSignature) ? StripPng(picture) : std::string(picture);
        PutLittleEndian32(out, entry + 8, static_cast<uint32_t>(stripped.size()));
        PutLittleEndian32(out, entry + 12, static_cast<uint32_t>(out.size()));
        out.append(stripped);
    }
    return out;
}

// ---- BMP

// Compression 4 and 5 (with an info header of 40 bytes or more) mean that the pixels are a
// whole JPEG or PNG, read by those readers with all their metadata; no captcha is sent so.
std::string CheckBmp(std::string_view bmp) {
    constexpr size_t kFileHeader = 14;
    if (bmp.size() < kFileHeader + 20) return std::string(bmp);
    const uint32_t infoSize = LittleEndian32(bmp, kFileHeader);
    if (infoSize >= 40) {
        const uint32_t compression = LittleEndian32(bmp, kFileHeader + 16);
        if (compression == 4 || compression == 5) return {};
    }
    return std::string(bmp);
}

}  // namespace

Bytes StripMetadata(ImageFormat format, std::string_view picture) {
    switch (format) {
        case ImageFormat::kPng:
            return Bytes(StripPng(picture));
        case ImageFormat::kJpeg:
            return Bytes(StripJpeg(picture));
        case ImageFormat::kGif:
            return Bytes(StripGif(picture));
        case ImageFormat::kIco:
            return Bytes(StripIco(picture));
        case ImageFormat::kBmp:
            return Bytes(CheckBmp(picture));
        case ImageFormat::kTiff:
            return Bytes(picture);
        case ImageFormat::kNone:
            break;
    }
    return Bytes();
}

}  // namespace quorlith

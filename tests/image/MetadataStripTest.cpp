// StripMetadata on pictures built chunk by chunk: what each format keeps, what it drops, and
// what a picture cut short or malformed turns into. The checksums here are placeholders: the
// walk drops whole chunks and never looks at them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <ostream>
#include <string>

#include "image/MetadataStrip.h"

namespace quorlith {
namespace {

using namespace std::string_literals;

// Big-endian 32 bits, the byte order PNG uses for lengths, checksums and header fields; each cast
// keeps the low 8 bits of its shift, so 13 becomes "\0\0\0\r".
std::string Be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// Little-endian, as icon directories and bitmaps use; only the low 16 bits of v are kept.
std::string Le16(uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8)};
}

// Built from two little-endian halves, low half first: 70 becomes "F\0\0\0".
std::string Le32(uint32_t v) {
    return Le16(v) + Le16(v >> 16);
}

// ---- PNG pieces
const std::string kSig = "\x89PNG\r\n\x1A\n"s;
// Length counts the data alone, not the type; the CRC-32 covers type and data. Describe rebuilds
// each chunk it finds through this same function and compares the result, so both must build
// chunks identically.
std::string Chunk(const std::string& type, const std::string& data) {
    const std::string typed = type + data;
    return Be32(static_cast<uint32_t>(data.size())) + typed +
           Be32(static_cast<uint32_t>(
               crc32_z(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}
// Thirteen data bytes: width, height, bit depth, colour type, compression and filter method (both
// 0), then interlace.
std::string Header(uint32_t width, uint32_t height, int depth, int colourType, int interlace) {
    return Chunk("IHDR", Be32(width) + Be32(height) + static_cast<char>(depth) +
                             static_cast<char>(colourType) + "\0\0"s +
                             static_cast<char>(interlace));
}
// Level 0 stores the rows uncompressed, which kStoredRows relies on to know where the row bytes
// fall.
std::string Deflated(const std::string& raw, int level = Z_DEFAULT_COMPRESSION) {
    // zlib counts in uLong (32 bits on Windows); these rows are a few bytes.
    const auto length = static_cast<uLong>(raw.size());
    // compressBound is the most compress2 can write for this length, so the buffer is always big
    // enough; compress2 then sets size to the bytes it actually wrote.
    uLongf size = compressBound(length);
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
              reinterpret_cast<const Bytef*>(raw.data()), length, level);
    // Trims the buffer to the bytes compress2 reported, dropping the unused tail of the bound.
    packed.resize(size);
    return packed;
}
// Stored without compression: a 2-byte stream header and a 5-byte block header, then the rows,
// so that its first 9 bytes hold the first 2 bytes of the rows.
const std::string kStoredRows = Deflated("\0\x11\x22\0\x33\x44"s, 0);
// Two rows of two grey pixels, each row led by its filter byte.
const std::string kRows = "\0\x11\x22\0\x33\x44"s;
// 2 x 2 pixels, 8-bit grey, not interlaced: each row is 1 filter byte plus 2 pixel bytes, 6 bytes
// in all, the length of kRows.
const std::string kIhdr = Header(2, 2, 8, 0, 0);
// Colour type 3 is palette, still one byte per pixel at depth 8, so the same 6-byte rows fit it.
const std::string kPaletteIhdr = Header(2, 2, 8, 3, 0);
// Six bytes, two RGB palette entries.
const std::string kPlte = Chunk("PLTE", "\xFF\0\0\0\0\xFF"s);
const std::string kTrns = Chunk("tRNS", "\0"s);
// kRows compressed at the default level; every row that keeps it intact expects kRowsShown.
const std::string kIdat = Chunk("IDAT", Deflated(kRows));
// Empty data: 12 bytes of length, type and checksum only.
const std::string kIend = Chunk("IEND", "");

// The chunks in order, each type with a mark when its checksum is wrong, the image data
// inflated and shown in brackets: "IHDR IDAT[\0\x11...] IEND".
std::string Describe(const std::string& png) {
    // When the signature is missing, prints the whole input instead, so a refused strip, which
    // returns nothing, reads as no signature: "".
    if (!png.starts_with(kSig)) return "no signature: " + testing::PrintToString(png);
    std::string out;
    // Walks from just past the 8-byte signature.
    size_t pos = kSig.size();
    // 12 is the 4-byte length, 4-byte type and 4-byte checksum every chunk carries even with no
    // data.
    while (pos + 12 <= png.size()) {
        const auto length = static_cast<uint32_t>(static_cast<unsigned char>(png[pos]) << 24 |
                                                  static_cast<unsigned char>(png[pos + 1]) << 16 |
                                                  static_cast<unsigned char>(png[pos + 2]) << 8 |
                                                  static_cast<unsigned char>(png[pos + 3]));
        // Compared against the remaining room rather than summed, because the loop condition keeps
        // the subtraction from going below zero and a huge declared length cannot wrap. A chunk
        // running past the end stops the walk, and its bytes are counted as left over.
        if (length > png.size() - pos - 12) break;
        const std::string chunk = png.substr(pos, 12 + length);
        const std::string type = chunk.substr(4, 4);
        if (!out.empty()) out += ' ';
        out += type;
        // Length and type come from the chunk itself, so the rebuilt copy can differ only in its
        // last 4 bytes, the checksum.
        if (chunk != Chunk(type, chunk.substr(8, length))) out += "(bad checksum)";
        if (type == "IDAT") {
            // 65536 bytes is well above the largest row data any row here expects (15 bytes).
            std::string raw(1 << 16, '\0');
            auto size = static_cast<uLongf>(raw.size());
            // Shows the bytes uncompress reports as written. This lets a stream cut short still
            // show its first rows, as the DataStopsAt rows expect.
            uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
                       reinterpret_cast<const Bytef*>(chunk.data() + 8), length);
            raw.resize(size);
            out += "[" + testing::PrintToString(raw) + "]";
        }
        pos += 12 + length;
    }
    // Bytes too few to form a whole chunk are reported by count: kPlte cut to 10 bytes after the
    // header gives "IHDR +10 bytes".
    if (pos != png.size()) out += " +" + std::to_string(png.size() - pos) + " bytes";
    return out;
}

// PrintTo makes gtest name a failing row by its name, instead of dumping its binary strings.
struct PngCase {
    const char* name;
    std::string in;
    std::string described;  // what Describe says of the stripped picture
    friend void PrintTo(const PngCase& row, std::ostream* os) { *os << row.name; }
};

class PngStrip : public testing::TestWithParam<PngCase> {};

TEST_P(PngStrip, KeepsWhatThePixelsNeed) {
    // The stripped picture is compared through Describe, so a mismatch shows chunk order and
    // inflated data instead of raw bytes.
    EXPECT_EQ(Describe(StripMetadata(ImageFormat::kPng, GetParam().in).str()),
              GetParam().described);
}

// Describe's output for kIdat.
const std::string kRowsShown = "IDAT[" + testing::PrintToString(kRows) + "]";
// kRows followed by 100000 zero bytes inflates past the 6 bytes a 2 x 2 grey picture needs, and
// past Describe's 65536-byte buffer. A stripped result showing exactly kRows therefore shows the
// data cut at what the header calls for.
const std::string kRowsPacked = Deflated(kRows + std::string(100000, '\0'));

// In RepeatsDropped, only the first IHDR, PLTE and tRNS survive, along with the IDAT after the
// second IHDR. The interlaced row's 15 bytes break down as Adam7 passes of 2, 0, 0, 2, 3, 4 and 4
// bytes, each pass row led by a filter byte. One RGBA pixel at 16 bits is 1 + 8 bytes; three
// one-bit pixels fit in 1 byte after the filter byte. In DataStopsAtADamagedChunk, byte 9 of the
// second chunk is its second data byte, so its checksum no longer matches. The walk ends there,
// and IEND goes with it. LengthOverTheFormatsLimit uses 0x80000000, above PNG's largest chunk
// length of 2^31 - 1.
INSTANTIATE_TEST_SUITE_P(
    Png, PngStrip,
    testing::Values(
        // Everything decoding needs passes, in its order.
        PngCase{"PaletteAndTransparencyKept", kSig + kPaletteIhdr + kPlte + kTrns + kIdat + kIend,
                "IHDR PLTE tRNS " + kRowsShown + " IEND"},
        PngCase{"TextChunksDropped",
                kSig + kIhdr + Chunk("tEXt", "a\0b"s) + Chunk("zTXt", "a\0\0x"s) + kIdat +
                    Chunk("iTXt", "a\0\0\0\0\0b"s) + kIend,
                "IHDR " + kRowsShown + " IEND"},
        PngCase{"ProfileAndColourChunksDropped",
                kSig + kIhdr + Chunk("iCCP", "p\0\0x"s) + Chunk("gAMA", "\0\0\xB1\x8F"s) +
                    Chunk("sRGB", "\0"s) + Chunk("cHRM", std::string(32, '\1')) +
                    Chunk("sBIT", "\x08"s) + Chunk("bKGD", "\0"s) + Chunk("pHYs", "123456789") +
                    kIdat + kIend,
                "IHDR " + kRowsShown + " IEND"},
        PngCase{"AnimationExifAndPrivateChunksDropped",
                kSig + kIhdr + Chunk("acTL", "12345678") + Chunk("eXIf", "MM\0*") + kIdat +
                    Chunk("fcTL", "x") + Chunk("fdAT", "y") + Chunk("prVt", "z") + kIend,
                "IHDR " + kRowsShown + " IEND"},
        PngCase{"RepeatsDropped",
                kSig + kPaletteIhdr + kPlte + kTrns + kPlte + kTrns + kIhdr + kIdat + kTrns + kIend,
                "IHDR PLTE tRNS " + kRowsShown + " IEND"},
        PngCase{"HeaderNotFirstDropped", kSig + kPlte + kIhdr + kIdat + kIend,
                "PLTE " + kRowsShown + " IEND"},
        PngCase{"AnythingAfterTheEndDropped",
                kSig + kIhdr + kIdat + kIend + Chunk("tEXt", "late") + "trailing",
                "IHDR " + kRowsShown + " IEND"},
        // The image data, however it is cut into chunks, comes out as one.
        PngCase{"DataAcrossChunksJoined",
                kSig + kIhdr + Chunk("IDAT", Deflated(kRows).substr(0, 3)) +
                    Chunk("IDAT", Deflated(kRows).substr(3, 4)) + Chunk("IDAT", "") +
                    Chunk("IDAT", Deflated(kRows).substr(7)) + kIend,
                "IHDR " + kRowsShown + " IEND"},
        PngCase{"DataPastTheLastRowDropped",
                kSig + kIhdr + Chunk("IDAT", kRowsPacked) + Chunk("IDAT", kRowsPacked) + kIend,
                "IHDR " + kRowsShown + " IEND"},
        PngCase{"ShortDataKeptShort",
                kSig + kIhdr + Chunk("IDAT", Deflated(kRows.substr(0, 4))) + kIend,
                "IHDR IDAT[" + testing::PrintToString(kRows.substr(0, 4)) + "] IEND"},
        PngCase{"DataStopsAtADamagedChunk",
                kSig + kIhdr + Chunk("IDAT", kStoredRows.substr(0, 9)) +
                    Chunk("IDAT", kStoredRows.substr(9)).replace(9, 1, "!") + kIend,
                "IHDR IDAT[" + testing::PrintToString(kRows.substr(0, 2)) + "]"},
        PngCase{"DataStopsAtAChunkCutShort",
                kSig + kIhdr + Chunk("IDAT", kStoredRows.substr(0, 9)) +
                    Chunk("IDAT", kStoredRows.substr(9)).substr(0, 10),
                "IHDR IDAT[" + testing::PrintToString(kRows.substr(0, 2)) + "]"},
        // What the header calls for: 3 x 3 interlaced is 15 bytes over five passes; 1 x 1 at 16
        // bits of RGBA 9; 3 x 1 at one bit 2.
        PngCase{
            "InterlacedRowsCountedByPass",
            kSig + Header(3, 3, 8, 0, 1) + Chunk("IDAT", Deflated(std::string(40, 'i'))) + kIend,
            "IHDR IDAT[" + testing::PrintToString(std::string(15, 'i')) + "] IEND"},
        PngCase{
            "SixteenBitAlpha",
            kSig + Header(1, 1, 16, 6, 0) + Chunk("IDAT", Deflated(std::string(40, 'w'))) + kIend,
            "IHDR IDAT[" + testing::PrintToString(std::string(9, 'w')) + "] IEND"},
        PngCase{
            "OneBitGrey",
            kSig + Header(3, 1, 1, 0, 0) + Chunk("IDAT", Deflated(std::string(40, 'b'))) + kIend,
            "IHDR IDAT[" + testing::PrintToString(std::string(2, 'b')) + "] IEND"},
        // Refused later by its size; nothing here inflates what it declares.
        PngCase{
            "HeaderBeyondTheBoundsLeavesTheDataAsItIs",
            kSig + Header(60000, 60000, 8, 0, 0) + Chunk("zTXt", "a\0\0x"s) + kIdat + kIdat + kIend,
            "IHDR " + kRowsShown + " " + kRowsShown + " IEND"},
        PngCase{"NonsenseColourTypeLeavesTheDataAsItIs",
                kSig + Header(2, 2, 8, 5, 0) + kIdat + kIdat + kIend,
                "IHDR " + kRowsShown + " " + kRowsShown + " IEND"},
        PngCase{"DataBeforeTheHeaderLeftAsItIsTheHeaderDropped", kSig + kIdat + kIhdr + kIend,
                kRowsShown + " IEND"},
        PngCase{"KeptChunkCutShortKeptAsFarAsItGoes", kSig + kIhdr + kPlte.substr(0, 10),
                "IHDR +10 bytes"},
        PngCase{"DroppedChunkCutShortGoes", kSig + kIhdr + Be32(100) + "zTXt" + "0123456789",
                "IHDR"},
        PngCase{"ChunkHeaderCutShortGoes", kSig + kIhdr + "\0\0\0\x05ID", "IHDR"},
        PngCase{"LengthOverTheFormatsLimitStopsTheWalk",
                kSig + kIhdr + "\x80\0\0\0IDAT" + kIdat + kIend, "IHDR"},
        PngCase{"SignatureAlone", kSig, ""},
        PngCase{"NoSignatureRefused", "GIF89a" + kIhdr, "no signature: \"\""}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- JPEG pieces
std::string Segment(int marker, const std::string& payload) {
    // The two length bytes count themselves, hence + 2: kDqt's 65-byte payload gets length 67,
    // written "\0\x43".
    return "\xFF"s + static_cast<char>(marker) + static_cast<char>((payload.size() + 2) >> 8) +
           static_cast<char>((payload.size() + 2) & 0xFF) + payload;
}
const std::string kSoi = "\xFF\xD8"s;
const std::string kEoi = "\xFF\xD9"s;
// APP0 carrying the JFIF identifier; an APP0 with any other identifier is expected to be dropped.
const std::string kJfif = Segment(0xE0, "JFIF\0\x01\x01\0\0\x01\0\x01\0\0"s);
// APP14 with the "Adobe" identifier, kept while an APP14 without it is dropped.
const std::string kAdobe = Segment(0xEE, "Adobe\0\x64\0\0\0\0\x01"s);
// DQT with a 65-byte payload: one table-information byte and 64 one-byte entries.
const std::string kDqt = Segment(0xDB, std::string(65, '\x01'));
// Baseline SOF0: 8-bit precision, 16 x 16, one component with id 1, sampling 1 x 1, quantisation
// table 0.
const std::string kSof = Segment(0xC0, "\x08\0\x10\0\x10\x01\x01\x11\0"s);
// A DHT whose 20 payload bytes do not form a real table; the rows expect it passed through whole
// all the same.
const std::string kDht = Segment(0xC4, std::string(20, '\x02'));
// SOS naming one component; entropy-coded data follows it, not another segment.
const std::string kSos = Segment(0xDA, "\x01\x01\0\0\x3F\0"s);
// Entropy-coded data with a stuffed 0xFF, a restart marker and a fill byte before the next.
const std::string kScan = "\x12\x34\xFF\x00\x56\xFF\xD0\x78\xFF"s;

// ---- GIF pieces
const std::string kGifScreen = "GIF89a\x10\0\x10\0\x80\0\0"s + "\0\0\0\xFF\xFF\xFF"s;
// Introducer 0x21, label 0xF9, a 4-byte block, then the 0 terminator.
const std::string kGraphicControl = "\x21\xF9\x04\x01\0\0\0\0"s;
// Comment extension: a 5-byte sub-block, a 3-byte sub-block, then the terminator.
const std::string kComment = "\x21\xFE\x05hello\x03"s + "abc\0"s;
// Application extension: an 11-byte identifier block, one 3-byte sub-block, then the terminator.
const std::string kApplication = "\x21\xFF\x0BNETSCAPE2.0\x03\x01\0\0\0"s;
// Plain-text extension: a 12-byte header block, then a 2-byte "hi" sub-block and the terminator.
const std::string kPlainText = "\x21\x01\x0C"s + std::string(12, '\0') + "\x02hi\0"s;
// Image descriptor, 15 bytes: 0x2C, left and top 0, 16 x 16, flags 0 (no local table), LZW minimum
// code size 2, one 2-byte data sub-block, then the terminator. Cutting at 13 falls inside the
// data; cutting at 6 falls inside the descriptor.
const std::string kImage = "\x2C\0\0\0\0\x10\0\x10\0\0\x02\x02\x44\x01\0"s;
// Flags 0x80 with size field 0 add a local table of 2 entries x 3 bytes, which sits between the
// descriptor and the data.
const std::string kImageWithLocalTable =
    "\x2C\0\0\0\0\x10\0\x10\0\x80"s + "\x01\x02\x03\x04\x05\x06"s + "\x02\x02\x44\x01\0"s;

// ---- ICO and BMP pieces
std::string IconDirectory(const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
    // Reserved 0, type 1, entry count; each 16-byte entry is 16 x 16, no palette, 1 plane, 32
    // bits, then the picture's size and offset.
    std::string out = "\0\0\x01\0"s + Le16(static_cast<uint32_t>(entries.size()));
    for (const auto& [size, offset] : entries) {
        out += "\x10\x10\0\0\x01\0\x20\0"s + Le32(size) + Le32(offset);
    }
    return out;
}
// A PNG with a zTXt chunk, placed inside an icon so that stripping the icon must strip its PNG.
const std::string kPngWithText = kSig + kIhdr + Chunk("zTXt", "Comment\0\0packed"s) + kIdat + kIend;
// The icon's PNG comes out as the PNG table above says a PNG does.
const std::string kPngWithoutText = StripMetadata(ImageFormat::kPng, kPngWithText).str();
// A 40-byte DIB header followed by "pixels", 46 bytes, standing as an icon picture that starts
// without the "BM" file header.
const std::string kDib = Le32(40) + std::string(36, '\x07') + "pixels";

// 14-byte file header (size 70, pixel offset 54), a 40-byte info header for 4 x 4 at 24 bits, then
// 16 pixel bytes: 14 + 40 + 16 = 70. Compression 0 is uncompressed, 1 run-length, 4 JPEG and 5
// PNG.
std::string Bitmap(uint32_t compression) {
    return "BM"s + Le32(70) + Le32(0) + Le32(54) + Le32(40) + Le32(4) + Le32(4) + Le16(1) +
           Le16(24) + Le32(compression) + std::string(20, '\0') + "sixteen bytes..!";
}

struct StripCase {
    const char* name;
    ImageFormat format;
    std::string in;
    std::string out;
    friend void PrintTo(const StripCase& row, std::ostream* os) { *os << row.name; }
};

class Strip : public testing::TestWithParam<StripCase> {};

// Both sides are printed before comparing, so a failure shows escaped bytes.
TEST_P(Strip, KeepsWhatThePixelsNeed) {
    const StripCase& c = GetParam();
    const Bytes stripped = StripMetadata(c.format, c.in);
    EXPECT_EQ(testing::PrintToString(stripped.str()), testing::PrintToString(c.out));
}

// kScan holds a stuffed 0xFF00 and a restart marker 0xFFD0, neither of which may end the scan. Its
// trailing 0xFF fill byte must not stop the walk before EOI either. Runs of 0xFF before a marker
// are fill and are expected to vanish.
INSTANTIATE_TEST_SUITE_P(
    Jpeg, Strip,
    testing::Values(
        StripCase{"BaselineKeptWhole", ImageFormat::kJpeg,
                  kSoi + kJfif + kDqt + kSof + kDht + kSos + kScan + kEoi,
                  kSoi + kJfif + kDqt + kSof + kDht + kSos + kScan + kEoi},
        StripCase{"AdobeKeptForItsColours", ImageFormat::kJpeg,
                  kSoi + kAdobe + kDqt + kSof + kSos + kScan + kEoi,
                  kSoi + kAdobe + kDqt + kSof + kSos + kScan + kEoi},
        StripCase{"ExifXmpProfilePhotoshopAndCommentsDropped", ImageFormat::kJpeg,
                  kSoi + kJfif + Segment(0xE1, "Exif\0\0MM"s) +
                      Segment(0xE1, "http://ns.adobe.com/xap/1.0/\0<x/>"s) +
                      Segment(0xE2, "ICC_PROFILE\0\x01\x01"s) + Segment(0xED, "Photoshop 3.0") +
                      Segment(0xFE, "a comment") + kDqt + kSof + kSos + kScan + kEoi,
                  kSoi + kJfif + kDqt + kSof + kSos + kScan + kEoi},
        StripCase{"OtherApp0AndApp14Dropped", ImageFormat::kJpeg,
                  kSoi + Segment(0xE0, "JFXX\0\x10thumb"s) + Segment(0xEE, "NotAdobe") + kDqt +
                      kSof + kSos + kScan + kEoi,
                  kSoi + kDqt + kSof + kSos + kScan + kEoi},
        // Progressive: tables and comments between scans; the scans themselves stay whole.
        StripCase{"SegmentsBetweenScansSorted", ImageFormat::kJpeg,
                  kSoi + kDqt + Segment(0xC2, "\x08\0\x10\0\x10\x01\x01\x11\0"s) + kDht + kSos +
                      kScan + Segment(0xFE, "between") + kDht + kSos + kScan +
                      Segment(0xE1, "Exif") + kEoi,
                  kSoi + kDqt + Segment(0xC2, "\x08\0\x10\0\x10\x01\x01\x11\0"s) + kDht + kSos +
                      kScan + kDht + kSos + kScan + kEoi},
        StripCase{"FillBytesBeforeAMarker", ImageFormat::kJpeg,
                  kSoi + "\xFF\xFF\xFF"s + Segment(0xFE, "c") + "\xFF\xFF"s + kDqt + kEoi,
                  kSoi + kDqt + kEoi},
        StripCase{"AnythingAfterTheEndDropped", ImageFormat::kJpeg,
                  kSoi + kDqt + kEoi + Segment(0xE1, "Exif") + "trailing", kSoi + kDqt + kEoi},
        StripCase{"KeptSegmentCutShortKeptAsFarAsItGoes", ImageFormat::kJpeg,
                  kSoi + kDqt.substr(0, 30), kSoi + kDqt.substr(0, 30)},
        StripCase{"DroppedSegmentCutShortGoes", ImageFormat::kJpeg,
                  kSoi + kDqt + Segment(0xE1, std::string(100, 'e')).substr(0, 50), kSoi + kDqt},
        StripCase{"ScanCutShortKept", ImageFormat::kJpeg, kSoi + kSof + kSos + "\x12\x34\xFF"s,
                  kSoi + kSof + kSos + "\x12\x34\xFF"s},
        StripCase{"LengthBelowTwoStopsTheWalk", ImageFormat::kJpeg,
                  kSoi + kDqt + "\xFF\xFE\0\x01"s + kSof + kEoi, kSoi + kDqt},
        StripCase{"BytesBetweenSegmentsStopTheWalk", ImageFormat::kJpeg,
                  kSoi + kDqt + "junk" + kSof + kEoi, kSoi + kDqt},
        StripCase{"SecondStartStopsTheWalk", ImageFormat::kJpeg, kSoi + kDqt + kSoi + kSof,
                  kSoi + kDqt},
        StripCase{"NoStartRefused", ImageFormat::kJpeg, "\xFF\xE1"s + kDqt, ""}),
    [](const auto& test) { return std::string(test.param.name); });

// kGifScreen is a 13-byte screen descriptor with flags 0x80, then a 6-byte global table; cutting
// it at 15 falls inside that table.
INSTANTIATE_TEST_SUITE_P(
    Gif, Strip,
    testing::Values(
        StripCase{
            "ImagesAndGraphicControlKept", ImageFormat::kGif,
            kGifScreen + kGraphicControl + kImage + kGraphicControl + kImageWithLocalTable + ";",
            kGifScreen + kGraphicControl + kImage + kGraphicControl + kImageWithLocalTable + ";"},
        StripCase{"CommentApplicationAndPlainTextDropped", ImageFormat::kGif,
                  kGifScreen + kApplication + kComment + kGraphicControl + kImage + kPlainText +
                      kComment + ";",
                  kGifScreen + kGraphicControl + kImage + ";"},
        StripCase{"UnknownExtensionDropped", ImageFormat::kGif,
                  kGifScreen + "\x21\x42\x02zz\0"s + kImage + ";", kGifScreen + kImage + ";"},
        StripCase{"AnythingAfterTheTrailerDropped", ImageFormat::kGif,
                  kGifScreen + kImage + ";" + kComment + "trailing", kGifScreen + kImage + ";"},
        StripCase{"ImageCutShortKeptAsFarAsItGoes", ImageFormat::kGif,
                  kGifScreen + kImage.substr(0, 13), kGifScreen + kImage.substr(0, 13)},
        StripCase{"ImageDescriptorCutShortKept", ImageFormat::kGif,
                  kGifScreen + kImage.substr(0, 6), kGifScreen + kImage.substr(0, 6)},
        StripCase{"CommentCutShortGoes", ImageFormat::kGif,
                  kGifScreen + kImage + kComment.substr(0, 8), kGifScreen + kImage},
        StripCase{"IntroducerCutShortGoes", ImageFormat::kGif, kGifScreen + kImage + "\x21",
                  kGifScreen + kImage},
        StripCase{"UnknownIntroducerStopsTheWalk", ImageFormat::kGif,
                  kGifScreen + kImage + "\x99" + kImage + ";", kGifScreen + kImage},
        StripCase{"ColourTableCutShortKept", ImageFormat::kGif, kGifScreen.substr(0, 15),
                  kGifScreen.substr(0, 15)},
        StripCase{"ScreenCutShortKept", ImageFormat::kGif, "GIF89a\x10\0", "GIF89a\x10\0"},
        StripCase{"NoSignatureRefused", ImageFormat::kGif, "\x89PNG" + kImage, ""}),
    [](const auto& test) { return std::string(test.param.name); });

// A 6-byte directory header plus two 16-byte entries is 38, where the first picture starts.
const uint32_t kTwoEntries = 6 + 2 * 16;

// In the icon rows, size 1000 at offset 22 runs past the file end, and offset 2 lies inside the
// 22-byte directory. Two entries naming the same bytes overlap. Cutting the directory to 15 of its
// 22 bytes leaves its one entry incomplete. Each of these cases expects an empty result.
INSTANTIATE_TEST_SUITE_P(
    IconBitmapTiff, Strip,
    testing::Values(
        // The PNG loses its text and the directory its old sizes and offsets.
        StripCase{"IconPngStrippedAndDirectoryRewritten", ImageFormat::kIco,
                  IconDirectory({{static_cast<uint32_t>(kPngWithText.size()), kTwoEntries},
                                 {static_cast<uint32_t>(kDib.size()),
                                  kTwoEntries + static_cast<uint32_t>(kPngWithText.size())}}) +
                      kPngWithText + kDib,
                  IconDirectory({{static_cast<uint32_t>(kPngWithoutText.size()), kTwoEntries},
                                 {static_cast<uint32_t>(kDib.size()),
                                  kTwoEntries + static_cast<uint32_t>(kPngWithoutText.size())}}) +
                      kPngWithoutText + kDib},
        StripCase{"IconPictureOutsideTheFileRefused", ImageFormat::kIco,
                  IconDirectory({{1000, 22}}) + kPngWithText, ""},
        StripCase{"IconPictureInsideTheDirectoryRefused", ImageFormat::kIco,
                  IconDirectory({{4, 2}}) + kPngWithText, ""},
        // One picture named many times would be copied as many times.
        StripCase{"IconPicturesOverlappingRefused", ImageFormat::kIco,
                  IconDirectory({{static_cast<uint32_t>(kDib.size()), kTwoEntries},
                                 {static_cast<uint32_t>(kDib.size()), kTwoEntries}}) +
                      kDib,
                  ""},
        StripCase{"IconWithoutEntriesRefused", ImageFormat::kIco, IconDirectory({}) + kDib, ""},
        StripCase{"IconDirectoryCutShortRefused", ImageFormat::kIco,
                  IconDirectory({{4, 22}}).substr(0, 15), ""},
        StripCase{"BitmapCopied", ImageFormat::kBmp, Bitmap(0), Bitmap(0)},
        StripCase{"RunLengthBitmapCopied", ImageFormat::kBmp, Bitmap(1), Bitmap(1)},
        StripCase{"BitmapHoldingAJpegRefused", ImageFormat::kBmp, Bitmap(4), ""},
        StripCase{"BitmapHoldingAPngRefused", ImageFormat::kBmp, Bitmap(5), ""},
        StripCase{"TiffCopied", ImageFormat::kTiff, "II*\0\x08\0\0\0tags"s, "II*\0\x08\0\0\0tags"s},
        StripCase{"NoFormatRefused", ImageFormat::kNone, kSig + kIhdr, ""}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorlith

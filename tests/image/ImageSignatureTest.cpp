/*
 * Checks SniffImageFormat against a table of leading bytes, where each row gives a name, the bytes
 * and the format the call must return. Every recognised signature sits beside near misses: a wrong
 * version, a signature cut short, a header too short, an icon with no entries, a wrong byte-order
 * mark, a signature shifted by one space. Text formats (HTML, SVG, PostScript, MVG) must all come
 * out as kNone. The lambda at the end of the instantiation turns each row's name into its test
 * name.
 */
#include <gtest/gtest.h>

#include <string>

#include "image/ImageSignature.h"

namespace quorlith {
namespace {

using namespace std::string_literals;

// One table row; name becomes the generated test's suffix, so it must stay a valid identifier and
// differ from every other row's.
struct SniffCase {
    const char* name;
    std::string bytes;
    ImageFormat expected;
};

class SniffTable : public testing::TestWithParam<SniffCase> {};

TEST_P(SniffTable, NamesTheFormatOrNone) {
    EXPECT_EQ(SniffImageFormat(GetParam().bytes), GetParam().expected);
}

// "BM" plus 24 zero bytes, 26 in all; the four-byte "BM\0\0" row expects kNone, so the length here
// is part of what is tested.
const std::string kBmpHeader = "BM" + std::string(24, '\0');
// Reserved 0, type 1 and a count of 1, then room for one 16-byte entry, 22 bytes in all. The s
// suffix keeps the leading NULs: without it, building a std::string from the literal would stop at
// the first '\0' and give an empty string.
const std::string kIcoHeader = "\0\0\1\0\1\0"s + std::string(16, '\0');

// Rows with embedded NULs use the s suffix for the same reason; the plain-text rows hold none and
// can use ordinary literals.
INSTANTIATE_TEST_SUITE_P(
    Cases, SniffTable,
    testing::Values(
        SniffCase{.name = "Gif87", .bytes = "GIF87a\x01\x00"s, .expected = ImageFormat::kGif},
        SniffCase{.name = "Gif89", .bytes = "GIF89a\x01\x00"s, .expected = ImageFormat::kGif},
        SniffCase{.name = "GifUnknownVersion",
                  .bytes = "GIF90a\x01\x00"s,
                  .expected = ImageFormat::kNone},
        SniffCase{.name = "Png",
                  .bytes = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s,
                  .expected = ImageFormat::kPng},
        SniffCase{.name = "PngWithoutHighBit",
                  .bytes = "PNG\r\n\x1A\n\0"s,
                  .expected = ImageFormat::kNone},
        SniffCase{
            .name = "PngSignatureCut", .bytes = "\x89PNG\r\n\x1A"s, .expected = ImageFormat::kNone},
        SniffCase{
            .name = "Jpeg", .bytes = "\xFF\xD8\xFF\xE0\0\x10JFIF"s, .expected = ImageFormat::kJpeg},
        SniffCase{.name = "JpegSoiOnly", .bytes = "\xFF\xD8"s, .expected = ImageFormat::kNone},
        SniffCase{.name = "Bmp", .bytes = kBmpHeader, .expected = ImageFormat::kBmp},
        SniffCase{
            .name = "BmpTooShortForHeaders", .bytes = "BM\0\0"s, .expected = ImageFormat::kNone},
        SniffCase{.name = "TiffIntel", .bytes = "II*\0\x08\0\0\0"s, .expected = ImageFormat::kTiff},
        SniffCase{
            .name = "TiffMotorola", .bytes = "MM\0*\0\0\0\x08"s, .expected = ImageFormat::kTiff},
        SniffCase{.name = "BigTiff", .bytes = "II+\0\x08\0\0\0"s, .expected = ImageFormat::kTiff},
        SniffCase{.name = "TiffWrongOrderMark",
                  .bytes = "IM*\0\x08\0\0\0"s,
                  .expected = ImageFormat::kNone},
        SniffCase{.name = "Icon", .bytes = kIcoHeader, .expected = ImageFormat::kIco},
        SniffCase{.name = "IconWithoutEntries",
                  .bytes = "\0\0\1\0\0\0"s + std::string(16, '\0'),
                  .expected = ImageFormat::kNone},
        SniffCase{.name = "IconTooShortForAnEntry",
                  .bytes = "\0\0\1\0\1\0\0\0"s,
                  .expected = ImageFormat::kNone},
        SniffCase{.name = "Empty", .bytes = "", .expected = ImageFormat::kNone},
        SniffCase{.name = "Html",
                  .bytes = "<html><body>404</body></html>",
                  .expected = ImageFormat::kNone},
        SniffCase{.name = "Svg",
                  .bytes = "<?xml version=\"1.0\"?><svg/>",
                  .expected = ImageFormat::kNone},
        SniffCase{
            .name = "PostScript", .bytes = "%!PS-Adobe-3.0\n", .expected = ImageFormat::kNone},
        SniffCase{.name = "MvgScript",
                  .bytes = "push graphic-context\nviewbox 0 0 1 1\n",
                  .expected = ImageFormat::kNone},
        SniffCase{.name = "SignatureNotAtStart",
                  .bytes = " GIF89a\x01\x00"s,
                  .expected = ImageFormat::kNone}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace quorlith

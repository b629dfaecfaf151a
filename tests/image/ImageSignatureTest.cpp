#include <gtest/gtest.h>

#include <string>

#include "convert/ImageSignature.h"

namespace quorlith {
namespace {

using namespace std::string_literals;

struct SniffCase {
    const char* name;
    std::string bytes;
    ImageFormat expected;
};

class SniffTable : public testing::TestWithParam<SniffCase> {};

TEST_P(SniffTable, NamesTheFormatOrNone) {
    EXPECT_EQ(SniffImageFormat(GetParam().bytes), GetParam().expected);
}

const std::string kBmpHeader = "BM" + std::string(24, '\0');
const std::string kIcoHeader = "\0\0\1\0\1\0"s + std::string(16, '\0');

INSTANTIATE_TEST_SUITE_P(
    Cases, SniffTable,
    testing::Values(SniffCase{"Gif87", "GIF87a\x01\x00"s, ImageFormat::kGif},
                    SniffCase{"Gif89", "GIF89a\x01\x00"s, ImageFormat::kGif},
                    SniffCase{"GifUnknownVersion", "GIF90a\x01\x00"s, ImageFormat::kNone},
                    SniffCase{"Png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, ImageFormat::kPng},
                    SniffCase{"PngWithoutHighBit", "PNG\r\n\x1A\n\0"s, ImageFormat::kNone},
                    SniffCase{"PngSignatureCut", "\x89PNG\r\n\x1A"s, ImageFormat::kNone},
                    SniffCase{"Jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, ImageFormat::kJpeg},
                    SniffCase{"JpegSoiOnly", "\xFF\xD8"s, ImageFormat::kNone},
                    SniffCase{"Bmp", kBmpHeader, ImageFormat::kBmp},
                    SniffCase{"BmpTooShortForHeaders", "BM\0\0"s, ImageFormat::kNone},
                    SniffCase{"TiffIntel", "II*\0\x08\0\0\0"s, ImageFormat::kTiff},
                    SniffCase{"TiffMotorola", "MM\0*\0\0\0\x08"s, ImageFormat::kTiff},
                    SniffCase{"BigTiff", "II+\0\x08\0\0\0"s, ImageFormat::kTiff},
                    SniffCase{"TiffWrongOrderMark", "IM*\0\x08\0\0\0"s, ImageFormat::kNone},
                    SniffCase{"Icon", kIcoHeader, ImageFormat::kIco},
                    SniffCase{"IconWithoutEntries", "\0\0\1\0\0\0"s + std::string(16, '\0'),
                              ImageFormat::kNone},
                    SniffCase{"IconTooShortForAnEntry", "\0\0\1\0\1\0\0\0"s, ImageFormat::kNone},
                    SniffCase{"Empty", "", ImageFormat::kNone},
                    SniffCase{"Html", "<html><body>404</body></html>", ImageFormat::kNone},
                    SniffCase{"Svg", "<?xml version=\"1.0\"?><svg/>", ImageFormat::kNone},
                    SniffCase{"PostScript", "%!PS-Adobe-3.0\n", ImageFormat::kNone},
                    SniffCase{"MvgScript", "push graphic-context\nviewbox 0 0 1 1\n",
                              ImageFormat::kNone},
                    SniffCase{"SignatureNotAtStart", " GIF89a\x01\x00"s, ImageFormat::kNone}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorlith

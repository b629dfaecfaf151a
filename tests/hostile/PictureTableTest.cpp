// Every format the decoder takes, carrying each kind of metadata up to the picture body bound,
// and the pictures that are slowest to decode at the pixel bounds, fetched from the captcha page
// with FetchImage: each is shown (the metadata made no difference to it) or refused within a
// second of the process's processor time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>

#include "PicturePage.h"
#include "ProcessProbe.h"
#include "image/FetchImage.h"
#include "image/ImageLibrary.h"
#include "support/ImageFixtures.h"
#include "support/SanitizerBuild.h"
#include "worker/WorkerThread.h"

namespace quorlith::hostile {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Clock = std::chrono::steady_clock;
namespace ti = testing_images;

// The process's processor time over the whole fetch, every thread together: the download, the
// metadata stripped and the picture decoded and re-encoded on a worker. It counts the work a
// picture makes, which other programs on the machine do not add to (the clock from the picture's
// arrival once did: a busy machine can stretch the 0.8 s work bound's wait past a second).
// The worker's share cannot run past the 0.8 s work bound by much, and a picture that makes work
// outside it runs into this. On the development machine the rows took 0.006-0.35 s alone and
// 0.008-0.58 s beside two busy loops, where by the clock the slowest ran into the work bound.
// AddressSanitizer slows the decoders several times over.
constexpr double kSecondsAllowed = kUnderAddressSanitizer ? 3.0 : 1.0;

// The bounds the README gives: a captcha's body up to 6 MiB, none over 1024 pixels a side or
// 768 x 512 in all, and at most 800 ms of decoding.
constexpr int64_t kBodyBound = int64_t{6} << 20;
constexpr size_t kAtTheBound = static_cast<size_t>(kBodyBound) - 1024;
constexpr int kWidth = 120;  // a captcha's size; left half red, right half blue
constexpr int kHeight = 40;
constexpr int kLargestWidth = 1024;
constexpr int kLargestHeight = 768 * 512 / kLargestWidth;
constexpr double kWorkBoundSeconds = 0.8;

// kShownUnlessLate: the slowest pictures at the pixel bounds take about half the work limit on
// an idle machine; on a busy one (or under the sanitizer) they may be given up instead, which
// is the time bound at work.
enum class Outcome { kRefused, kShown, kShownRed, kShownUnlessLate };

struct PictureCase {
    const char* name;
    std::function<Bytes()> make;
    Outcome outcome;
    int shownWidth = kWidth;
    friend void PrintTo(const PictureCase& row, std::ostream* os) { *os << row.name; }
};

Bytes Captcha(const std::string& kind) {
    return ti::MakeImage(kind, kWidth, kHeight);
}

// A compressed text chunk of 7.9 MB inflated, as many as the bound takes.
const std::string& TextBomb() {
    static const std::string data = ti::CompressedChunkData(7'900'000);
    return data;
}

std::string InternationalTextBomb() {
    // keyword, compressed, method 0, no language, no translated keyword, then the deflated text
    return "Comment\0\x01\0\0\0"s + TextBomb().substr(9);
}

const std::string kSegmentPayload = std::string(65533, 'm');
const std::string kExif = "Exif\0\0"s + std::string(65527, 'e');
const std::string kIccSegment = "ICC_PROFILE\0\x01\x01"s + std::string(65519, 'p');

// Random colours in every pixel at the largest size allowed, interlaced (PNG) or progressive
// (JPEG, at full quality so that every scan carries data).
Bytes InterlacedAtTheBound(const std::string& encoder) {
    const Bytes random = ti::MakeRandomColours("PNG", kLargestWidth, kLargestHeight);
    Magick::Image picture(Magick::Blob(random.data(), random.view().size()));
    picture.interlaceType(Magick::LineInterlace);
    picture.quality(100);
    picture.magick(encoder);
    Magick::Blob blob;
    picture.write(&blob);
    return Bytes(blob.data(), blob.length());
}

class PictureTable : public testing::TestWithParam<PictureCase> {
protected:
    void SetUp() override {
        image_ = GetParam().make();
        ASSERT_LE(image_.size(), kBodyBound);
        page_ = std::make_unique<PicturePage>(image_.str());
    }
    void TearDown() override { EXPECT_TRUE(WaitForWorkerThreads(5s)); }

    Bytes image_;
    std::unique_ptr<PicturePage> page_;
};

TEST_P(PictureTable, ShownOrRefusedWithinASecond) {
    const PictureCase& c = GetParam();
    const int64_t before = ResidentKiB();
    Text url(page_->server.Url("/yzm.asp"));
    const double processorBefore = ProcessProcessorSeconds();
    ASSERT_GE(processorBefore, 0) << "no processor clock for the process";
    const auto start = Clock::now();
    const Bytes gif = FetchImage(url);
    const auto end = Clock::now();
    const double processorSeconds = ProcessProcessorSeconds() - processorBefore;
    // From the answer's arrival, by the clock: a picture given up ran into the work bound.
    const double seconds = std::chrono::duration<double>(end - page_->ArrivedBy(end)).count();
    std::cout << c.name << ": " << image_.size() << " bytes, "
              << (gif.empty() ? "refused" : "shown") << " after " << processorSeconds
              << " s of processor time; " << seconds << " s after arriving by the clock ("
              << std::chrono::duration<double>(end - start).count() << " s with the download)\n";
    EXPECT_LT(processorSeconds, kSecondsAllowed);
    // The body, its stripped copy and the pixels, never what the metadata would inflate to (some
    // gigabytes). AddressSanitizer keeps freed blocks aside, up to 256 MiB, and pads every block.
    EXPECT_LT(ResidentKiB() - before, (kUnderAddressSanitizer ? 384 : 96) * 1024);

    if (c.outcome == Outcome::kRefused) {
        EXPECT_TRUE(gif.empty());
        return;
    }
    if (c.outcome == Outcome::kShownUnlessLate && gif.empty()) {
        // Given up at the work bound, not refused for some other reason; the server may note
        // the answer sent a little after the caller had it.
        EXPECT_GT(seconds, 0.75 * kWorkBoundSeconds) << "refused early, not late";
        return;
    }
    const ti::Decoded decoded = ti::DecodeAs(gif, "GIF");
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.columns, static_cast<size_t>(c.shownWidth));
    if (c.outcome != Outcome::kShownRed) return;
    // JPEG's rounding moves a sample by a step or two.
    const ti::Rgb left = ti::PixelAt(decoded.first, 10, 10);
    EXPECT_NEAR(left.red, 255, 4);
    EXPECT_NEAR(left.blue, 0, 4);
    const ti::Rgb right = ti::PixelAt(decoded.first, kWidth - 10, 10);
    EXPECT_NEAR(right.red, 0, 4);
    EXPECT_NEAR(right.blue, 255, 4);
}

std::string Name(const testing::TestParamInfo<PictureCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Png, PictureTable,
    testing::Values(
        PictureCase{
            "CompressedTextBomb",
            [] { return ti::AddPngChunks(Captcha("PNG"), "zTXt", TextBomb(), kAtTheBound); },
            Outcome::kShownRed},
        PictureCase{"InternationalTextBomb",
                    [] {
                        return ti::AddPngChunks(Captcha("PNG"), "iTXt", InternationalTextBomb(),
                                                kAtTheBound);
                    },
                    Outcome::kShownRed},
        PictureCase{"PlainText",
                    [] {
                        return ti::AddPngChunks(Captcha("PNG"), "tEXt",
                                                "Comment\0"s + std::string(65536, 't'),
                                                kAtTheBound);
                    },
                    Outcome::kShownRed},
        PictureCase{
            "ColourProfileBomb",
            [] { return ti::AddPngChunks(Captcha("PNG"), "iCCP", TextBomb(), kAtTheBound); },
            Outcome::kShownRed},
        PictureCase{"ExifChunks",
                    [] {
                        return ti::AddPngChunks(Captcha("PNG"), "eXIf",
                                                "MM\0*"s + std::string(65536, 'x'), kAtTheBound);
                    },
                    Outcome::kShownRed},
        PictureCase{"HalfAMillionTinyChunks",
                    [] { return ti::AddPngChunks(Captcha("PNG"), "prVt", "", kAtTheBound); },
                    Outcome::kShownRed},
        // A kept chunk, repeated: the reader takes the first.
        PictureCase{
            "HalfAMillionTransparencyChunks",
            [] { return ti::AddPngChunks(Captcha("PalettePng"), "tRNS", "\xFF"s, kAtTheBound); },
            Outcome::kShownRed},
        PictureCase{
            "PaletteWithText",
            [] { return ti::AddPngChunks(Captcha("PalettePng"), "zTXt", TextBomb(), kAtTheBound); },
            Outcome::kShownRed},
        PictureCase{"InterlacedAtThePixelBound", [] { return InterlacedAtTheBound("PNG"); },
                    Outcome::kShownUnlessLate, kLargestWidth},
        PictureCase{"ImageDataInEightByteChunks",
                    [] {
                        return ti::SplitIdat(
                            ti::MakeRandomColours("PNG", kLargestWidth, kLargestHeight), 8);
                    },
                    Outcome::kShownUnlessLate, kLargestWidth},
        PictureCase{"RowsInflatingFarPastThePicture",
                    [] {
                        return ti::MakeGreyPngInflatingTo(kLargestWidth, kLargestHeight,
                                                          size_t{512} << 20);
                    },
                    Outcome::kShown, kLargestWidth}),
    Name);

INSTANTIATE_TEST_SUITE_P(
    Jpeg, PictureTable,
    testing::Values(
        PictureCase{"Exif",
                    [] { return ti::AddJpegSegments(Captcha("JPEG"), 0xE1, kExif, kAtTheBound); },
                    Outcome::kShownRed},
        PictureCase{
            "ColourProfile",
            [] { return ti::AddJpegSegments(Captcha("JPEG"), 0xE2, kIccSegment, kAtTheBound); },
            Outcome::kShownRed},
        PictureCase{
            "Comments",
            [] { return ti::AddJpegSegments(Captcha("JPEG"), 0xFE, kSegmentPayload, kAtTheBound); },
            Outcome::kShownRed},
        PictureCase{"AMillionTinyComments",
                    [] { return ti::AddJpegSegments(Captcha("JPEG"), 0xFE, "c", kAtTheBound); },
                    Outcome::kShownRed},
        PictureCase{"QuantizationTablesUpToTheBound",
                    [] {
                        return ti::AddJpegSegments(Captcha("JPEG"), 0xDB,
                                                   "\0"s + std::string(64, '\x01'), kAtTheBound);
                    },
                    Outcome::kShownRed},
        PictureCase{"PhotoshopSegments",
                    [] {
                        return ti::AddJpegSegments(Captcha("JPEG"), 0xED,
                                                   "Photoshop 3.0\0"s + std::string(65000, 'i'),
                                                   kAtTheBound);
                    },
                    Outcome::kShownRed},
        PictureCase{
            "CmykWithExif",
            [] { return ti::AddJpegSegments(Captcha("CmykJpeg"), 0xE1, kExif, kAtTheBound); },
            Outcome::kShownRed},
        PictureCase{"ProgressiveAtThePixelBound", [] { return InterlacedAtTheBound("JPEG"); },
                    Outcome::kShownUnlessLate, kLargestWidth}),
    Name);

INSTANTIATE_TEST_SUITE_P(
    Gif, PictureTable,
    testing::Values(
        PictureCase{"Comments",
                    [] {
                        return ti::AddGifExtensions(Captcha("GIF"), 0xFE, std::string(65535, 'c'),
                                                    kAtTheBound);
                    },
                    Outcome::kShownRed},
        PictureCase{"AMillionTinyComments",
                    [] { return ti::AddGifExtensions(Captcha("GIF"), 0xFE, "c", kAtTheBound); },
                    Outcome::kShownRed},
        PictureCase{"ApplicationExtensions",
                    [] {
                        return ti::AddGifExtensions(Captcha("GIF"), 0xFF,
                                                    "XMP DataXMP" + std::string(65535, 'x'),
                                                    kAtTheBound);
                    },
                    Outcome::kShownRed},
        PictureCase{"PlainTextExtensions",
                    [] {
                        return ti::AddGifExtensions(Captcha("GIF"), 0x01, std::string(65535, 'p'),
                                                    kAtTheBound);
                    },
                    Outcome::kShownRed},
        PictureCase{
            "GraphicControlsUpToTheBound",
            [] { return ti::AddGifExtensions(Captcha("GIF"), 0xF9, "\0\0\0\0"s, kAtTheBound); },
            Outcome::kShownRed},
        PictureCase{"FramesUpToTheBound",
                    [] { return ti::RepeatGifFrames(Captcha("GIF"), kAtTheBound); },
                    Outcome::kShownRed},
        PictureCase{"RandomColoursAtThePixelBound",
                    [] { return ti::MakeRandomColours("GIF", kLargestWidth, kLargestHeight); },
                    Outcome::kShownUnlessLate, kLargestWidth}),
    Name);

INSTANTIATE_TEST_SUITE_P(
    IconBitmapTiff, PictureTable,
    testing::Values(
        PictureCase{"IconHoldingAPngWithTextBomb",
                    [] {
                        return ti::MakeIcoAroundPng(
                            ti::AddPngChunks(Captcha("PNG"), "zTXt", TextBomb(), kAtTheBound - 64),
                            kWidth, kHeight);
                    },
                    Outcome::kShownRed},
        // An icon's directory says at most 256 pixels a side.
        PictureCase{
            "IconAtItsLargest",
            [] { return ti::MakeIcoAroundPng(ti::MakeRandomColours("PNG", 256, 256), 0, 0); },
            Outcome::kShownUnlessLate, 256},
        PictureCase{"BitmapHoldingAPngWithTextBomb",
                    [] {
                        return ti::MakeBmpAroundPng(
                            ti::AddPngChunks(Captcha("PNG"), "zTXt", TextBomb(), kAtTheBound - 64),
                            kWidth, kHeight);
                    },
                    Outcome::kRefused},
        PictureCase{"BitmapWithTrailingBytes",
                    [] {
                        std::string bmp = Captcha("BMP").str();
                        bmp.resize(kAtTheBound, 'z');
                        return Bytes(bmp);
                    },
                    Outcome::kShownRed},
        PictureCase{"BitmapAtThePixelBound",
                    [] { return ti::MakeRandomColours("BMP", kLargestWidth, kLargestHeight); },
                    Outcome::kShownUnlessLate, kLargestWidth},
        PictureCase{
            "TiffWithColourProfile",
            [] { return ti::MakeTiffWithProfile("ICM", kAtTheBound - 32768, kWidth, kHeight); },
            Outcome::kShownRed},
        PictureCase{
            "TiffWithXmp",
            [] { return ti::MakeTiffWithProfile("XMP", kAtTheBound - 32768, kWidth, kHeight); },
            Outcome::kShownRed},
        PictureCase{
            "TiffWithIptc",
            [] { return ti::MakeTiffWithProfile("IPTC", kAtTheBound - 32768, kWidth, kHeight); },
            Outcome::kShownRed},
        PictureCase{"TiffAtThePixelBound",
                    [] { return ti::MakeRandomColours("TIFF", kLargestWidth, kLargestHeight); },
                    Outcome::kShownUnlessLate, kLargestWidth}),
    Name);

}  // namespace
}  // namespace quorlith::hostile

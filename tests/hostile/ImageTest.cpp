// Hostile pictures on the captcha page: sizes meant to exhaust memory or time, pictures cut
// short, and thousands of frames. Each is fetched with FetchImage and then through the window,
// whose picture box must either show the picture or stay blank; a failed reload never leaves the
// previous captcha showing. The largest picture the re-encoding accepts, random colours in every
// pixel (the slowest to reduce to GIF's 256), is shown too: what the re-encoding accepts, the box
// can show.
#include <gtest/gtest.h>

#include <QMovie>
#include <chrono>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "HostileServer.h"
#include "ProcessProbe.h"
#include "image/FetchImage.h"
#include "image/ImageLibrary.h"
#include "support/ImageFixtures.h"
#include "window/MainWindow.h"
#include "worker/WorkerThread.h"

namespace quorlith::hostile {
namespace {

using namespace std::chrono_literals;
using testing_images::DecodeAs;
using testing_images::PixelAt;

constexpr int64_t kMiB = 1024;  // in KiB
constexpr uint32_t kRed = 0xFF0000;
// The largest picture re-encodes in well under half a second on the development machine
// (bench/image, BM_LargestPictureToGif); this bound, on the process's processor time over the
// fetch (every thread together, so that other programs on the machine do not add to it), only
// catches a picture that takes seconds of work.
constexpr double kGenerousSeconds = 3.0;

constexpr int kLargestWidth = static_cast<int>(kMaxImageSide);
constexpr int kLargestHeight = static_cast<int>(kMaxImagePixels / kMaxImageSide);

struct ImageCase {
    const char* name;
    std::function<Bytes()> make;
    int shownWidth;  // 0: the box stays blank; otherwise the first frame is shown, this wide
    bool red;        // the frame is red at (16, 16)
    // The largest picture takes about half of FetchImage's re-encoding bound on an idle machine;
    // on a busy one, or under the sanitizer, it may be given up at the bound instead.
    bool mayRunOut = false;
    friend void PrintTo(const ImageCase& row, std::ostream* os) { *os << row.name; }
};

Bytes Cut(const Bytes& image, size_t keep) {
    return Bytes(image.view().substr(0, keep));
}

// Thousands of full frames, the first one red and the rest in shades of blue.
Bytes ThousandsOfFrames() {
    std::vector<uint32_t> colours{kRed};
    for (uint32_t i = 1; i < 3000; ++i) colours.push_back(0x0000FF | (i % 200) << 8);
    return testing_images::MakeAnimatedGif(colours, 32, 32);
}

class HostileImage : public testing::TestWithParam<ImageCase> {
protected:
    void SetUp() override {
        image_ = GetParam().make();
        const std::string body = image_.str();
        server_.Handle("/yzm.asp", [body](Connection& c) {
            c.Send(Response("200 OK", "Content-Type: image/gif\r\n", body));
        });
    }
    void TearDown() override { EXPECT_TRUE(WaitForWorkerThreads(5s)); }

    Bytes image_;
    HostileServer server_;
};

TEST_P(HostileImage, FetchImageGivesTheFirstFrameOrNothing) {
    const int64_t before = ResidentKiB();
    Text url(server_.Url("/yzm.asp"));
    const double processorBefore = ProcessProcessorSeconds();
    ASSERT_GE(processorBefore, 0) << "no processor clock for the process";
    const auto start = std::chrono::steady_clock::now();
    const Bytes gif = FetchImage(url);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double processorSeconds = ProcessProcessorSeconds() - processorBefore;
    std::cout << GetParam().name << ": " << image_.size() << " bytes fetched and re-encoded in "
              << seconds << " s, " << processorSeconds << " s of processor time\n";
    // Nothing near the memory that the declared size would take was ever touched.
    EXPECT_LT(ResidentKiB() - before, 64 * kMiB);
    EXPECT_LT(processorSeconds, kGenerousSeconds);

    if (GetParam().shownWidth == 0) {
        EXPECT_TRUE(gif.empty());
        return;
    }
    if (GetParam().mayRunOut && gif.empty()) {
        EXPECT_GE(seconds, kPictureWorkLimitMs / 1000.0) << "given up before the bound";
        return;
    }
    const testing_images::Decoded decoded = DecodeAs(gif, "GIF");
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.frames, 1u);
    EXPECT_EQ(decoded.columns, static_cast<size_t>(GetParam().shownWidth));
    if (!GetParam().red) return;
    const testing_images::Rgb pixel = PixelAt(decoded.first, 16, 16);
    EXPECT_EQ(pixel.red, 255);
    EXPECT_EQ(pixel.green, 0);
    EXPECT_EQ(pixel.blue, 0);
}

TEST_P(HostileImage, PictureBoxShowsTheFirstFrameOrStaysBlank) {
    MainWindow window(SiteUrlsForHost(Text(server_.Host())));
    window.show();
    // An earlier captcha in the box: a failed reload must take it away.
    window.SetPictureBytes(Control::kCaptchaPicture, testing_images::MakeImage("GIF", 40, 16));
    ASSERT_TRUE(window.pictureBox()->hasPicture());

    window.raiseCreated();  // the captcha reload, as at start-up

    PictureBox* box = window.pictureBox();
    if (GetParam().shownWidth == 0 || (GetParam().mayRunOut && !box->hasPicture())) {
        EXPECT_FALSE(box->hasPicture());
        EXPECT_TRUE(box->pictureBytes().isEmpty());
        return;
    }
    ASSERT_TRUE(box->hasPicture());
    EXPECT_EQ(box->movie()->frameCount(), 1);
    EXPECT_EQ(box->movie()->currentImage().width(), GetParam().shownWidth);
    if (GetParam().red) {
        EXPECT_EQ(box->movie()->currentImage().pixelColor(16, 16), QColor(Qt::red));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileImage,
    testing::Values(
        ImageCase{"PngDeclaring60000By60000",
                  [] { return testing_images::MakePngBomb(60000, 60000); }, 0, false},
        ImageCase{"GifDeclaring60000By60000",
                  [] { return testing_images::MakeGifBomb(60000, 60000); }, 0, false},
        // Whole pictures, every row present, a few dozen KB each: too big to be a captcha.
        ImageCase{"WholePng6000By4000",
                  [] { return testing_images::MakeGreyPng(6000, 4000, 4000); }, 0, false},
        ImageCase{"IconHoldingA8192By2900Png",
                  [] {
                      return testing_images::MakeIcoAroundPng(
                          testing_images::MakeGreyPng(8192, 2900, 2900), 0, 0);
                  },
                  0, false},
        ImageCase{"PngOneRowOverTheLargest",
                  [] {
                      return testing_images::MakeGreyPng(kLargestWidth, kLargestHeight + 1,
                                                         kLargestHeight + 1);
                  },
                  0, false},
        ImageCase{
            "RandomColoursAtTheLargest",
            [] { return testing_images::MakeRandomColours("PNG", kLargestWidth, kLargestHeight); },
            kLargestWidth, false, /*mayRunOut=*/true},
        ImageCase{"PngCutInHalf",
                  [] {
                      const Bytes png = testing_images::MakeImage("PNG", 200, 100);
                      return Cut(png, png.view().size() / 2);
                  },
                  0, false},
        ImageCase{"PngCutAfterItsHeader",
                  [] { return Cut(testing_images::MakeImage("PNG", 200, 100), 33); }, 0, false},
        ImageCase{"PngWithMostRowsMissing",
                  [] { return testing_images::MakeGreyPng(200, 100, 10); }, 0, false},
        ImageCase{"HtmlPageInsteadOfAPicture",
                  [] { return Bytes(std::string("<html><body>busy</body></html>")); }, 0, false},
        ImageCase{"GifOfThreeThousandFrames", ThousandsOfFrames, 32, true}),
    [](const testing::TestParamInfo<ImageCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorlith::hostile

// The captcha reaching the real window (Qt's offscreen platform) while its picture is slow to
// re-encode: the window keeps answering meanwhile, and a re-encoding that outlasts its bound is
// given up at the bound, leaving the box blank. A picture made of compressed text chunks up to
// the body bound is shown within a second of processor time.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMovie>
#include <QTest>
#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "HostileServer.h"
#include "PicturePage.h"
#include "ProcessProbe.h"
#include "image/FetchImage.h"
#include "image/ImageLibrary.h"
#include "support/HeldAnswer.h"
#include "support/ImageFixtures.h"
#include "support/SanitizerBuild.h"
#include "window/MainWindow.h"
#include "worker/WorkerThread.h"

namespace quorlith::hostile {
namespace {

using namespace std::chrono_literals;
namespace ti = testing_images;

// The process's processor time, every thread together, from the captcha's request to the picture
// shown or given up: the download, the re-encoding on its worker and the box's own decode on the
// window's thread. Other programs on the machine do not add to it, as they do to the clock.
// On the development machine the compressed-text captcha took 0.08-0.14 s and the largest one
// 0.28-0.46 s, alone and beside two busy loops; beside the loops the largest was given up at the
// work bound by the clock. AddressSanitizer slows the decoders several times over.
constexpr double kSecondsAllowed = kUnderAddressSanitizer ? 3.0 : 1.0;
// A re-encoding past its bound is given up at the bound, by the clock (after 0.80-0.81 s on the
// development machine, alone and beside two busy loops); were the bound not kept, the captcha's
// own 10-second limit would end the wait. Half of that tells the two apart, and leaves a busy
// machine seconds to wake the window after the bound.
constexpr double kGivenUpWithinSeconds = 5.0;
// The bounds the README gives: none over 1024 pixels a side or 768 x 512 in all, and at most
// 800 ms of decoding.
constexpr int kLargestWidth = 1024;
constexpr int kLargestHeight = 768 * 512 / kLargestWidth;
constexpr double kWorkBoundSeconds = 0.8;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class SlowPicture : public testing::Test {
protected:
    void SetUp() override {
        const std::string body = ti::MakeImage("PNG", 120, 40).str();
        server_.Handle("/yzm.asp", [body](Connection& c) {
            c.Send(Response("200 OK", "Content-Type: image/png\r\n", body));
        });
    }
    void TearDown() override {
        SetBeforeReencodeHookForTesting(nullptr);
        EXPECT_TRUE(WaitForWorkerThreads(5s));
    }

    HostileServer server_;
};

// The re-encoding asks the window's thread to take a key press and waits for it; were the
// re-encoding on the window's thread, the key press could not come before it ends, and the wait
// would run out.
TEST_F(SlowPicture, WindowTakesKeysWhileThePictureIsReencoded) {
    MainWindow window(SiteUrlsForHost(Text(server_.Host())));
    window.show();
    auto* captchaEdit = window.findChild<QLineEdit*>(QStringLiteral(u"编辑框3"));
    ASSERT_NE(captchaEdit, nullptr);

    std::atomic<bool> typed{false};
    std::atomic<bool> sawTyping{false};
    SetBeforeReencodeHookForTesting([&] {
        // Queued to the window's thread, where it runs only if that thread is free.
        QMetaObject::invokeMethod(
            captchaEdit,
            [&] {
                QTest::keyClicks(captchaEdit, QStringLiteral("4821"));
                typed = captchaEdit->text() == QStringLiteral("4821");
            },
            Qt::QueuedConnection);
        const auto until = std::chrono::steady_clock::now() + 600ms;
        while (!typed && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(5ms);
        }
        sawTyping = typed.load();
    });

    window.raiseCreated();  // the captcha reload, as at start-up

    EXPECT_TRUE(sawTyping);
    EXPECT_EQ(captchaEdit->text(), QStringLiteral("4821"));
    EXPECT_TRUE(window.pictureBox()->hasPicture());
}

// The re-encoding is held until the window has given it up, however long that takes; the worker
// is then left to finish by itself.
TEST_F(SlowPicture, ReencodingPastItsBoundIsGivenUpAtTheBound) {
    MainWindow window(SiteUrlsForHost(Text(server_.Host())));
    window.show();
    window.SetPictureBytes(Control::kCaptchaPicture, ti::MakeImage("GIF", 40, 16));
    ASSERT_TRUE(window.pictureBox()->hasPicture());
    // Shared with the worker, which may outlive the test.
    const auto held = std::make_shared<support::HeldAnswer>();
    const auto reencoded = std::make_shared<std::atomic<bool>>(false);
    SetBeforeReencodeHookForTesting([held, reencoded] {
        held->ArriveAndWait(std::chrono::seconds(20));
        *reencoded = true;
    });

    const auto start = std::chrono::steady_clock::now();
    window.raiseCreated();
    const double seconds = SecondsSince(start);
    const bool waitedForIt = *reencoded;
    held->Release();

    std::cout << "given up after " << seconds << " s\n";
    EXPECT_TRUE(held->Arrived()) << "the re-encoding never began";
    EXPECT_FALSE(waitedForIt) << "the window waited for the re-encoding";
    EXPECT_GE(seconds, kWorkBoundSeconds - 0.05);
    EXPECT_LT(seconds, kGivenUpWithinSeconds);
    EXPECT_FALSE(window.pictureBox()->hasPicture());
}

TEST(TextBombCaptcha, ShownWithinASecondAndStaysQuick) {
    const std::string body = ti::AddPngChunks(ti::MakeImage("PNG", 120, 40), "zTXt",
                                              ti::CompressedChunkData(7'900'000), size_t{6} << 20)
                                 .str();
    PicturePage page(body);
    MainWindow window(SiteUrlsForHost(Text(page.server.Host())));
    window.show();

    // At start-up, and again on a click on the picture.
    double processor = ProcessProcessorSeconds();
    ASSERT_GE(processor, 0) << "no processor clock for the process";
    window.raiseCreated();
    const double startUpProcessor = ProcessProcessorSeconds() - processor;
    const double startUp = SecondsSince(page.ArrivedBy(Clock::now()));
    ASSERT_TRUE(window.pictureBox()->hasPicture());

    processor = ProcessProcessorSeconds();
    QTest::mouseClick(window.pictureBox(), Qt::LeftButton);
    const double clickProcessor = ProcessProcessorSeconds() - processor;
    const double click = SecondsSince(page.ArrivedBy(Clock::now()));

    std::cout << body.size() << " bytes: shown after " << startUpProcessor
              << " s of processor time at start-up (" << startUp
              << " s after arriving by the clock), " << clickProcessor << " s on a click (" << click
              << " s)\n";
    EXPECT_LT(startUpProcessor, kSecondsAllowed);
    EXPECT_LT(clickProcessor, kSecondsAllowed);
    EXPECT_TRUE(window.pictureBox()->hasPicture());
    EXPECT_TRUE(WaitForWorkerThreads(5s));
}

// The slowest picture allowed, random colours at the largest size: the re-encoding takes the
// most of the second, and the box's own decode of the GIF that comes out, on the window's
// thread, a small part of it.
TEST(LargestCaptcha, ShownOrGivenUpWithinASecond) {
    const std::string body = ti::MakeRandomColours("PNG", kLargestWidth, kLargestHeight).str();
    PicturePage page(body);
    MainWindow window(SiteUrlsForHost(Text(page.server.Host())));
    window.show();

    const double processor = ProcessProcessorSeconds();
    ASSERT_GE(processor, 0) << "no processor clock for the process";
    window.raiseCreated();
    const double wholeProcessor = ProcessProcessorSeconds() - processor;
    // By the clock, from the picture's arrival: a picture given up ran into the work bound.
    const double whole = SecondsSince(page.ArrivedBy(Clock::now()));
    EXPECT_LT(wholeProcessor, kSecondsAllowed);
    EXPECT_TRUE(WaitForWorkerThreads(5s));
    if (!window.pictureBox()->hasPicture()) {
        std::cout << "given up after " << wholeProcessor << " s of processor time, " << whole
                  << " s by the clock\n";
        // At the work bound; the server may note the answer sent a little after it arrived.
        EXPECT_GT(whole, 0.75 * kWorkBoundSeconds);
        return;
    }
    // The box's part alone: the same GIF handed to it again.
    const QByteArray shownBytes = window.pictureBox()->pictureBytes();
    const Bytes gif(shownBytes.constData(), static_cast<size_t>(shownBytes.size()));
    const auto start = Clock::now();
    window.SetPictureBytes(Control::kCaptchaPicture, gif);
    const double box = SecondsSince(start);
    std::cout << gif.size() << "-byte GIF: shown after " << wholeProcessor
              << " s of processor time, " << whole << " s after arriving by the clock, " << box
              << " s of it in the box\n";
    EXPECT_TRUE(window.pictureBox()->hasPicture());
    EXPECT_EQ(window.pictureBox()->movie()->currentImage().width(), kLargestWidth);
}

}  // namespace
}  // namespace quorlith::hostile

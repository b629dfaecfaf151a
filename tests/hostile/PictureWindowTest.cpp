// The captcha reaching the real window (Qt's offscreen platform) while its picture is slow to
// re-encode: the window keeps answering meanwhile, and a re-encoding that outlasts its bound is
// given up within a second, leaving the box blank. A picture made of compressed text chunks up
// to the body bound is shown within a second of its arrival.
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
#include "image/FetchImage.h"
#include "image/ImageLibrary.h"
#include "support/ImageFixtures.h"
#include "support/SanitizerBuild.h"
#include "window/MainWindow.h"
#include "worker/WorkerThread.h"

namespace quorlith::hostile {
namespace {

using namespace std::chrono_literals;
namespace ti = testing_images;

// AddressSanitizer slows the decoders several times over.
constexpr double kSecondsAllowed = kUnderAddressSanitizer ? 3.0 : 1.0;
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

TEST_F(SlowPicture, ReencodingPastItsBoundGivenUpWithinASecond) {
    MainWindow window(SiteUrlsForHost(Text(server_.Host())));
    window.show();
    window.SetPictureBytes(Control::kCaptchaPicture, ti::MakeImage("GIF", 40, 16));
    ASSERT_TRUE(window.pictureBox()->hasPicture());
    // Far past the bound; the worker is left to finish by itself.
    SetBeforeReencodeHookForTesting([] { std::this_thread::sleep_for(2s); });

    const auto start = std::chrono::steady_clock::now();
    window.raiseCreated();
    const double seconds = SecondsSince(start);

    std::cout << "given up after " << seconds << " s\n";
    EXPECT_LT(seconds, kSecondsAllowed);
    EXPECT_GE(seconds, kWorkBoundSeconds - 0.05);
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
    auto start = Clock::now();
    window.raiseCreated();
    const double startUp = SecondsSince(page.ArrivedBy(Clock::now()));
    const double startUpWithDownload = SecondsSince(start);
    ASSERT_TRUE(window.pictureBox()->hasPicture());

    start = Clock::now();
    QTest::mouseClick(window.pictureBox(), Qt::LeftButton);
    const double click = SecondsSince(page.ArrivedBy(Clock::now()));
    const double clickWithDownload = SecondsSince(start);

    std::cout << body.size() << " bytes: shown " << startUp << " s after arriving at start-up ("
              << startUpWithDownload << " s with the download), " << click
              << " s after arriving on a click (" << clickWithDownload << " s)\n";
    EXPECT_LT(startUp, kSecondsAllowed);
    EXPECT_LT(click, kSecondsAllowed);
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

    window.raiseCreated();
    const double whole = SecondsSince(page.ArrivedBy(Clock::now()));
    EXPECT_LT(whole, kSecondsAllowed);
    EXPECT_TRUE(WaitForWorkerThreads(5s));
    if (!window.pictureBox()->hasPicture()) {
        std::cout << "given up after " << whole << " s\n";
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
    std::cout << gif.size() << "-byte GIF: shown " << whole << " s after arriving, " << box
              << " s of it in the box\n";
    EXPECT_TRUE(window.pictureBox()->hasPicture());
    EXPECT_EQ(window.pictureBox()->movie()->currentImage().width(), kLargestWidth);
}

}  // namespace
}  // namespace quorlith::hostile

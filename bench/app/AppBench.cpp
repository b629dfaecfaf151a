// app_bench: the window's own figures, measured in one process with the real window, shown on
// Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
//
//   app_bench --demo HOST:PORT --slow HOST:PORT [--reps N]
//
// Captcha reload: from a left click on the picture box to the new picture set in it (the click is
// delivered synchronously, so the handler has run when it returns), beside a bare libcurl GET of
// the same captcha page from the same process. The demo site at --demo draws the pictures.
//
// Event loop while a query is pending: a chain of 10 ms precise single-shot timers, each armed
// as the last one fires, runs for one second; its lateness (when it fired after it was due) is
// measured once with nothing pending and once while a click on the query button waits for the
// server at --slow, which answers only after a longer delay.
//
// Prints, per repetition, "sample KEY VALUE" lines:
//   captcha_reload_ms, captcha_libcurl_ms
//   loop_idle_mean_ms, loop_idle_p99_ms, loop_pending_mean_ms, loop_pending_p99_ms
#include <curl/curl.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImageReader>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "image/ImageLibrary.h"
#include "web/WebAccess.h"
#include "window/MainWindow.h"
#include "window/PictureBox.h"

namespace quorlith {
namespace {

using bench::BareCurlGet;
using Clock = std::chrono::steady_clock;

double MsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void Sample(const char* key, double value) {
    std::printf("sample %s %.4f\n", key, value);
    std::fflush(stdout);
}

// Single-shot precise timers, each armed when the previous one fires, for a given duration.
class TimerChain {
public:
    TimerChain(std::chrono::milliseconds interval, std::chrono::milliseconds duration)
        : interval_(interval), duration_(duration) {}

    void start(std::function<void()> onDone) {
        onDone_ = std::move(onDone);
        end_ = Clock::now() + duration_;
        arm();
    }
    bool done() const { return done_; }
    const std::vector<double>& latenessMs() const { return lateness_; }

private:
    void arm() {
        due_ = Clock::now() + interval_;
        QTimer::singleShot(interval_, Qt::PreciseTimer, &context_, [this] { fire(); });
    }
    void fire() {
        const Clock::time_point now = Clock::now();
        lateness_.push_back(MsBetween(due_, now));
        if (now >= end_) {
            done_ = true;
            if (onDone_) onDone_();
        } else {
            arm();
        }
    }

    QObject context_;
    std::chrono::milliseconds interval_;
    std::chrono::milliseconds duration_;
    Clock::time_point due_;
    Clock::time_point end_;
    std::vector<double> lateness_;
    std::function<void()> onDone_;
    bool done_ = false;
};

double Mean(const std::vector<double>& v) {
    return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t at =
        std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return v[at];
}

constexpr auto kTick = std::chrono::milliseconds(10);
constexpr auto kChainLength = std::chrono::milliseconds(1000);

bool MeasureCaptchaReload(MainWindow& window, const std::string& captchaUrl) {
    const QByteArray before = window.pictureBox()->pictureBytes();
    const Clock::time_point start = Clock::now();
    QTest::mouseClick(window.pictureBox(), Qt::LeftButton);
    const Clock::time_point set = Clock::now();
    if (!window.pictureBox()->hasPicture() || window.pictureBox()->pictureBytes() == before) {
        std::fprintf(stderr, "app_bench: the click left no new picture\n");
        return false;
    }
    Sample("captcha_reload_ms", MsBetween(start, set));

    const Clock::time_point fetchStart = Clock::now();
    const std::string picture = BareCurlGet(captchaUrl);
    const Clock::time_point fetched = Clock::now();
    if (picture.empty()) {
        std::fprintf(stderr, "app_bench: the bare GET of %s fetched nothing\n", captchaUrl.c_str());
        return false;
    }
    Sample("captcha_libcurl_ms", MsBetween(fetchStart, fetched));
    QCoreApplication::processEvents();
    return true;
}

void MeasureIdleLoop() {
    TimerChain chain(kTick, kChainLength);
    QEventLoop loop;
    chain.start([&loop] { loop.quit(); });
    loop.exec();
    Sample("loop_idle_mean_ms", Mean(chain.latenessMs()));
    Sample("loop_idle_p99_ms", Percentile(chain.latenessMs(), 0.99));
}

bool MeasurePendingLoop(MainWindow& window) {
    TimerChain chain(kTick, kChainLength);
    chain.start({});
    const Clock::time_point start = Clock::now();
    // Returns once the slow server has answered; the chain runs inside the request's wait.
    QTest::mouseClick(window.control(Control::kQueryButton), Qt::LeftButton);
    const double pendingMs = MsBetween(start, Clock::now());
    if (!chain.done()) {
        std::fprintf(stderr,
                     "app_bench: the query returned after %.0f ms, before the timers were done\n",
                     pendingMs);
        return false;
    }
    Sample("loop_pending_mean_ms", Mean(chain.latenessMs()));
    Sample("loop_pending_p99_ms", Percentile(chain.latenessMs(), 0.99));
    return true;
}

int Usage(const char* self) {
    std::fprintf(stderr, "usage: %s --demo HOST:PORT --slow HOST:PORT [--reps N]\n", self);
    return 2;
}

}  // namespace
}  // namespace quorlith

int main(int argc, char** argv) {
    using namespace quorlith;
    std::string demo, slow;
    int reps = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--demo") {
            demo = argv[i + 1];
        } else if (arg == "--slow") {
            slow = argv[i + 1];
        } else if (arg == "--reps") {
            reps = std::atoi(argv[i + 1]);
        } else {
            return Usage(argv[0]);
        }
    }
    if (argc % 2 == 0 || demo.empty() || slow.empty() || reps <= 0) return Usage(argv[0]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    // As the program's start-up does, before any thread exists.
    InitWebAccess();
    InitImageLibrary();
    QImageReader::setAllocationLimit(kPictureAllocationLimitMb);
    int appArgc = 1;
    QApplication app(appArgc, argv);

    const SiteUrls demoSite = SiteUrlsForHost(Text(demo));
    MainWindow captchaWindow(demoSite);
    captchaWindow.raiseCreated();
    captchaWindow.showCentred();
    if (!QTest::qWaitForWindowExposed(&captchaWindow)) return 1;
    // A few reloads first, so that both sides start with warm caches.
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(captchaWindow.pictureBox(), Qt::LeftButton);
        BareCurlGet(demoSite.captcha.str());
    }
    for (int rep = 0; rep < reps * 6; ++rep) {
        if (!MeasureCaptchaReload(captchaWindow, demoSite.captcha.str())) return 1;
    }
    captchaWindow.close();

    // The query goes to the slow server; the captcha reload after its answer to the demo site.
    const SiteUrls querySite{demoSite.captcha, SiteUrlsForHost(Text(slow)).result};
    MainWindow queryWindow(querySite);
    queryWindow.raiseCreated();
    queryWindow.showCentred();
    if (!QTest::qWaitForWindowExposed(&queryWindow)) return 1;
    for (int rep = 0; rep < reps; ++rep) {
        MeasureIdleLoop();
        if (!MeasurePendingLoop(queryWindow)) return 1;
    }
    return 0;
}

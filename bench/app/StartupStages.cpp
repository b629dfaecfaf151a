// quorlith_startup_stages: the steps of the program's start-up, in the order RunQuorlith takes
// them, each timed on its own, to show where the start-up time goes once main has been reached
// (how long the libraries take to load comes from quorlith_linked_window instead).
//
//   quorlith_startup_stages HOST[:PORT]
//
// Prints "sample STAGE MS" for: init_libraries (web access and image library set-up),
// application (the QApplication object), window (building the window, hidden), first_captcha
// (its created handler: the first captcha fetched, re-encoded and set), show (from showing it
// centred to its first paint) and, for comparison, second_captcha (one more reload once
// everything is warm). Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QImageReader>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "image/ImageLibrary.h"
#include "query/SiteUrls.h"
#include "web/WebAccess.h"
#include "window/MainWindow.h"
#include "window/PictureBox.h"

namespace {

using Clock = std::chrono::steady_clock;

class StageTimer {
public:
    // Prints the time since the previous stage ended under the given name.
    void End(const char* stage) {
        const Clock::time_point now = Clock::now();
        std::printf("sample %s %.3f\n", stage,
                    std::chrono::duration<double, std::milli>(now - last_).count());
        last_ = now;
    }

private:
    Clock::time_point last_ = Clock::now();
};

// Ends a loop at the first paint of the window it watches.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* window, QEventLoop* loop) : window_(window), loop_(loop) {
        window_->installEventFilter(this);
    }
    bool painted() const { return painted_; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            loop_->quit();
        }
        return false;
    }

private:
    QWidget* window_;
    QEventLoop* loop_;
    bool painted_ = false;
};

constexpr int kPaintLimitMs = 10000;

}  // namespace

int main(int argc, char** argv) {
    StageTimer timer;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s HOST[:PORT]\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    quorlith::InitWebAccess();
    quorlith::InitImageLibrary();
    QImageReader::setAllocationLimit(quorlith::kPictureAllocationLimitMb);
    timer.End("init_libraries");

    int appArgc = 1;
    QApplication app(appArgc, argv);
    timer.End("application");

    quorlith::MainWindow window(quorlith::SiteUrlsForHost(quorlith::Text(argv[1])));
    timer.End("window");
    window.raiseCreated();
    timer.End("first_captcha");
    QEventLoop untilPainted;
    FirstPaint firstPaint(&window, &untilPainted);
    QTimer::singleShot(kPaintLimitMs, &untilPainted, &QEventLoop::quit);
    window.showCentred();
    if (!firstPaint.painted()) untilPainted.exec();
    timer.End("show");
    if (!firstPaint.painted() || !window.pictureBox()->hasPicture()) {
        std::fprintf(stderr, "%s: the window was not painted, or holds no captcha from %s\n",
                     argv[0], argv[1]);
        return 1;
    }
    window.raiseCreated();
    timer.End("second_captcha");
    return 0;
}

// A probe loaded into a Qt Widgets program with LD_PRELOAD, the same way into every program that
// is compared, so that start-up and idle memory are measured alike from outside. It prints on
// standard output:
//
//   probe shown <ns>     when the first top-level widget receives its Show event
//   probe painted <ns>   when that widget is first painted: the window is on the screen
//   probe rss <KiB> anon <KiB>  resident memory (all, and anonymous only) once the window has
//                               stood idle for QUORLITH_PROBE_SETTLE_MS (default 1000)
//
// and then quits the application. The times are CLOCK_MONOTONIC, which the harness that started
// the process reads as well.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "bench/BenchSupport.h"

namespace {

using quorlith::bench::StatusKiB;

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void Report(const char* what, long long value) {
    std::printf("probe %s %lld\n", what, value);
    std::fflush(stdout);
}

class Probe : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (painted_ || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow()) return false;
        if (event->type() == QEvent::Show && window_ == nullptr) {
            window_ = widget;
            Report("shown", MonotonicNs());
        } else if (event->type() == QEvent::Paint && widget == window_) {
            painted_ = true;
            Report("painted", MonotonicNs());
            QTimer::singleShot(SettleMs(), qApp, [] {
                std::printf("probe rss %ld anon %ld\n", StatusKiB("VmRSS"), StatusKiB("RssAnon"));
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    static int SettleMs() {
        bool ok = false;
        const int ms = qEnvironmentVariableIntValue("QUORLITH_PROBE_SETTLE_MS", &ok);
        return ok && ms >= 0 ? ms : 1000;
    }

    QWidget* window_ = nullptr;
    bool painted_ = false;
};

void InstallProbe() {
    qApp->installEventFilter(new Probe(qApp));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)

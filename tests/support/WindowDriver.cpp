// A test driver loaded into the program with LD_PRELOAD. When the main window is first shown it
// prints one line on standard output (50 ms later, once the window system has placed it):
//
//   shown <wall-clock ms> picture=<0|1> x=<left> y=<top>
//
// and then, as the environment asks (times counted from that line, which always comes first):
//   QUORLITH_DRIVER_ESC_IN=<control name>  gives that control the focus and presses Esc in it,
//                                         100 ms after, or once the file that
//                                         QUORLITH_DRIVER_ESC_WHEN names exists;
//   QUORLITH_DRIVER_QUERY=<ticket>,<identity>,<captcha>  types the three texts and clicks the
//                                                       query button, 100 ms after;
//   QUORLITH_DRIVER_CLICK_PICTURE_WHEN=<file>  clicks the captcha picture (a reload) once the
//                                             file exists;
//   QUORLITH_DRIVER_CLOSE_WHEN=<file>  once the file exists, asks for the window to close as the
//                                     window manager does when its close button is pressed.
// The test's server makes such a file when a request has reached it, so that the driver acts
// on what the program waits for rather than on a timer that a busy machine may outrun. Each of
// these runs inside whatever the program is waiting for at the time (a query, say). Just before
// it presses Esc or asks for the close, the driver prints
//
//   closing <wall-clock ms>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

int64_t WallClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void ReportClosing() {
    std::printf("closing %lld\n", static_cast<long long>(WallClockMs()));
    std::fflush(stdout);
}

void PressEscape(QWidget* window, const QString& name) {
    auto* target = window->findChild<QWidget*>(name);
    if (!target) {
        std::printf("no control %s\n", name.toUtf8().constData());
        std::fflush(stdout);
        return;
    }
    target->setFocus();
    ReportClosing();
    QTest::keyClick(target, Qt::Key_Escape);
}

// QWindow::close asks the platform window, which hands the window system's close event back to
// Qt, the way a close request from the window manager arrives.
void AskToClose(QWidget* window) {
    ReportClosing();
    if (QWindow* handle = window->windowHandle()) handle->close();
}

void ClickPicture(QWidget* window) {
    if (auto* picture = window->findChild<QLabel*>(QStringLiteral(u"图片框1"))) {
        QTest::mouseClick(picture, Qt::LeftButton);
    }
}

void RunQuery(QWidget* window, const QStringList& texts) {
    const QStringList names = {QStringLiteral(u"编辑框1"), QStringLiteral(u"编辑框2"),
                               QStringLiteral(u"编辑框3")};
    for (int i = 0; i < names.size() && i < texts.size(); ++i) {
        if (auto* edit = window->findChild<QLineEdit*>(names[i])) {
            edit->setFocus();
            QTest::keyClicks(edit, texts[i]);
        }
    }
    if (auto* button = window->findChild<QPushButton*>(QStringLiteral(u"按钮1"))) {
        QTest::mouseClick(button, Qt::LeftButton);
    }
}

// Runs action once the file exists, looked at every 5 ms while the window's events are
// dispatched (in the program's nested waits too).
void WhenFileExists(QWidget* window, const QString& path, std::function<void()> action) {
    auto* poll = new QTimer(window);
    QObject::connect(poll, &QTimer::timeout, window, [poll, path, act = std::move(action)] {
        if (!QFileInfo::exists(path)) return;
        poll->stop();
        poll->deleteLater();
        act();
    });
    poll->start(5);
}

class Driver : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!reported_ && event->type() == QEvent::Show && watched->isWidgetType() &&
            watched->objectName() == QStringLiteral("MainWindow")) {
            reported_ = true;
            auto* window = static_cast<QWidget*>(watched);
            report(window);
        }
        return false;
    }

private:
    // The moment and the picture are taken as the window shows; its place once the window
    // system has placed it. The actions start after the line, so that a program they end has
    // always reported its window.
    static void report(QWidget* window) {
        auto* picture = window->findChild<QLabel*>(QStringLiteral(u"图片框1"));
        const bool hasPicture =
            picture && picture->movie() && !picture->movie()->currentPixmap().isNull();
        const long long shownAt = static_cast<long long>(WallClockMs());
        QTimer::singleShot(50, window, [window, hasPicture, shownAt] {
            std::printf("shown %lld picture=%d x=%d y=%d\n", shownAt, hasPicture ? 1 : 0,
                        window->x(), window->y());
            std::fflush(stdout);
            act(window);
        });
    }

    static void act(QWidget* window) {
        const QString escIn = qEnvironmentVariable("QUORLITH_DRIVER_ESC_IN");
        if (!escIn.isEmpty()) {
            const auto press = [window, escIn] { PressEscape(window, escIn); };
            const QString when = qEnvironmentVariable("QUORLITH_DRIVER_ESC_WHEN");
            if (when.isEmpty()) {
                QTimer::singleShot(100, window, press);
            } else {
                WhenFileExists(window, when, press);
            }
        }
        const QString query = qEnvironmentVariable("QUORLITH_DRIVER_QUERY");
        if (!query.isEmpty()) {
            QTimer::singleShot(100, window,
                               [window, query] { RunQuery(window, query.split(u',')); });
        }
        const QString click = qEnvironmentVariable("QUORLITH_DRIVER_CLICK_PICTURE_WHEN");
        if (!click.isEmpty()) WhenFileExists(window, click, [window] { ClickPicture(window); });
        const QString close = qEnvironmentVariable("QUORLITH_DRIVER_CLOSE_WHEN");
        if (!close.isEmpty()) WhenFileExists(window, close, [window] { AskToClose(window); });
    }

    bool reported_ = false;
};

void InstallDriver() {
    qApp->installEventFilter(new Driver(qApp));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallDriver)

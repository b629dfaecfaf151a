// A test driver loaded into the program with LD_PRELOAD. When the main window is first shown it
// prints one line on standard output:
//
//   shown <wall-clock ms> picture=<0|1> x=<left> y=<top>
//
// and then, as the environment asks:
//   QUORLITH_DRIVER_ESC_IN=<control name>  gives that control the focus and presses Esc in it,
//                                         QUORLITH_DRIVER_ESC_AFTER_MS (default 100) after;
//   QUORLITH_DRIVER_QUERY=<ticket>,<identity>,<captcha>  types the three texts and clicks the
//                                                       query button, 100 ms after;
//   QUORLITH_DRIVER_CLICK_PICTURE_AFTER_MS=<ms>  clicks the captcha picture (a reload);
//   QUORLITH_DRIVER_CLOSE_AFTER_MS=<ms>  asks for the window to close as the window manager does
//                                       when its close button is pressed.
// Each of these runs inside whatever the program is waiting for at the time (a query, say). Just
// before it presses Esc or asks for the close, the driver prints
//
//   closing <wall-clock ms>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>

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

class Driver : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!reported_ && event->type() == QEvent::Show && watched->isWidgetType() &&
            watched->objectName() == QStringLiteral("MainWindow")) {
            reported_ = true;
            auto* window = static_cast<QWidget*>(watched);
            report(window);
            act(window);
        }
        return false;
    }

private:
    // The moment and the picture are taken as the window shows; its place once the window
    // system has placed it.
    static void report(QWidget* window) {
        auto* picture = window->findChild<QLabel*>(QStringLiteral(u"图片框1"));
        const bool hasPicture =
            picture && picture->movie() && !picture->movie()->currentPixmap().isNull();
        const long long shownAt = static_cast<long long>(WallClockMs());
        QTimer::singleShot(50, window, [window, hasPicture, shownAt] {
            std::printf("shown %lld picture=%d x=%d y=%d\n", shownAt, hasPicture ? 1 : 0,
                        window->x(), window->y());
            std::fflush(stdout);
        });
    }

    static void act(QWidget* window) {
        const QString escIn = qEnvironmentVariable("QUORLITH_DRIVER_ESC_IN");
        if (!escIn.isEmpty()) {
            bool given = false;
            const int after = qEnvironmentVariableIntValue("QUORLITH_DRIVER_ESC_AFTER_MS", &given);
            QTimer::singleShot(given ? after : 100, window,
                               [window, escIn] { PressEscape(window, escIn); });
        }
        const QString query = qEnvironmentVariable("QUORLITH_DRIVER_QUERY");
        if (!query.isEmpty()) {
            QTimer::singleShot(100, window,
                               [window, query] { RunQuery(window, query.split(u',')); });
        }
        bool given = false;
        const int clickAfter =
            qEnvironmentVariableIntValue("QUORLITH_DRIVER_CLICK_PICTURE_AFTER_MS", &given);
        if (given) QTimer::singleShot(clickAfter, window, [window] { ClickPicture(window); });
        const int closeAfter =
            qEnvironmentVariableIntValue("QUORLITH_DRIVER_CLOSE_AFTER_MS", &given);
        if (given) QTimer::singleShot(closeAfter, window, [window] { AskToClose(window); });
    }

    bool reported_ = false;
};

void InstallDriver() {
    qApp->installEventFilter(new Driver(qApp));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallDriver)

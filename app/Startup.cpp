#include "app/Startup.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/CommandLine.h"
#include "app/MessagesOnce.h"
#include "app/QtTranslations.h"
#include "image/ImageLibrary.h"
#include "web/WebAccess.h"
#include "window/HypertextAccessible.h"
#include "window/KeptSettings.h"
#include "window/MainWindow.h"
#include "window/PictureBox.h"
#include "worker/WorkerThread.h"

namespace quorlith {

namespace {

#ifndef _WIN32
bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}
#endif

// Without any of these Qt has no window system to turn to. Windows always has its own desktop,
// and none of them is set there.
bool DisplayNamed([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef _WIN32
    return true;
#else
    if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM")) return true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            return true;
        }
    }
    return false;
#endif
}

void ReportNoWindow(const char* why) {
    std::fprintf(stderr, "quorlith: cannot create the window: %s\n", why);
    std::fflush(stderr);
}

QtMessageHandler previousHandler = nullptr;

// A display that is named but cannot be reached makes Qt end the process through a fatal
// message; end it with the program's own message and status instead.
void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    if (type == QtFatalMsg) {
        ReportNoWindow(message.toLocal8Bit().constData());
        std::_Exit(255);
    }
    if (previousHandler) previousHandler(type, context, message);
}

// How long the program lets the exchanges abandoned at the close take to stop, out of the
// second it has to end in.
constexpr std::chrono::milliseconds kEndGrace{500};

void Print(FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

}  // namespace

QIcon ApplicationIcon() {
    // One folder per size, "16x16" to "256x256", each rendered from the scalable icon.
    QIcon icon;
    const QDir sizes(QStringLiteral(":/icons"));
    for (const QString& size : sizes.entryList(QDir::Dirs)) {
        icon.addFile(sizes.filePath(size + QStringLiteral("/quorlith.png")));
    }
    return icon;
}

int RunQuorlith(int argc, char** argv, const Text& defaultHost) {
    // Without a display the application object is still needed to take Qt's own options off the
    // command line and answer --help and --version; it gets a platform that needs no display.
    const bool display = DisplayNamed(argc, argv);
    if (!display) qputenv("QT_QPA_PLATFORM", "offscreen");

    // Both start worker machinery of their own; they must run before any thread exists.
    InitWebAccess();
    InitImageLibrary();
    QImageReader::setAllocationLimit(kPictureAllocationLimitMb);

    previousHandler = qInstallMessageHandler(StartupMessageHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);
    InstallMessagesOnce();
    InstallQtTranslations();
    InstallHypertextAccessible();

    const CommandLine line = ReadCommandLine(QApplication::arguments(), defaultHost);
    switch (line.action) {
        case CommandLine::Action::ShowHelp:
        case CommandLine::Action::ShowVersion:
            Print(stdout, line.text);
            return 0;
        case CommandLine::Action::Refuse:
            Print(stderr, line.text);
            return kRefusedCommandLineStatus;
        case CommandLine::Action::Run:
            break;
    }
    if (!display) {
        ReportNoWindow("no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)");
        return -1;
    }

    QApplication::setApplicationName(QStringLiteral("quorlith"));
    // The about entry says it.
    QApplication::setApplicationVersion(QStringLiteral(QUORLITH_VERSION));
    // Ties the window to the installed desktop entry (and so to its icon) on Wayland.
    QGuiApplication::setDesktopFileName(QStringLiteral("quorlith"));
    QApplication::setWindowIcon(ApplicationIcon());

    // Before the window, which keeps its zoom and the folder last saved into in it.
    const std::unique_ptr<QSettings> settings = OpenUserSettings();
    MainWindow window(line.site);
    window.keepSettingsIn(settings.get());
    // Once the window has closed, nothing waits for an answer: every wait still open returns as
    // after a time-out, so that the handlers unwind and the event loop ends at once.
    QObject::connect(&window, &MainWindow::closed, &app, [] {
        EndAllWaits();
        QCoreApplication::quit();
    });
    window.raiseCreated();
    if (!window.isClosed()) {
        window.showCentred();
        app.exec();
    }
    // Abandoned exchanges stop within milliseconds. One that does not (libcurl waiting for a
    // name lookup it cannot cut short, say) must neither hold the program nor be running while
    // static state it uses is torn down: the process then ends without tearing anything down.
    if (!WaitForWorkerThreads(kEndGrace)) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}

}  // namespace quorlith

#include "app/Startup.h"

#include <QApplication>
#include <QImageReader>
#include <cstdio>
#include <cstdlib>

#include "app/MainWindow.h"
#include "app/QtTranslations.h"
#include "convert/ImageReencode.h"
#include "web/WebAccess.h"

namespace quorlith {

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Without any of these Qt has no window system to turn to.
bool DisplayNamed() {
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM");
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

}  // namespace

int RunQuorlith(int argc, char** argv, const SiteUrls& site) {
    if (!DisplayNamed()) {
        ReportNoWindow("no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)");
        return -1;
    }

    // Both start worker machinery of their own; they must run before any thread exists.
    InitWebAccess();
    InitImageLibrary();
    QImageReader::setAllocationLimit(kPictureAllocationLimitMb);

    previousHandler = qInstallMessageHandler(StartupMessageHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);
    InstallQtTranslations();

    MainWindow window(site);
    window.raiseCreated();
    window.showCentred();
    app.exec();
    return 0;
}

}  // namespace quorlith

/*
 * Implements the shared test helpers: conversion of UTF-8 text to code page 936, hex decoding,
 * loopback sockets that either never answer or refuse, the demo site as a child process, a catcher
 * for modal message boxes, a polled action, and a runner for programs loaded with the window
 * driver. The child-process helpers work by reading lines the child prints. The demo site's first
 * line gives its port. A run's output is searched for the driver's "shown" and "closing" reports.
 * UseTestPlatform must run before the QApplication exists, because it sets environment variables
 * that Qt reads at start.
 */
#include "support/AppTestSupport.h"

#include <arpa/inet.h>
#include <iconv.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <chrono>
#include <fstream>

#include "support/BuildPaths.h"

namespace quorlith::apptest {

std::string Gbk(const std::string& utf8) {
    iconv_t cd = iconv_open("CP936", "UTF-8");
    // The buffer is twice the input plus four bytes, which is enough because a multi-byte UTF-8
    // character becomes at most two code page 936 bytes and ASCII stays one byte.
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // Any conversion failure, including a character the code page lacks, returns this marker text
    // instead of a partial result.
    if (r == static_cast<size_t>(-1)) return "<not code page 936>";
    // outLeft is the unused tail. For example, "中" is 3 UTF-8 bytes and gets a 10-byte buffer; 2
    // bytes are written, outLeft is 8, and the string is cut to 2.
    out.resize(out.size() - outLeft);
    return out;
}

Bytes FromHex(const std::string& hex) {
    std::string out;
    // Reads two digits at a time, so an odd trailing digit is dropped: "41424" yields two bytes. A
    // pair starting with a non-hex character makes stoi throw.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return Bytes(std::move(out));
}

namespace {

// A TCP socket bound to a port of its own on 127.0.0.1, listening or not; -1 on failure.
int BoundLoopbackSocket(bool listening, int* port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, and getsockname then reads back which one it chose.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // A failing step closes the socket so no descriptor is left open. A socket that is bound but
    // not listening is one the kernel refuses connections to.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (listening && listen(fd, 16) != 0) ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

Text LoopbackHost(int port) {
    return Text("127.0.0.1:" + std::to_string(port));
}

}  // namespace

SilentListener::SilentListener() {
    // When the bind fails, fd_ and port_ both stay -1. Because accept is never called, the listen
    // backlog of 16 bounds the connections the kernel completes.
    fd_ = BoundLoopbackSocket(/*listening=*/true, &port_);
}

SilentListener::~SilentListener() {
    if (fd_ >= 0) close(fd_);
}

Text SilentListener::host() const {
    return LoopbackHost(port_);
}

WhenTrue::WhenTrue(std::function<bool()> condition, std::function<void()> action) {
    // The lambda captures this, and poll_ is a member destroyed with the object, so callbacks end
    // with it. They fire only while this thread runs an event loop.
    QObject::connect(&poll_, &QTimer::timeout,
                     [this, test = std::move(condition), act = std::move(action)] {
                         if (!test()) return;
                         // Stopping before act keeps a nested event loop inside act, such as a
                         // modal dialog, from running the action a second time.
                         poll_.stop();
                         act();
                         // Set only after act returns, so ran() is still false while act is
                         // running a nested loop.
                         ran_ = true;
                     });
    poll_.start(5);
}

Text RefusingHost() {
    // Bound once and kept until the process ends.
    static const Text host = [] {
        int port = -1;
        // On failure the host is an empty Text. Since the lambda runs once, every later call
        // returns that same empty value.
        return BoundLoopbackSocket(/*listening=*/false, &port) >= 0 ? LoopbackHost(port) : Text();
    }();
    return host;
}

DemoSiteProcess::DemoSiteProcess(const QStringList& arguments) {
    process_.setProgram(QString::fromUtf8(DemoSitePath()));
    // "--port 0" asks the site for a free port. Its standard output is read here, while its error
    // stream goes to the test's own.
    process_.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    // A program that fails to start leaves port_ at -1, so running() is false.
    if (!process_.waitForStarted(5000)) return;
    // The first line names the port.
    while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
    }
    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
    const QString prefix = QStringLiteral("listening on 127.0.0.1:");
    if (line.startsWith(prefix)) port_ = line.mid(prefix.size()).toInt();
}

DemoSiteProcess::~DemoSiteProcess() {
    // terminate asks the site to stop; kill follows only if it has not ended within 3 s.
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

QStringList DemoSiteProcess::queries() {
    // Lines already in the pipe arrive at once; a short quiet spell ends the reading.
    while (process_.waitForReadyRead(100)) {
    }
    const QString prefix = QStringLiteral("query ");
    while (process_.canReadLine()) {
        const QString line = QString::fromLatin1(process_.readLine()).trimmed();
        const qsizetype body = line.indexOf(QStringLiteral(": "));
        // A line counts only if it starts with "query " and contains ": ", and the body is
        // everything after that, so "query 3: a=b" adds "a=b". queries_ accumulates, so each call
        // returns every body seen so far.
        if (line.startsWith(prefix) && body > 0) queries_ << line.mid(body + 2);
    }
    return queries_;
}

void DemoSiteProcess::releaseAnswer() {
    // One newline lets one held answer go; this then waits up to 5 s for the byte to reach the
    // pipe.
    process_.write("\n");
    process_.waitForBytesWritten(5000);
}

SiteUrls DemoSiteProcess::site() const {
    // Built from port_, so a site that never reported its port yields port -1.
    return SiteUrlsForHost(Text("127.0.0.1:" + std::to_string(port_)));
}

CaughtMessageBox CatchMessageBox(const std::function<void()>& action) {
    CaughtMessageBox caught;
    // Polls every 20 ms, but only while action runs an event loop, such as the box's own exec. The
    // lambda's references to locals hold because the watcher stops and is destroyed before they
    // are.
    QTimer watcher;
    watcher.setInterval(20);
    QObject::connect(&watcher, &QTimer::timeout, [&caught, &watcher] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        // Stopping first means only the first box seen is recorded.
        watcher.stop();
        caught.seen = true;
        caught.title = box->windowTitle();
        caught.text = box->text();
        caught.icon = box->icon();
        caught.buttons = box->standardButtons();
        caught.modality = box->windowModality();
        caught.hasOwner = box->parentWidget() != nullptr;
        // Pressing OK when there is one, and rejecting otherwise, closes the box so that action's
        // exec returns.
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            caught.okText = ok->text();
            ok->click();
        } else {
            box->reject();
        }
    });
    watcher.start();
    action();
    // If no box appeared, caught.seen stays false.
    watcher.stop();
    return caught;
}

// dir_ is declared before path_, so the temporary folder exists before its path is taken. The file
// itself appears only when make() is called.
ArrivalFile::ArrivalFile() : path_(dir_.filePath(QStringLiteral("arrived")).toStdString()) {}

void ArrivalFile::make() const {
    // The file's existence is the signal, and the newline only makes it non-empty.
    std::ofstream(path_).put('\n');
}

int64_t WallClockMs() {
    using namespace std::chrono;
    // The system clock is used rather than a steady one, so times taken in different processes can
    // be compared.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void UseTestPlatform() {
    // Static, so the folder and its screens file outlive main's application; the folder is removed
    // when the process ends.
    static const QTemporaryDir dir;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // Offscreen is chosen when neither QT_QPA_PLATFORM nor DISPLAY is set, or when the platform is
    // exactly "offscreen". A value such as "xcb" or "offscreen:configfile=..." is left as it is.
    if ((platform.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY")) || platform == "offscreen") {
        const QString screens = dir.filePath(QStringLiteral("screens.json"));
        std::ofstream(screens.toStdString())
            << "{\"screens\": [{\"name\": \"Test\", \"x\": 0, \"y\": 0, \"width\": "
            << kTestScreenWidth << ", \"height\": " << kTestScreenHeight
            << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n";
        // The configfile option points the offscreen platform at the screen description just
        // written.
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
    }
    const QString config = dir.filePath(QStringLiteral("config"));
    QDir().mkpath(config);
    // Set whatever the platform, so settings written by the app or by its child programs land in
    // the run's temporary folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
}

QProcessEnvironment DriverEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The test's own offscreen screen where it has one.
    const QString platform = env.value("QT_QPA_PLATFORM");
    // Keeps a value that already starts with offscreen, such as the configfile form that
    // UseTestPlatform set, and otherwise forces plain offscreen.
    env.insert("QT_QPA_PLATFORM", platform.startsWith(QStringLiteral("offscreen"))
                                      ? platform
                                      : QStringLiteral("offscreen"));
    env.insert("LD_PRELOAD", QString::fromUtf8(WindowDriverPath()));
    // The driver comes before a sanitizer's runtime in the library order.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    return env;
}

ProgramRun RunProgram(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& env, int limitMs) {
    ProgramRun run;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(env);
    run.startedAt = WallClockMs();
    process.start();
    // A program that does not start within 5 s is not waited on. finished is true only if it both
    // started and ended within limitMs.
    run.finished = process.waitForStarted(5000) && process.waitForFinished(limitMs);
    // endedAt is set only for a run that ended by itself.
    if (run.finished) run.endedAt = WallClockMs();
    if (!run.finished) {
        process.kill();
        process.waitForFinished(3000);
    }
    run.status = process.exitStatus();
    run.code = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    // Only the first match counts: "shown 1700 picture=1 x=-5 y=20" sets shownAt to 1700, picture
    // to true and place to (-5, 20).
    const QRegularExpression report(
        QStringLiteral(R"(shown (\d+) picture=([01]) x=(-?\d+) y=(-?\d+))"));
    const QRegularExpressionMatch match = report.match(run.out);
    if (match.hasMatch()) {
        run.shown = true;
        run.shownAt = match.captured(1).toLongLong();
        run.picture = match.captured(2) == QStringLiteral("1");
        run.place = QPoint(match.captured(3).toInt(), match.captured(4).toInt());
    }
    const QRegularExpressionMatch closing =
        QRegularExpression(QStringLiteral(R"(closing (\d+))")).match(run.out);
    if (closing.hasMatch()) {
        run.closing = true;
        run.closingAt = closing.captured(1).toLongLong();
    }
    return run;
}

}  // namespace quorlith::apptest

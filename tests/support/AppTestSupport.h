// What the window and handler tests share: local servers (support/HttpServer.h), the demo site
// as a child process, code page 936 test texts and a catcher for modal message boxes.
#pragma once

#include <QMessageBox>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "query/SiteUrls.h"
#include "support/HttpServer.h"
#include "text/Bytes.h"
#include "text/Text.h"

namespace quorlith::apptest {

// The UTF-8 text converted to code page 936 (test texts are easier to read as UTF-8).
std::string Gbk(const std::string& utf8);
inline Text GbkText(const std::string& utf8) {
    return Text(Gbk(utf8));
}
inline Bytes GbkBytes(const std::string& utf8) {
    return Bytes(Gbk(utf8));
}

// The bytes written out as two hex digits each.
Bytes FromHex(const std::string& hex);

using support::HttpServer;

// The site's pages on the server's address.
inline SiteUrls SiteOf(const HttpServer& server) {
    return SiteUrlsForHost(server.host());
}

// A socket listening on 127.0.0.1 that never accepts: connections complete in the kernel and
// the requests sent on them are never answered.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    int port() const { return port_; }
    Text host() const;

private:
    int fd_ = -1;
    int port_ = -1;
};

// A port on 127.0.0.1 that this process holds bound for the whole run and never listens on:
// a connection to it is refused at once, and no other program can take the port meanwhile.
// The host names it, "127.0.0.1:PORT".
Text RefusingHost();

// The demo results site started as a child process on a free port; stopped when destroyed.
class DemoSiteProcess {
public:
    explicit DemoSiteProcess(const QStringList& arguments);
    ~DemoSiteProcess();
    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    SiteUrls site() const;
    // The bodies of the queries the site has received so far, in order. The site reports each
    // before it answers it, so a query whose answer has arrived is always among them.
    QStringList queries();
    // Lets the next held answer go, for a site started with --query-held.
    void releaseAnswer();

private:
    QProcess process_;
    int port_ = -1;
    QStringList queries_;
};

// What a modal message box showed before the catcher dismissed it.
struct CaughtMessageBox {
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QString okText;  // the OK button's caption
    Qt::WindowModality modality = Qt::NonModal;
    bool hasOwner = false;
};

// Runs action; when a message box becomes the active modal widget meanwhile, records it and
// presses its OK button.
CaughtMessageBox CatchMessageBox(const std::function<void()>& action);

// Runs action once from the event loop, as soon as condition holds (looked at every 5 ms while
// events are dispatched, in nested loops too); a test acts on what it waits for, not on a timer
// racing it.
class WhenTrue {
public:
    WhenTrue(std::function<bool()> condition, std::function<void()> action);
    bool ran() const { return ran_; }

private:
    QTimer poll_;
    bool ran_ = false;
};

// A file that a server's handler makes once a request has reached it, for a program under test
// to wait for across the process boundary: the window driver's QUORLITH_DRIVER_..._WHEN
// variables name it, and the driver acts once it exists (WindowDriver.cpp).
class ArrivalFile {
public:
    ArrivalFile();
    // The file's path, for the driver's environment.
    QString path() const { return QString::fromStdString(path_); }
    // Makes the file; safe on a server's thread.
    void make() const;

private:
    QTemporaryDir dir_;
    std::string path_;
};

// Milliseconds of the wall clock, comparable between processes.
int64_t WallClockMs();

// A run of a program as a child process, and what the test driver loaded into it reported.
struct ProgramRun {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString out, err;
    int64_t startedAt = 0;
    // From the driver's report.
    bool shown = false;
    int64_t shownAt = 0;
    bool picture = false;
    QPoint place;
    // When the driver pressed Esc or asked for the window to close, and when this side saw the
    // program end; all three on the wall clock.
    bool closing = false;
    int64_t closingAt = 0;
    int64_t endedAt = 0;
};

// The size of the one screen the offscreen platform gives the tests (UseTestPlatform).
inline constexpr int kTestScreenWidth = 1920;
inline constexpr int kTestScreenHeight = 1200;

// Called in a test's main before the application object is made. Where no display is named, or
// Qt's offscreen platform is, the offscreen platform with one screen of the size above, so that a
// window grown with a large desktop font still fits it; and, whatever the platform, a settings
// folder of the run's own (XDG_CONFIG_HOME), which the programs started by the test inherit, so
// that nothing a window keeps between runs reaches the user's.
void UseTestPlatform();

// The environment of the test, with Qt's offscreen platform (the test's own screen) and the
// window driver (WindowDriver.cpp) loaded into the child.
QProcessEnvironment DriverEnvironment();

// Runs program with the arguments and waits up to limitMs for it to end (killing it then).
ProgramRun RunProgram(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& env, int limitMs = 30000);

}  // namespace quorlith::apptest

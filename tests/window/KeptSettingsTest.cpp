// What the window keeps from one run to the next: the zoom and the folder last saved into, in a
// settings file of the test's own; and nothing of the numbers typed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>

#include "query/SubmitQuery.h"
#include "support/AppTestSupport.h"
#include "tools/demo-site/ResultPages.h"
#include "window/KeptSettings.h"
#include "window/MainWindow.h"
#include "window/WindowFixtures.h"

namespace quorlith::apptest {
namespace {

const SiteUrls kNowhere = SiteUrlsForHost(RefusingHost());

// One run of the program: a window keeping its settings in the file, as start-up has it.
class WindowRun {
public:
    explicit WindowRun(const QString& file) : store_(file, QSettings::IniFormat) {
        window_.keepSettingsIn(&store_);
        window_.scoreSheet()->setDialogs(
            ScoreSheetDialogs{[this](QWidget*, const QString& proposed) {
                                  offered_ = proposed;
                                  return answer_;
                              },
                              [](QWidget*, QPrinter&, const std::function<void(QPrinter*)>&) {}});
        window_.show();
        QApplication::setActiveWindow(&window_);
        window_.SetHypertextBytes(Control::kResultBox, DemoPage());
    }
    ~WindowRun() { store_.sync(); }
    WindowRun(const WindowRun&) = delete;
    WindowRun& operator=(const WindowRun&) = delete;

    MainWindow& window() { return window_; }
    // Ctrl++ in the result box.
    void zoomIn() {
        window_.hypertextBox()->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(window_.hypertextBox(), Qt::Key_Plus,
                        Qt::ControlModifier | Qt::ShiftModifier);
    }
    // Ctrl+S, the dialog answering with the file; the folder the dialog was offered.
    QString saveAs(const QString& path) {
        answer_ = SaveChoice{path, ScoreSheetFormat::kHtml};
        window_.hypertextBox()->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(window_.hypertextBox(), Qt::Key_S, Qt::ControlModifier);
        return QFileInfo(offered_).absolutePath();
    }
    QString proposedFolder() {
        return QFileInfo(window_.scoreSheet()->proposedPath(QDate(2024, 3, 5))).absolutePath();
    }

private:
    QSettings store_;
    MainWindow window_{kNowhere};
    std::optional<SaveChoice> answer_;
    QString offered_;
};

class KeptSettings : public testing::Test {
protected:
    QString file() const { return dir_.filePath(QStringLiteral("quorlith.conf")); }
    QTemporaryDir dir_;
};

// The zoom chosen in one run is the zoom of the next, and a page shown there is shown at it.
TEST_F(KeptSettings, TheZoomOutlivesTheWindow) {
    {
        WindowRun first(file());
        EXPECT_EQ(first.window().hypertextBox()->zoomPercent(), 100);
        first.zoomIn();
        first.zoomIn();
        ASSERT_EQ(first.window().hypertextBox()->shownZoomPercent(), 125);
    }
    WindowRun second(file());
    EXPECT_EQ(second.window().hypertextBox()->zoomPercent(), 125);
    EXPECT_EQ(second.window().hypertextBox()->shownZoomPercent(), 125);
    // A window keeping nothing starts at 100 % as always.
    MainWindow plain(kNowhere);
    EXPECT_EQ(plain.hypertextBox()->zoomPercent(), 100);
}

// The folder saved into is the one offered next time, also in the next run; once it is gone, the
// folder offered without one is.
TEST_F(KeptSettings, TheFolderSavedIntoWhileItLasts) {
    const QString fallback =
        WindowRun(dir_.filePath(QStringLiteral("other.conf"))).proposedFolder();
    QTemporaryDir saved;
    const QString folder = QFileInfo(saved.path()).canonicalFilePath();
    ASSERT_NE(folder, fallback);
    {
        WindowRun first(file());
        EXPECT_EQ(first.saveAs(QDir(folder).filePath(QStringLiteral("sheet.html"))), fallback);
        ASSERT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("sheet.html"))));
        EXPECT_EQ(first.proposedFolder(), folder);
    }
    {
        WindowRun second(file());
        EXPECT_EQ(second.proposedFolder(), folder);
    }
    ASSERT_TRUE(saved.remove());
    WindowRun third(file());
    EXPECT_EQ(third.proposedFolder(), fallback);
}

// A save that failed keeps nothing.
TEST_F(KeptSettings, AFailedSaveKeepsNoFolder) {
    WindowRun run(file());
    const QString fallback = run.proposedFolder();
    // A folder where the file should be: the write fails in a folder that exists.
    const QString taken = dir_.filePath(QStringLiteral("sheet.html"));
    ASSERT_TRUE(QDir().mkpath(taken));
    const CaughtMessageBox caught = CatchMessageBox([&] { run.saveAs(taken); });
    EXPECT_TRUE(caught.seen);
    EXPECT_EQ(run.proposedFolder(), fallback);
}

// After numbers were typed, a query sent, the zoom changed and a sheet saved, the settings file
// holds the zoom and the folder, and none of the numbers.
TEST_F(KeptSettings, NothingOfTheNumbersTyped) {
    const QByteArray ticket = "16010100001";
    const QByteArray identity = "110101200001010010";
    const QByteArray captcha = "4711";
    QTemporaryDir saved;
    {
        WindowRun run(file());
        MainWindow& window = run.window();
        QTest::keyClicks(window.findChild<QLineEdit*>(u"编辑框1"_qs), QString::fromLatin1(ticket));
        QTest::keyClicks(window.findChild<QLineEdit*>(u"编辑框2"_qs),
                         QString::fromLatin1(identity));
        QTest::keyClicks(window.findChild<QLineEdit*>(u"编辑框3"_qs), QString::fromLatin1(captcha));
        CatchMessageBox([&] { SubmitQuery(window, kNowhere); });
        run.zoomIn();
        run.saveAs(QDir(saved.path()).filePath(QString::fromLatin1(ticket + ".html")));
    }
    const QSettings store(file(), QSettings::IniFormat);
    EXPECT_EQ(KeptZoomPercent(store), 110);
    EXPECT_EQ(KeptSaveFolder(store), QFileInfo(saved.path()).absoluteFilePath());
    QFile kept(file());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray text = kept.readAll();
    for (const QByteArray& number : {ticket, identity, captcha}) {
        EXPECT_FALSE(text.contains(number)) << number.toStdString() << " in " << text.toStdString();
    }
}

// The program's own store lies in the desktop's configuration folder, here the test's own.
TEST(UserSettings, InTheConfigurationFolder) {
    const std::unique_ptr<QSettings> store = OpenUserSettings();
    const QString config = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).canonicalPath();
    ASSERT_FALSE(config.isEmpty());
    EXPECT_EQ(store->fileName().toStdString(),
              (config + QStringLiteral("/quorlith/quorlith.ini")).toStdString());
}

}  // namespace
}  // namespace quorlith::apptest

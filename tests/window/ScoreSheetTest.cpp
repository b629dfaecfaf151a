// The score sheet kept: saved as PDF, PNG or HTML (read back with poppler's pdftotext and pdfinfo,
// Qt's PNG reader and a strict UTF-8 decoder), printed through a QPrinter to a PDF file, failed
// writes that say why and leave nothing behind, and the window's Ctrl+S, Ctrl+P and context-menu
// entries with the dialogs replaced by scripted answers.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "query/SiteUrls.h"
#include "query/SubmitQuery.h"
#include "sheet/QtText.h"
#include "sheet/ScoreSheetFile.h"
#include "support/AppTestSupport.h"
#include "support/HeldAnswer.h"
#include "support/ImageFixtures.h"
#include "tools/demo-site/ResultPages.h"
#include "window/HypertextBox.h"
#include "window/MainWindow.h"
#include "window/ScoreSheetActions.h"

namespace quorlith {

namespace {

// The format's name in test names, and the suffix of its files.
struct FormatWords {
    const char* name;
    const char* suffix;
};

FormatWords Words(ScoreSheetFormat format) {
    switch (format) {
        case ScoreSheetFormat::kPdf:
            return {"Pdf", ".pdf"};
        case ScoreSheetFormat::kPng:
            return {"Png", ".png"};
        case ScoreSheetFormat::kHtml:
            return {"Html", ".html"};
    }
    return {"?", ""};
}

const char* FormatName(ScoreSheetFormat format) {
    return Words(format).name;
}

const char* Suffix(ScoreSheetFormat format) {
    return Words(format).suffix;
}

}  // namespace

// Rows name their format in a failure's message.
void PrintTo(ScoreSheetFormat format, std::ostream* os) {
    *os << FormatName(format);
}

}  // namespace quorlith

namespace quorlith::apptest {
namespace {

const SiteUrls kNowhere = SiteUrlsForHost(RefusingHost());

const demosite::Candidate& FirstCandidate() {
    return demosite::DemoCandidates().front();
}

// The demo site's result page for its first candidate, as a query leaves it for the box.
Bytes DemoPage() {
    return ResultPage(Bytes(demosite::ResultPage(FirstCandidate())));
}

// A page of the site's with what the box never lets through: a script, an event handler, a
// picture from the network.
Bytes PageWithDroppedParts() {
    return Bytes(DemoPage().str() +
                 "<script>document.title='scripted'</script>"
                 "<p onclick=\"alert(1)\">footer<img src=\"http://127.0.0.1:1/tracker.png\"></p>");
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// What a poppler tool prints about the file (UTF-8), or "" when it fails.
QString Poppler(const char* program, const QStringList& arguments) {
    QProcess process;
    process.start(QString::fromLatin1(program), arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString PdfText(const QString& path) {
    return Poppler(QUORLITH_PDFTOTEXT, {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

QString PdfInfo(const QString& path) {
    return Poppler(QUORLITH_PDFINFO, {path});
}

// The PDF's text holds the candidate and the score table, each subject on one line with its
// grade, in the page's order.
void ExpectScoreTableInPdf(const QString& path) {
    const QString text = PdfText(path);
    ASSERT_FALSE(text.isEmpty()) << "pdftotext read nothing from " << path.toStdString();
    const demosite::Candidate& candidate = FirstCandidate();
    EXPECT_TRUE(text.contains(QString::fromStdString(candidate.name))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(candidate.school)));
    EXPECT_TRUE(text.contains(QRegularExpression(u"科目\\s+成绩等级"_qs))) << text.toStdString();
    // Laid out as the box lays it out: the heading's rows, then the candidate, then the table,
    // none drawn over another.
    qsizetype previous = -1;
    for (const QString& line :
         {u"示范省教育考试院"_qs, u"普通高中学业水平考试"_qs, u"考生："_qs, u"科目"_qs}) {
        const qsizetype found = text.indexOf(line);
        EXPECT_GT(found, previous) << line.toStdString() << " out of order in\n"
                                   << text.toStdString();
        previous = found;
    }
    qsizetype at = 0;
    for (const demosite::Score& score : candidate.scores) {
        const QRegularExpression row(u"^"_qs + QString::fromStdString(score.subject) +
                                         u"[ \\t]+"_qs + QString::fromStdString(score.grade) +
                                         u"[ \\t]*$"_qs,
                                     QRegularExpression::MultilineOption);
        const QRegularExpressionMatch found = row.match(text, at);
        ASSERT_TRUE(found.hasMatch())
            << score.subject << " " << score.grade << " after " << at << " in\n"
            << text.toStdString();
        at = found.capturedEnd();
    }
    EXPECT_TRUE(PdfInfo(path).contains(QRegularExpression(u"Page size:.*\\(A4\\)"_qs)))
        << PdfInfo(path).toStdString();
}

void ExpectPngOfDocument(const QString& path, const QTextDocument& document) {
    QImage image;
    ASSERT_TRUE(image.load(path, "PNG")) << path.toStdString();
    EXPECT_EQ(image.size(), QSize(static_cast<int>(std::ceil(document.size().width())),
                                  static_cast<int>(std::ceil(document.size().height()))));
    // Drawn: the page's dark text is there, not only the background.
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 64 ? 1 : 0;
    }
    EXPECT_GT(dark, 1000);
}

void ExpectHtmlOfPage(const QString& path) {
    const QByteArray bytes = FileBytes(path);
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = strict(bytes);
    EXPECT_FALSE(strict.hasError()) << "not UTF-8";
    EXPECT_TRUE(text.contains(QRegularExpression(u"<meta charset=\"utf-8\""_qs,
                                                 QRegularExpression::CaseInsensitiveOption)))
        << text.left(400).toStdString();
    const demosite::Candidate& candidate = FirstCandidate();
    EXPECT_TRUE(text.contains(QString::fromStdString(candidate.name)));
    for (const demosite::Score& score : candidate.scores) {
        EXPECT_TRUE(text.contains(QString::fromStdString(score.subject))) << score.subject;
    }
    // What the box shows, never what the site sent.
    EXPECT_FALSE(text.contains(u"script"_qs, Qt::CaseInsensitive));
    EXPECT_FALSE(text.contains(u"onclick"_qs, Qt::CaseInsensitive));
    EXPECT_FALSE(text.contains(u"127.0.0.1"_qs));
    EXPECT_FALSE(text.contains(u"gb2312"_qs, Qt::CaseInsensitive));
}

void ExpectSaved(ScoreSheetFormat format, const QString& path, const QTextDocument& document) {
    switch (format) {
        case ScoreSheetFormat::kPdf:
            ExpectScoreTableInPdf(path);
            break;
        case ScoreSheetFormat::kPng:
            ExpectPngOfDocument(path, document);
            break;
        case ScoreSheetFormat::kHtml:
            ExpectHtmlOfPage(path);
            break;
    }
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The page as the result box holds it, laid out at the box's width.
class BoxPage {
public:
    explicit BoxPage(const Bytes& page) {
        box_.resize(605, 512);
        box_.show();  // laid out at its width from now on
        box_.setHypertextBytes(page);
    }
    const QTextDocument& document() const { return *box_.document(); }

private:
    HypertextBox box_;
};

// --- the files ---------------------------------------------------------------------------------

class WrittenFile : public testing::TestWithParam<ScoreSheetFormat> {};

TEST_P(WrittenFile, HoldsTheWholePage) {
    const ScoreSheetFormat format = GetParam();
    BoxPage page(PageWithDroppedParts());
    QTemporaryDir dir;
    const QString path = dir.filePath(u"成绩单"_qs + QString::fromLatin1(Suffix(format)));
    EXPECT_EQ(WriteScoreSheet(page.document(), format, path).str(), "");
    ExpectSaved(format, path, page.document());
    EXPECT_EQ(Entries(dir.path()), QStringList{QFileInfo(path).fileName()});
}

// A file that was there is replaced (the dialog has asked the student first).
TEST_P(WrittenFile, ReplacesAnExistingFile) {
    const ScoreSheetFormat format = GetParam();
    BoxPage page(DemoPage());
    QTemporaryDir dir;
    const QString path = dir.filePath(u"old"_qs + QString::fromLatin1(Suffix(format)));
    WriteFile(path, "an older file");
    EXPECT_EQ(WriteScoreSheet(page.document(), format, path).str(), "");
    ExpectSaved(format, path, page.document());
    EXPECT_EQ(Entries(dir.path()).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, WrittenFile,
                         testing::Values(ScoreSheetFormat::kPdf, ScoreSheetFormat::kPng,
                                         ScoreSheetFormat::kHtml),
                         [](const auto& test) { return std::string(FormatName(test.param)); });

TEST(WrittenPng, RefusesAPageTallerThanItsBound) {
    QTextDocument document;
    document.setTextWidth(600);
    document.setHtml(u"<table height=\"100000\"><tr><td>x</td></tr></table>"_qs);
    ASSERT_GT(document.size().width() * document.size().height(), double(kPngPixelLimit));
    QTemporaryDir dir;
    EXPECT_EQ(WriteScoreSheet(document, ScoreSheetFormat::kPng, dir.filePath(u"tall.png"_qs)).str(),
              kPageTooTallReason.str());
    EXPECT_TRUE(Entries(dir.path()).isEmpty());
}

TEST(Printed, ThroughAPrinterToAPdfFile) {
    BoxPage page(DemoPage());
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setOutputFileName(dir.filePath(u"printed.pdf"_qs));
    PrintScoreSheet(page.document(), printer);
    ExpectScoreTableInPdf(dir.filePath(u"printed.pdf"_qs));
}

// --- failed writes -------------------------------------------------------------------------------

// A size-limited tmpfs mounted on a folder, unmounted when destroyed. Mounting needs root (as
// the tests run in CI); elsewhere mounted() is false.
class Tmpfs {
public:
    explicit Tmpfs(const QString& at) : at_(QFile::encodeName(at)) {
        mounted_ = ::mount("tmpfs", at_.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                           "size=64k,mode=0755") == 0;
    }
    ~Tmpfs() {
        if (mounted_) ::umount2(at_.constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    bool makeReadOnly() {
        return ::mount(nullptr, at_.constData(), nullptr,
                       MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, "size=64k") == 0;
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

private:
    QByteArray at_;
    bool mounted_ = false;
};

// A save file whose write stops halfway, as on a disk that fills up meanwhile.
class HalfWriteSaveFile : public QSaveFile {
public:
    using QSaveFile::QSaveFile;

protected:
    qint64 writeData(const char* data, qint64 length) override {
        QSaveFile::writeData(data, length / 2);
        setErrorString(u"No space left on device"_qs);
        return -1;
    }
};

// Where a failing write goes.
struct Place {
    QString path;           // the file to write
    QString folder;         // the folder whose entries must stay as they were
    QByteArray existing;    // what a file already at path holds, or null for none
    SaveFileOpener open;    // empty: the ordinary save file
    bool available = true;  // false: this machine cannot make the place (no mount)
};

Place Unavailable() {
    Place place;
    place.available = false;
    return place;
}

struct FailureRow {
    const char* name;
    std::function<Place(const QString& root, std::vector<std::unique_ptr<Tmpfs>>& mounts)> make;
    const Text* reason;  // the reason given; for kWriteFailedReason, followed by the system's

    friend void PrintTo(const FailureRow& row, std::ostream* os) { *os << row.name; }
};

const QByteArray kOldFile = "the sheet saved last week";

const FailureRow kFailureRows[] = {
    {"VanishedFolder",
     [](const QString& root, auto&) {
         QDir(root).mkdir(u"gone"_qs);
         QDir(root + u"/gone"_qs).removeRecursively();
         return Place{root + u"/gone/sheet"_qs, root, {}, {}};
     },
     &kFolderMissingReason},
    {"FolderIsARegularFile",
     [](const QString& root, auto&) {
         WriteFile(root + u"/notes"_qs, kOldFile);
         return Place{root + u"/notes/sheet"_qs, root, {}, {}};
     },
     &kFolderMissingReason},
    // Permission bits do not stop root, as the tests run in CI: a user's case.
    {"FolderWithoutWritePermission",
     [](const QString& root, auto&) {
         if (::geteuid() == 0) return Unavailable();
         const QString folder = root + u"/locked"_qs;
         QDir(root).mkdir(u"locked"_qs);
         QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
         return Place{folder + u"/sheet"_qs, folder, {}, {}};
     },
     &kFolderNotWritableReason},
    {"ReadOnlyFileSystem",
     [](const QString& root, auto& mounts) {
         QDir(root).mkdir(u"ro"_qs);
         auto& fs = mounts.emplace_back(std::make_unique<Tmpfs>(root + u"/ro"_qs));
         if (!fs->mounted()) return Unavailable();
         WriteFile(root + u"/ro/sheet"_qs, kOldFile);
         if (!fs->makeReadOnly()) return Unavailable();
         return Place{root + u"/ro/sheet"_qs, root + u"/ro"_qs, kOldFile, {}};
     },
     &kFolderNotWritableReason},
    {"FullFileSystem",
     [](const QString& root, auto& mounts) {
         QDir(root).mkdir(u"full"_qs);
         const QString folder = root + u"/full"_qs;
         auto& fs = mounts.emplace_back(std::make_unique<Tmpfs>(folder));
         if (!fs->mounted()) return Unavailable();
         WriteFile(folder + u"/sheet"_qs, kOldFile);
         // Every block taken, so that not one byte of a new file fits.
         WriteFile(folder + u"/filler"_qs, QByteArray(QStorageInfo(folder).bytesAvailable(), 'f'));
         return Place{folder + u"/sheet"_qs, folder, kOldFile, {}};
     },
     &kDiskFullReason},
    {"WriteStopsHalfway",
     [](const QString& root, auto&) {
         WriteFile(root + u"/sheet"_qs, kOldFile);
         SaveFileOpener open = [](const QString& path) {
             return std::unique_ptr<QSaveFile>(std::make_unique<HalfWriteSaveFile>(path));
         };
         return Place{root + u"/sheet"_qs, root, kOldFile, open};
     },
     &kWriteFailedReason},
};

class FailedWrite : public testing::TestWithParam<std::tuple<FailureRow, ScoreSheetFormat>> {};

TEST_P(FailedWrite, SaysWhyAndLeavesNothingBehind) {
    const auto& [row, format] = GetParam();
    BoxPage page(DemoPage());
    QTemporaryDir root;
    std::vector<std::unique_ptr<Tmpfs>> mounts;
    const Place place = row.make(root.path(), mounts);
    if (!place.available)
        GTEST_SKIP()
            << "not on this machine (tmpfs mounts need root; permission bits do not stop root)";
    const QStringList before = Entries(place.folder);

    const Text reason = WriteScoreSheet(page.document(), format, place.path, SheetContext(),
                                        QPalette(Qt::black, Qt::white), place.open);

    if (row.reason == &kWriteFailedReason) {
        EXPECT_EQ(
            ToQString(reason).toStdString(),
            (ToQString(kWriteFailedReason) + u"（No space left on device）。"_qs).toStdString());
    } else {
        EXPECT_EQ(ToQString(reason).toStdString(), ToQString(*row.reason).toStdString());
    }
    EXPECT_EQ(Entries(place.folder), before);  // no temporary left behind
    if (place.existing.isNull()) {
        EXPECT_FALSE(QFileInfo::exists(place.path));
    } else {
        EXPECT_EQ(FileBytes(place.path), place.existing);
    }
}

INSTANTIATE_TEST_SUITE_P(Places, FailedWrite,
                         testing::Combine(testing::ValuesIn(kFailureRows),
                                          testing::Values(ScoreSheetFormat::kPdf,
                                                          ScoreSheetFormat::kPng,
                                                          ScoreSheetFormat::kHtml)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) +
                                    FormatName(std::get<1>(test.param));
                         });

// --- names and formats -----------------------------------------------------------------------

struct NameRow {
    const char* name;
    const char16_t* ticket;
    const char16_t* fileName;

    friend void PrintTo(const NameRow& row, std::ostream* os) { *os << row.name; }
};

class FileName : public testing::TestWithParam<NameRow> {};

TEST_P(FileName, NamedAfterTheTicketAndTheDate) {
    const NameRow& row = GetParam();
    EXPECT_EQ(ScoreSheetFileName(QString::fromUtf16(row.ticket), QDate(2024, 3, 5)),
              QString::fromUtf16(row.fileName));
}

INSTANTIATE_TEST_SUITE_P(
    Tickets, FileName,
    testing::Values(
        NameRow{"Ticket", u"16010100001", u"成绩单-16010100001-2024-03-05.pdf"},
        NameRow{"BlanksAround", u" \t16010100001　", u"成绩单-16010100001-2024-03-05.pdf"},
        NameRow{"NoTicket", u"", u"成绩单-2024-03-05.pdf"},
        NameRow{"OnlyBlanks", u"   ", u"成绩单-2024-03-05.pdf"},
        NameRow{"PathSeparators", u"../16/01\\0", u"成绩单-.._16_01_0-2024-03-05.pdf"},
        NameRow{"CharactersOtherSystemsRefuse", u"1:2*3?4\"5<6>7|8",
                u"成绩单-1_2_3_4_5_6_7_8-2024-03-05.pdf"},
        NameRow{"ControlCharacters", u"16\n01\x01", u"成绩单-16_01_-2024-03-05.pdf"},
        NameRow{"FullWidthDigitsKept", u"１６０１", u"成绩单-１６０１-2024-03-05.pdf"},
        NameRow{"LongTicketCut",
                u"12345678901234567890123456789012345678901234567890123456789012345678",
                u"成绩单-1234567890123456789012345678901234567890123456789012345678901234-2024-03-"
                u"05.pdf"}),
    [](const auto& test) { return std::string(test.param.name); });

struct FormatRow {
    const char* name;
    const char* path;
    ScoreSheetFormat chosen;
    ScoreSheetFormat format;

    friend void PrintTo(const FormatRow& row, std::ostream* os) { *os << row.name; }
};

class FileFormat : public testing::TestWithParam<FormatRow> {};

TEST_P(FileFormat, TheSuffixTypedWinsOverTheTypeChosen) {
    const FormatRow& row = GetParam();
    EXPECT_EQ(FormatForFile(QString::fromLatin1(row.path), row.chosen), row.format);
}

INSTANTIATE_TEST_SUITE_P(
    Names, FileFormat,
    testing::Values(
        FormatRow{"Pdf", "/a/s.pdf", ScoreSheetFormat::kHtml, ScoreSheetFormat::kPdf},
        FormatRow{"PngOverPdf", "/a/s.png", ScoreSheetFormat::kPdf, ScoreSheetFormat::kPng},
        FormatRow{"CapitalSuffix", "/a/s.HTML", ScoreSheetFormat::kPdf, ScoreSheetFormat::kHtml},
        FormatRow{"Htm", "/a/s.htm", ScoreSheetFormat::kPng, ScoreSheetFormat::kHtml},
        FormatRow{"NoSuffix", "/a.png/s", ScoreSheetFormat::kHtml, ScoreSheetFormat::kHtml},
        FormatRow{"OtherSuffix", "/a/s.txt", ScoreSheetFormat::kPng, ScoreSheetFormat::kPng}),
    [](const auto& test) { return std::string(test.param.name); });

// --- whose page: the foot of each page on paper
// ----------------------------------------------------

struct SiteRow {
    const char* name;
    const char* address;
    const char* site;

    friend void PrintTo(const SiteRow& row, std::ostream* os) { *os << row.name; }
};

class SiteOfTheSheet : public testing::TestWithParam<SiteRow> {};

TEST_P(SiteOfTheSheet, HostAndAPortOtherThanTheSchemesOwn) {
    EXPECT_EQ(ShortSiteName(GetParam().address).str(), GetParam().site);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, SiteOfTheSheet,
    testing::Values(
        SiteRow{"Port", "http://127.0.0.1:8936/xkcfresult.asp", "127.0.0.1:8936"},
        SiteRow{"NoPort", "http://results.example.cn/xkcfresult.asp", "results.example.cn"},
        SiteRow{"HttpsOwnPort", "https://results.example.cn:443/x", "results.example.cn"},
        SiteRow{"HttpsOnHttpsPort", "https://results.example.cn:80/x", "results.example.cn:80"},
        SiteRow{"HttpOwnPort", "http://results.example.cn:80/x", "results.example.cn"},
        SiteRow{"Ipv6", "http://[::1]:8936/xkcfresult.asp", "[::1]:8936"},
        SiteRow{"Ipv6NoPort", "https://[2001:db8::1]/x", "[2001:db8::1]"},
        SiteRow{"NoHost", "xkcfresult.asp", ""}),
    [](const auto& test) { return std::string(test.param.name); });

struct FooterRow {
    const char* name;
    SheetContext context;
    const char16_t* footer;

    friend void PrintTo(const FooterRow& row, std::ostream* os) { *os << row.name; }
};

class PageFoot : public testing::TestWithParam<FooterRow> {};

TEST_P(PageFoot, SaysWhatItKnows) {
    EXPECT_EQ(SheetFooter(GetParam().context), QString::fromUtf16(GetParam().footer));
}

const QDateTime kQueried(QDate(2024, 3, 5), QTime(14, 7, 31));

INSTANTIATE_TEST_SUITE_P(
    Contexts, PageFoot,
    testing::Values(
        FooterRow{"Everything",
                  {kQueried, u"127.0.0.1:8936"_qs, u"16010100001"_qs},
                  u"查询时间：2024-03-05 14:07　网站：127.0.0.1:8936　准考证号：16010100001"},
        FooterRow{
            "NoQuery", {QDateTime(), u"127.0.0.1:8936"_qs, QString()}, u"网站：127.0.0.1:8936"},
        FooterRow{"BlankTicket", {kQueried, QString(), u"  "_qs}, u"查询时间：2024-03-05 14:07"},
        FooterRow{"Nothing", {}, u""}),
    [](const auto& test) { return std::string(test.param.name); });

// --- the window ---------------------------------------------------------------------------------

// The folder of the desktop's settings for the whole run: Qt keeps the first one it sees and
// writes its own settings there (the file dialog's), so it outlives every test.
const QTemporaryDir& ConfigHome() {
    static const QTemporaryDir home;
    return home;
}

// The documents folder that the desktop names (XDG user directories), a temporary one for the
// test.
class DocumentsFolder {
public:
    explicit DocumentsFolder(bool exists) : folder_(parent_.filePath(u"文档"_qs)) {
        if (exists) QDir().mkpath(folder_);
        WriteFile(ConfigHome().filePath(u"user-dirs.dirs"_qs),
                  "XDG_DOCUMENTS_DIR=\"" + folder_.toUtf8() + "\"\n");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigHome().path()));
    }
    QString path() const { return folder_; }

private:
    QTemporaryDir parent_;
    QString folder_;
};

// The window with the dialogs' answers scripted: the save dialog records the path it was offered
// and answers `answer`; the print dialog prints to a PDF file when printTo is set.
class ScoreSheetWindow : public testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<MainWindow>(site());
        window_->scoreSheet()->setDialogs(
            ScoreSheetDialogs{[this](QWidget* parent, const QString& proposed) {
                                  offered_.push_back(proposed);
                                  pointer_ = PointerShape();
                                  dialogParent_ = parent;
                                  return answer_;
                              },
                              [this](QWidget* parent, QPrinter& printer,
                                     const std::function<void(QPrinter*)>& paint) {
                                  ++previews_;
                                  pointer_ = PointerShape();
                                  dialogParent_ = parent;
                                  docName_ = printer.docName();
                                  if (printTo_.isEmpty()) return;
                                  printer.setOutputFormat(QPrinter::PdfFormat);
                                  printer.setOutputFileName(printTo_);
                                  paint(&printer);
                              }});
        window_->show();
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }
    virtual SiteUrls site() { return kNowhere; }

    void showPage() { window_->SetHypertextBytes(Control::kResultBox, DemoPage()); }
    QWidget* control(const QString& name) { return window_->findChild<QWidget*>(name); }
    void press(QWidget* in, Qt::Key key) {
        in->setFocus();
        QTest::keyClick(in, key, Qt::ControlModifier);
    }
    // Opens the result box's context menu with a right click in the page, as the platform
    // reports it.
    QMenu* openContextMenu() {
        QWidget* viewport = window_->hypertextBox()->viewport();
        const QPoint at(100, 200);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    static QAction* Entry(QMenu* menu, const Text& text) {
        for (QAction* action : menu->actions()) {
            if (action->text() == ToQString(text)) return action;
        }
        return nullptr;
    }

    // The program's pointer: the override cursor's shape, or none.
    static std::optional<Qt::CursorShape> PointerShape() {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        if (cursor == nullptr) return std::nullopt;
        return cursor->shape();
    }

    DocumentsFolder documents_{/*exists=*/true};
    std::unique_ptr<MainWindow> window_;
    std::optional<Qt::CursorShape> pointer_ = Qt::BlankCursor;  // what a dialog came up with
    std::optional<SaveChoice> answer_;
    std::vector<QString> offered_;
    QWidget* dialogParent_ = nullptr;
    int previews_ = 0;
    QString printTo_;
    QString docName_;
};

struct KeyRow {
    const char* name;
    Qt::Key key;
    bool save;  // Ctrl+S; otherwise Ctrl+P

    friend void PrintTo(const KeyRow& row, std::ostream* os) { *os << row.name; }
};

const KeyRow kKeys[] = {{"CtrlS", Qt::Key_S, true}, {"CtrlP", Qt::Key_P, false}};

class ScoreSheetKeys : public ScoreSheetWindow,
                       public testing::WithParamInterface<std::tuple<KeyRow, const char16_t*>> {};

TEST_P(ScoreSheetKeys, OpenTheirDialogWhereverTheFocusIs) {
    const auto& [key, name] = GetParam();
    showPage();
    QWidget* focused = control(QString::fromUtf16(name));
    press(focused, key.key);
    EXPECT_EQ(offered_.size(), key.save ? 1u : 0u);
    EXPECT_EQ(previews_, key.save ? 0 : 1);
    EXPECT_EQ(dialogParent_, window_.get());
    // Taken by the window: nothing typed, the focus where it was.
    EXPECT_TRUE(focused->hasFocus());
    if (auto* edit = qobject_cast<QLineEdit*>(focused)) {
        EXPECT_EQ(edit->text(), QString());
    }
}

TEST_P(ScoreSheetKeys, DoNothingWithoutAPage) {
    const auto& [key, name] = GetParam();
    press(control(QString::fromUtf16(name)), key.key);
    // A page shown and then taken away again.
    showPage();
    window_->SetHypertextBytes(Control::kResultBox, Bytes());
    press(control(QString::fromUtf16(name)), key.key);
    EXPECT_TRUE(offered_.empty());
    EXPECT_EQ(previews_, 0);
    EXPECT_FALSE(window_->scoreSheet()->saveAction()->isEnabled());
    EXPECT_FALSE(window_->scoreSheet()->printAction()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Keys, ScoreSheetKeys,
                         testing::Combine(testing::ValuesIn(kKeys),
                                          testing::Values(u"编辑框1", u"编辑框2", u"按钮1",
                                                          u"编辑框3", u"简单超文本框1")),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) + "InControl" +
                                    std::to_string(test.index % 5);
                         });

TEST_F(ScoreSheetWindow, AKeyHeldDownOpensOneDialog) {
    showPage();
    QWidget* focused = control(u"编辑框1"_qs);
    focused->setFocus();
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, u"\x13"_qs,
                     /*autorep=*/true);
    QApplication::sendEvent(focused, &repeat);
    EXPECT_TRUE(offered_.empty());
}

struct MenuRow {
    const char* name;
    bool page;
    bool save;  // the entry clicked: 保存成绩单…, otherwise 打印…

    friend void PrintTo(const MenuRow& row, std::ostream* os) { *os << row.name; }
};

class ScoreSheetMenu : public ScoreSheetWindow, public testing::WithParamInterface<MenuRow> {};

TEST_P(ScoreSheetMenu, EntriesBelowTheStandardOnes) {
    const MenuRow& row = GetParam();
    if (row.page) showPage();
    QMenu* menu = openContextMenu();
    ASSERT_NE(menu, nullptr);
    QAction* save = Entry(menu, kSaveEntryText);
    QAction* print = Entry(menu, kPrintEntryText);
    ASSERT_NE(save, nullptr);
    ASSERT_NE(print, nullptr);
    QAction* about = Entry(menu, kAboutEntryText);
    ASSERT_NE(about, nullptr);
    // The standard entries (copy, select all) first; then, each below a separator, the sheet's
    // two and the about entry, last.
    const QList<QAction*> actions = menu->actions();
    const qsizetype at = actions.indexOf(save);
    ASSERT_GT(at, 1);
    EXPECT_TRUE(actions.at(at - 1)->isSeparator());
    EXPECT_EQ(actions.indexOf(print), at + 1);
    EXPECT_TRUE(actions.at(at + 2)->isSeparator());
    EXPECT_EQ(actions.indexOf(about), actions.size() - 1);
    EXPECT_EQ(actions.indexOf(about), at + 3);
    EXPECT_TRUE(about->isEnabled());
    EXPECT_EQ(save->shortcut(), QKeySequence(QKeySequence::Save));
    EXPECT_EQ(print->shortcut(), QKeySequence(QKeySequence::Print));
    EXPECT_EQ(save->isEnabled(), row.page);
    EXPECT_EQ(print->isEnabled(), row.page);

    QAction* clicked = row.save ? save : print;
    const QPointer<QMenu> open(menu);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(clicked).center());
    // A disabled entry leaves the menu open.
    EXPECT_EQ(open && open->isVisible(), !row.page);
    if (open) open->close();
    EXPECT_EQ(offered_.size(), row.page && row.save ? 1u : 0u);
    EXPECT_EQ(previews_, row.page && !row.save ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Entries, ScoreSheetMenu,
                         testing::Values(MenuRow{"SaveWithAPage", true, true},
                                         MenuRow{"PrintWithAPage", true, false},
                                         MenuRow{"SaveWithoutAPage", false, true},
                                         MenuRow{"PrintWithoutAPage", false, false}),
                         [](const auto& test) { return std::string(test.param.name); });

// The about entry says the version start-up set and the licence, in an information box over the
// window, with or without a page shown.
TEST_F(ScoreSheetWindow, AboutEntrySaysTheVersionAndTheLicence) {
    QCoreApplication::setApplicationVersion(u"9.8.7"_qs);
    QMenu* menu = openContextMenu();
    ASSERT_NE(menu, nullptr);
    QAction* about = Entry(menu, kAboutEntryText);
    ASSERT_NE(about, nullptr);
    const QPointer<QMenu> open(menu);
    const CaughtMessageBox caught = CatchMessageBox(
        [&] { QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(about).center()); });
    if (open) open->close();
    QCoreApplication::setApplicationVersion(QString());
    ASSERT_TRUE(caught.seen);
    EXPECT_EQ(caught.title, ToQString(kAboutTitle));
    EXPECT_EQ(caught.icon, QMessageBox::Information);
    EXPECT_TRUE(caught.text.startsWith(u"Quorlith 9.8.7\n"_qs)) << caught.text.toStdString();
    EXPECT_TRUE(caught.text.contains(u"MIT"_qs));
    EXPECT_EQ(caught.text, ToQString(AboutMessage("9.8.7")).replace(u"\r\n"_qs, u"\n"_qs));
}

class SavedFromTheWindow : public ScoreSheetWindow,
                           public testing::WithParamInterface<ScoreSheetFormat> {};

TEST_P(SavedFromTheWindow, WritesTheFileTheDialogNamed) {
    const ScoreSheetFormat format = GetParam();
    showPage();
    QTemporaryDir dir;
    const QString path = dir.filePath(u"sheet"_qs);  // no suffix: the type chosen decides
    answer_ = SaveChoice{path, format};
    const CaughtMessageBox caught =
        CatchMessageBox([&] { press(control(u"编辑框2"_qs), Qt::Key_S); });
    EXPECT_FALSE(caught.seen) << caught.text.toStdString();
    ASSERT_EQ(offered_.size(), 1u);
    ExpectSaved(format, path, *window_->hypertextBox()->document());
}

INSTANTIATE_TEST_SUITE_P(Formats, SavedFromTheWindow,
                         testing::Values(ScoreSheetFormat::kPdf, ScoreSheetFormat::kPng,
                                         ScoreSheetFormat::kHtml),
                         [](const auto& test) { return std::string(FormatName(test.param)); });

TEST_F(ScoreSheetWindow, AFailedSaveIsSaidInAWarning) {
    showPage();
    QTemporaryDir dir;
    WriteFile(dir.filePath(u"notes"_qs), kOldFile);
    const QString path = dir.filePath(u"notes/成绩单.pdf"_qs);
    answer_ = SaveChoice{path, ScoreSheetFormat::kPdf};
    const CaughtMessageBox caught =
        CatchMessageBox([&] { press(window_->hypertextBox(), Qt::Key_S); });
    ASSERT_TRUE(caught.seen);
    EXPECT_EQ(caught.title, u"保存成绩单"_qs);
    EXPECT_EQ(caught.icon, QMessageBox::Warning);
    EXPECT_EQ(caught.text, u"成绩单没有保存。\n文件："_qs + path + u"\n原因："_qs +
                               ToQString(kFolderMissingReason));
    EXPECT_EQ(Entries(dir.path()), QStringList{u"notes"_qs});
    EXPECT_EQ(FileBytes(dir.filePath(u"notes"_qs)), kOldFile);
}

TEST_F(ScoreSheetWindow, CancelledSaveWritesNothing) {
    showPage();
    answer_ = std::nullopt;
    const CaughtMessageBox caught =
        CatchMessageBox([&] { press(control(u"编辑框1"_qs), Qt::Key_S); });
    EXPECT_FALSE(caught.seen);
    ASSERT_EQ(offered_.size(), 1u);
    EXPECT_TRUE(Entries(documents_.path()).isEmpty());
}

TEST_F(ScoreSheetWindow, PrintsThroughThePrinterTheDialogGives) {
    showPage();
    QTemporaryDir dir;
    printTo_ = dir.filePath(u"printed.pdf"_qs);
    press(control(u"按钮1"_qs), Qt::Key_P);
    EXPECT_EQ(previews_, 1);
    EXPECT_EQ(docName_, u"成绩单-"_qs + QDate::currentDate().toString(u"yyyy-MM-dd"_qs));
    ExpectScoreTableInPdf(printTo_);
}

TEST_F(ScoreSheetWindow, OffersTheDocumentsFolder) {
    showPage();
    press(control(u"编辑框1"_qs), Qt::Key_S);
    ASSERT_EQ(offered_.size(), 1u);
    // A page shown without a query has no ticket number.
    EXPECT_EQ(offered_[0], documents_.path() + u"/成绩单-"_qs +
                               QDate::currentDate().toString(u"yyyy-MM-dd"_qs) + u".pdf"_qs);
}

TEST(ScoreSheetWindowHome, OffersTheHomeFolderWithoutADocumentsFolder) {
    DocumentsFolder documents(/*exists=*/false);
    MainWindow window(kNowhere);
    window.SetHypertextBytes(Control::kResultBox, DemoPage());
    EXPECT_EQ(QFileInfo(window.scoreSheet()->proposedPath(QDate(2024, 3, 5))).absolutePath(),
              QDir::homePath());
}

// The desktop's own dialogs, as the student meets them.
class DesktopDialogs : public testing::Test {
protected:
    void SetUp() override {
        window_.show();
        QApplication::setActiveWindow(&window_);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
        window_.SetHypertextBytes(Control::kResultBox, DemoPage());
    }
    // Presses Ctrl with the key in the ticket box; once a dialog of type D comes up, checks it
    // and closes it unanswered if the check left it open. False when none came.
    template <class D>
    bool pressAndClose(Qt::Key key, const std::function<void(D*)>& check) {
        bool seen = false;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
            if (!dialog) return;
            watcher.stop();
            seen = true;
            check(dialog);
            if (dialog->isVisible()) dialog->reject();
        });
        watcher.start(20);
        QWidget* box = window_.findChild<QWidget*>(u"编辑框1"_qs);
        box->setFocus();
        QTest::keyClick(box, key, Qt::ControlModifier);
        return seen;
    }

    DocumentsFolder documents_{/*exists=*/true};
    MainWindow window_{kNowhere};
};

TEST_F(DesktopDialogs, SaveAsksForAFileWithTheProposedName) {
    EXPECT_TRUE(pressAndClose<QFileDialog>(Qt::Key_S, [&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dialog->windowTitle(), u"保存成绩单"_qs);
        EXPECT_EQ(dialog->selectedFiles(),
                  QStringList{documents_.path() + u"/成绩单-"_qs +
                              QDate::currentDate().toString(u"yyyy-MM-dd"_qs) + u".pdf"_qs});
        EXPECT_EQ(dialog->nameFilters(),
                  (QStringList{u"PDF 文档 (*.pdf)"_qs, u"PNG 图片 (*.png)"_qs,
                               u"HTML 网页 (*.html *.htm)"_qs}));
        EXPECT_EQ(dialog->defaultSuffix(), u"pdf"_qs);
    }));
    EXPECT_TRUE(Entries(documents_.path()).isEmpty());
}

struct ReplaceRow {
    const char* name;
    QMessageBox::StandardButton answer;  // to the dialog's question whether to replace the file
    bool replaced;

    friend void PrintTo(const ReplaceRow& row, std::ostream* os) { *os << row.name; }
};

class ReplacingAFile : public DesktopDialogs, public testing::WithParamInterface<ReplaceRow> {};

TEST_P(ReplacingAFile, OnlyOnceTheDialogHasAsked) {
    const ReplaceRow& row = GetParam();
    const QString path = documents_.path() + u"/成绩单-"_qs +
                         QDate::currentDate().toString(u"yyyy-MM-dd"_qs) + u".pdf"_qs;
    WriteFile(path, kOldFile);
    QString question;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        answerer.stop();
        question = box->text();
        box->button(row.answer)->click();
    });
    answerer.start(20);
    // The proposed name taken as it stands: Enter in the dialog's name box.
    EXPECT_TRUE(pressAndClose<QFileDialog>(Qt::Key_S, [](QFileDialog* dialog) {
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    }));
    EXPECT_TRUE(question.contains(QFileInfo(path).fileName())) << question.toStdString();
    if (row.replaced) {
        ExpectScoreTableInPdf(path);
    } else {
        EXPECT_EQ(FileBytes(path), kOldFile);
    }
    EXPECT_EQ(Entries(documents_.path()), QStringList{QFileInfo(path).fileName()});
}

INSTANTIATE_TEST_SUITE_P(Answers, ReplacingAFile,
                         testing::Values(ReplaceRow{"Yes", QMessageBox::Yes, true},
                                         ReplaceRow{"No", QMessageBox::No, false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(DesktopDialogs, PrintShowsThePreviewOfThePage) {
    EXPECT_TRUE(pressAndClose<QPrintPreviewDialog>(Qt::Key_P, [](QPrintPreviewDialog* dialog) {
        auto* preview = dialog->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(preview, nullptr);
        EXPECT_GE(preview->pageCount(), 1);
    }));
}

// --- whose score sheet -------------------------------------------------------------------------

// A site whose answer names the ticket number it was asked about; ticket kRejected is refused,
// and the answer for heldTicket_ is held until the test lets it go, so that the test acts while
// that query waits, once it has reached the site.
class TicketSite : public ScoreSheetWindow {
protected:
    void SetUp() override {
        server_.http().Get("/yzm.asp", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(testing_images::MakeImage("PNG", 30, 10).str(), "image/png");
        });
        server_.http().Post(
            "/xkcfresult.asp", [this](const httplib::Request& request, httplib::Response& r) {
                const std::string ticket = request.get_param_value("hkzh");
                if (ticket == heldTicket_) held_.ArriveAndWait();
                if (ticket == "16010100009") {
                    r.set_content(Gbk("<p>请认真核对考生的会考证号、身份证号和验证码！</p>"),
                                  "text/html");
                    return;
                }
                r.set_content(Gbk("您的验证码是正确的<p>sheet of " + ticket + "</p>"), "text/html");
            });
        ASSERT_TRUE(server_.start());
        ScoreSheetWindow::SetUp();
    }
    // A test that failed before it let the held answer go does not keep the server waiting.
    void TearDown() override { held_.Release(); }
    SiteUrls site() override { return SiteOf(server_); }

    void query(const QString& ticket) {
        auto* edit = window_->findChild<QLineEdit*>(u"编辑框1"_qs);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, ticket);
        QTest::mouseClick(window_->findChild<QPushButton*>(u"按钮1"_qs), Qt::LeftButton);
    }
    // The file name the save dialog is offered now.
    QString offeredName() {
        offered_.clear();
        press(control(u"编辑框1"_qs), Qt::Key_S);
        return offered_.empty() ? QString() : QFileInfo(offered_.back()).fileName();
    }
    static QString NameFor(const char* ticket) {
        return u"成绩单-"_qs + QString::fromLatin1(ticket) + u"-"_qs +
               QDate::currentDate().toString(u"yyyy-MM-dd"_qs) + u".pdf"_qs;
    }
    QString shownText() { return window_->hypertextBox()->toPlainText().trimmed(); }

    // Declared before the server, so that it outlives the server's handlers.
    support::HeldAnswer held_;
    HttpServer server_;
    std::string heldTicket_;
};

class ScoreSheetKeysInAWait : public TicketSite, public testing::WithParamInterface<KeyRow> {};

TEST_F(TicketSite, TheTicketTheQueryWasSentWithNotTheOneTypedSince) {
    query(u"16010100001"_qs);
    ASSERT_EQ(shownText(), u"sheet of 16010100001"_qs);
    auto* edit = window_->findChild<QLineEdit*>(u"编辑框1"_qs);
    edit->selectAll();
    QTest::keyClicks(edit, u"16010100002"_qs);
    EXPECT_EQ(offeredName(), NameFor("16010100001"));
}

// A pasted ticket goes out as it would have been typed (full-width digits folded, blanks left
// out); the page is named after that ticket, in the saved file's name and on the status line
// alike.
TEST_F(TicketSite, TheTicketAsSentNamesTheFileAndTheStatusLine) {
    auto* edit = window_->findChild<QLineEdit*>(u"编辑框1"_qs);
    edit->setText(u" １６０１０１０００ 01　"_qs);
    QTest::mouseClick(window_->findChild<QPushButton*>(u"按钮1"_qs), Qt::LeftButton);
    ASSERT_EQ(shownText(), u"sheet of 16010100001"_qs);
    EXPECT_EQ(edit->text(), u" １６０１０１０００ 01　"_qs);  // the box keeps what was pasted
    EXPECT_EQ(offeredName(), NameFor("16010100001"));
    EXPECT_EQ(window_->statusLine()->text(), u"以下是准考证号 16010100001 的查询结果"_qs);
}

TEST_F(TicketSite, ARefusedQueryLeavesThePageAndItsTicket) {
    query(u"16010100001"_qs);
    const CaughtMessageBox refused = CatchMessageBox([&] { query(u"16010100009"_qs); });
    ASSERT_TRUE(refused.seen);
    EXPECT_EQ(shownText(), u"sheet of 16010100001"_qs);
    EXPECT_EQ(offeredName(), NameFor("16010100001"));
}

TEST_F(TicketSite, ANewPageBringsItsOwnTicket) {
    query(u"16010100001"_qs);
    query(u"16010100002"_qs);
    EXPECT_EQ(shownText(), u"sheet of 16010100002"_qs);
    EXPECT_EQ(offeredName(), NameFor("16010100002"));
}

// A second query sent while the first waits shows its page first; the first query's page, which
// arrives last, is the one shown, under the first query's ticket. The first answer is held until
// the second query has ended.
TEST_F(TicketSite, AQueryInsideAnothersWaitDoesNotLendItsTicket) {
    heldTicket_ = "16010100001";
    const WhenTrue second([this] { return held_.Arrived(); },
                          [this] {
                              query(u"16010100002"_qs);
                              held_.Release();
                          });
    query(u"16010100001"_qs);
    EXPECT_TRUE(second.ran());
    EXPECT_EQ(shownText(), u"sheet of 16010100001"_qs);
    EXPECT_EQ(window_->findChild<QLineEdit*>(u"编辑框1"_qs)->text(), u"16010100002"_qs);
    EXPECT_EQ(offeredName(), NameFor("16010100001"));
}

// Ctrl+S and Ctrl+P while a query waits: the dialog shows the ordinary pointer, and the busy one
// comes back after it for as long as the query waits (its answer held until then).
TEST_P(ScoreSheetKeysInAWait, DialogsShowTheOrdinaryPointer) {
    const KeyRow& key = GetParam();
    query(u"16010100001"_qs);
    heldTicket_ = "16010100002";
    std::optional<Qt::CursorShape> afterDialog = Qt::BlankCursor;
    const WhenTrue inside([this] { return held_.Arrived(); },
                          [&] {
                              press(control(u"编辑框2"_qs), key.key);
                              afterDialog = PointerShape();
                              held_.Release();
                          });
    query(u"16010100002"_qs);
    EXPECT_TRUE(inside.ran());
    EXPECT_EQ(offered_.size(), key.save ? 1u : 0u);
    EXPECT_EQ(previews_, key.save ? 0 : 1);
    EXPECT_EQ(pointer_, Qt::ArrowCursor);
    EXPECT_EQ(afterDialog, Qt::WaitCursor);
    EXPECT_EQ(PointerShape(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Keys, ScoreSheetKeysInAWait, testing::ValuesIn(kKeys),
                         [](const auto& test) { return std::string(test.param.name); });

// --- on paper: the context at each page's foot, no blank paper under the banner ---------------

struct PaperRow {
    const char* name;
    bool saved;  // Ctrl+S to a PDF; otherwise Ctrl+P through the printer to a PDF file
    int zoom;    // the page's zoom in the window

    friend void PrintTo(const PaperRow& row, std::ostream* os) { *os << row.name; }
};

// The demo site's sheet, as a query brings it from a server of the test's, saved or printed.
class OnPaper : public ScoreSheetWindow, public testing::WithParamInterface<PaperRow> {
protected:
    void SetUp() override {
        server_.http().Get("/yzm.asp", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(testing_images::MakeImage("PNG", 30, 10).str(), "image/png");
        });
        server_.http().Post("/xkcfresult.asp",
                            [this](const httplib::Request&, httplib::Response& r) {
                                r.set_content(page_, "text/html");
                            });
        ASSERT_TRUE(server_.start());
        ScoreSheetWindow::SetUp();
    }
    SiteUrls site() override { return SiteOf(server_); }

    // Queries the first candidate's sheet; the time it arrived lies between queriedAfter and
    // queriedBefore.
    void query() {
        auto* edit = window_->findChild<QLineEdit*>(u"编辑框1"_qs);
        edit->setText(QString::fromStdString(FirstCandidate().ticket));
        queriedAfter_ = QDateTime::currentDateTime();
        QTest::mouseClick(window_->findChild<QPushButton*>(u"按钮1"_qs), Qt::LeftButton);
        queriedBefore_ = QDateTime::currentDateTime();
        ASSERT_TRUE(window_->hypertextBox()->toPlainText().contains(
            QString::fromStdString(FirstCandidate().name)));
    }
    // The sheet shown, on paper as the row says: the PDF's path.
    QString onPaper() {
        const QString path = dir_.filePath(u"sheet.pdf"_qs);
        if (GetParam().saved) {
            answer_ = SaveChoice{path, ScoreSheetFormat::kPdf};
            press(control(u"编辑框1"_qs), Qt::Key_S);
        } else {
            printTo_ = path;
            press(control(u"编辑框1"_qs), Qt::Key_P);
        }
        return path;
    }
    // "查询时间：" and each minute the page may have arrived in.
    QStringList queriedStamps() const {
        QStringList stamps;
        QDateTime minute = queriedAfter_;
        minute.setTime(QTime(minute.time().hour(), minute.time().minute()));
        for (; minute <= queriedBefore_; minute = minute.addSecs(60)) {
            stamps << u"查询时间："_qs + minute.toString(u"yyyy-MM-dd HH:mm"_qs);
        }
        return stamps;
    }

    std::string page_ = demosite::ResultPage(FirstCandidate());  // the site's answer
    HttpServer server_;
    QTemporaryDir dir_;
    QDateTime queriedAfter_;
    QDateTime queriedBefore_;
};

QString PdfPageText(const QString& path, int page) {
    return Poppler(QUORLITH_PDFTOTEXT, {u"-layout"_qs, u"-f"_qs, QString::number(page), u"-l"_qs,
                                        QString::number(page), path, u"-"_qs});
}

int PageCount(const QString& path) {
    const QRegularExpressionMatch pages =
        QRegularExpression(u"^Pages:\\s+(\\d+)$"_qs, QRegularExpression::MultilineOption)
            .match(PdfInfo(path));
    return pages.hasMatch() ? pages.captured(1).toInt() : 0;
}

TEST_P(OnPaper, EachPageSaysWhenWhereWhoseAndWhichPage) {
    // Notes enough to run onto a second page at every zoom.
    std::string notes;
    for (int i = 1; i <= 100; ++i) notes += "<p>附注 " + std::to_string(i) + "</p>";
    page_.insert(page_.rfind("</body>"), Gbk(notes));
    query();
    window_->hypertextBox()->setZoomPercent(GetParam().zoom);
    const QString path = onPaper();
    const int pages = PageCount(path);
    ASSERT_GE(pages, 2) << PdfInfo(path).toStdString();
    const QString ticket = QString::fromStdString(FirstCandidate().ticket);
    for (int page = 1; page <= pages; ++page) {
        const QString text = PdfPageText(path, page);
        EXPECT_TRUE(text.contains(u"网站：127.0.0.1:"_qs + QString::number(server_.port())))
            << page << "\n"
            << text.toStdString();
        EXPECT_TRUE(text.contains(u"准考证号："_qs + ticket)) << page;
        // pdftotext keeps no narrow space.
        EXPECT_TRUE(text.contains(QRegularExpression(u"第\\s*"_qs + QString::number(page) +
                                                     u"\\s*/\\s*"_qs + QString::number(pages) +
                                                     u"\\s*页"_qs)))
            << page << "\n"
            << text.toStdString();
        bool stamped = false;
        for (const QString& stamp : queriedStamps()) stamped = stamped || text.contains(stamp);
        EXPECT_TRUE(stamped) << page << ": none of " << queriedStamps().join(u", "_qs).toStdString()
                             << " in\n"
                             << text.toStdString();
    }
    // Nothing of the page lost to the feet: the last note is on the last page.
    EXPECT_TRUE(PdfPageText(path, pages).contains(u"附注 100"_qs));
    if (GetParam().saved) {
        const QString info = PdfInfo(path);
        EXPECT_TRUE(info.contains(QRegularExpression(u"^Title:\\s+成绩单 "_qs + ticket + u"$"_qs,
                                                     QRegularExpression::MultilineOption)))
            << info.toStdString();
        EXPECT_TRUE(info.contains(
            QRegularExpression(u"^Creator:\\s+Quorlith$"_qs, QRegularExpression::MultilineOption)));
        const QString meta = Poppler(QUORLITH_PDFINFO, {u"-meta"_qs, path});
        EXPECT_TRUE(meta.contains(u"<dc:description>"_qs)) << meta.toStdString();
        EXPECT_TRUE(meta.contains(u"准考证号 "_qs + ticket + u" 的查询结果"_qs))
            << meta.toStdString();
    }
}

// Where the band hides rows, the page on paper has no blank under the banner: the candidate's
// line follows the banner's last line as closely as the banner's lines follow each other, and
// nothing of the page is lost.
TEST_P(OnPaper, NoBlankPaperUnderTheBanner) {
    query();
    window_->hypertextBox()->setZoomPercent(GetParam().zoom);
    const QString path = onPaper();
    if (GetParam().zoom == 100) {
        ExpectScoreTableInPdf(path);
    } else {
        // Larger, the cells' padding sets the rows further in than pdftotext keeps in a line.
        const QString text = PdfText(path);
        EXPECT_TRUE(text.contains(u"示范省教育考试院"_qs)) << text.toStdString();
        for (const demosite::Score& score : FirstCandidate().scores) {
            EXPECT_TRUE(text.contains(QString::fromStdString(score.subject))) << score.subject;
        }
    }
    const QString boxes = Poppler(QUORLITH_PDFTOTEXT, {u"-bbox"_qs, path, u"-"_qs});
    const auto top = [&](const QString& starting, const char* edge) -> double {
        const QRegularExpressionMatch word =
            QRegularExpression(
                u"<word xMin=\"[\\d.]+\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" "
                u"yMax=\"([\\d.]+)\">"_qs +
                starting)
                .match(boxes);
        EXPECT_TRUE(word.hasMatch()) << starting.toStdString() << " in\n" << boxes.toStdString();
        return word.captured(std::string_view(edge) == "top" ? 1 : 2).toDouble();
    };
    const double bannerEnd = top(u"普通高中"_qs, "bottom");
    const double candidate = top(u"考生"_qs, "top");
    // In points: 8 mm at most at 100 % (the page left about 30 mm there), and larger with a page
    // shown larger, whose every length the paper shows larger.
    EXPECT_GT(candidate, bannerEnd);
    EXPECT_LT(candidate - bannerEnd, 8 / 25.4 * 72 * std::max(GetParam().zoom, 100) / 100)
        << boxes.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ways, OnPaper,
                         testing::Values(PaperRow{"Saved", true, 100},
                                         PaperRow{"Printed", false, 100},
                                         PaperRow{"SavedAtHalfSize", true, 50},
                                         PaperRow{"PrintedAtTwiceTheSize", false, 200}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorlith::apptest

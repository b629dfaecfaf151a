#include "window/ScoreSheetActions.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QTextDocument>
#include <array>
#include <memory>

#include "query/WindowTexts.h"
#include "sheet/QtText.h"
#include "window/KeptSettings.h"
#include "window/KeyTable.h"

namespace quorlith {

namespace {

struct FileType {
    const Text& filter;
    const char* suffix;
    ScoreSheetFormat format;
};

// The file dialog's types, the first the one proposed.
const std::array<FileType, 3> kFileTypes = {{
    {kPdfFilter, "pdf", ScoreSheetFormat::kPdf},
    {kPngFilter, "png", ScoreSheetFormat::kPng},
    {kHtmlFilter, "html", ScoreSheetFormat::kHtml},
}};

std::optional<SaveChoice> AskSaveFile(QWidget* parent, const QString& proposedPath) {
    QStringList filters;
    for (const FileType& type : kFileTypes) filters << ToQString(type.filter);
    const QFileInfo proposed(proposedPath);
    QFileDialog dialog(parent, ToQString(kSaveTitle), proposed.absolutePath(),
                       filters.join(QStringLiteral(";;")));
    // Saving: the dialog asks before an existing file is replaced.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(proposed.fileName());
    // A name typed without a suffix gets the chosen type's, before the dialog checks whether
    // such a file exists.
    dialog.setDefaultSuffix(QString::fromLatin1(kFileTypes[0].suffix));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, filters](const QString& filter) {
                         const qsizetype at = filters.indexOf(filter);
                         if (at >= 0) {
                             dialog.setDefaultSuffix(
                                 QString::fromLatin1(kFileTypes[static_cast<size_t>(at)].suffix));
                         }
                     });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString path = dialog.selectedFiles().constFirst();
    const qsizetype at = filters.indexOf(dialog.selectedNameFilter());
    const ScoreSheetFormat chosen =
        at >= 0 ? kFileTypes[static_cast<size_t>(at)].format : ScoreSheetFormat::kPdf;
    return SaveChoice{path, FormatForFile(path, chosen)};
}

void PrintWithPreview(QWidget* parent, QPrinter& printer,
                      const std::function<void(QPrinter*)>& paint) {
    QPrintPreviewDialog dialog(&printer, parent);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, paint);
    dialog.exec();
}

// A dialog that comes up while a request waits shows the ordinary pointer, as a message box does,
// for as long as this lives.
class OrdinaryPointer {
public:
    OrdinaryPointer() : busy_(QGuiApplication::overrideCursor() != nullptr) {
        if (busy_) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~OrdinaryPointer() {
        if (busy_) QGuiApplication::restoreOverrideCursor();
    }
    OrdinaryPointer(const OrdinaryPointer&) = delete;
    OrdinaryPointer& operator=(const OrdinaryPointer&) = delete;

private:
    bool busy_;
};

}  // namespace

ScoreSheetDialogs DesktopScoreSheetDialogs() {
    return ScoreSheetDialogs{AskSaveFile, PrintWithPreview};
}

Text SaveFailureMessage(const QString& path, const Text& reason) {
    return TextConcat(kNotSavedText.view(), "\r\n", kFileLabel.view(), FromQString(path).view(),
                      "\r\n", kReasonLabel.view(), reason.view());
}

ScoreSheetActions::ScoreSheetActions(QWidget* window, HypertextBox* box, WindowOperations& messages,
                                     std::function<SheetContext()> shownContext)
    : QObject(window),
      window_(window),
      box_(box),
      messages_(messages),
      shownContext_(std::move(shownContext)),
      save_(new QAction(ToQString(kSaveEntryText), this)),
      print_(new QAction(ToQString(kPrintEntryText), this)),
      dialogs_(DesktopScoreSheetDialogs()) {
    // The keys are shown beside the entries; the window itself takes them (window/KeyTable.h),
    // from whichever control has the focus, also while the window is not the active one.
    save_->setShortcuts(KeysOf(WindowCommand::kSave));
    print_->setShortcuts(KeysOf(WindowCommand::kPrint));
    for (QAction* action : {save_, print_}) {
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setEnabled(false);
    }
    connect(save_, &QAction::triggered, this, &ScoreSheetActions::save);
    connect(print_, &QAction::triggered, this, &ScoreSheetActions::print);
}

bool ScoreSheetActions::hasPage() const {
    return !box_->document()->isEmpty();
}

void ScoreSheetActions::pageShown() {
    save_->setEnabled(hasPage());
    print_->setEnabled(hasPage());
}

void ScoreSheetActions::trigger(QAction* action) {
    if (action->isEnabled()) action->trigger();
}

void ScoreSheetActions::addTo(QMenu* menu) {
    save_->setEnabled(hasPage());
    print_->setEnabled(hasPage());
    menu->addSeparator();
    menu->addAction(save_);
    menu->addAction(print_);
}

QString ScoreSheetActions::proposedPath(const QDate& date) const {
    QString folder = store_ != nullptr ? KeptSaveFolder(*store_) : QString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    }
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    return QDir(folder).filePath(ScoreSheetFileName(shownContext_().ticket, date));
}

void ScoreSheetActions::save() {
    if (!hasPage()) return;
    // The page and whose it is as they are now: a query still waiting may show another page
    // while the dialog is open. The copies ask the box's document for resources, as the box does;
    // the one for paper loses the room the band takes.
    const std::unique_ptr<QTextDocument> page(box_->document()->clone(box_->document()));
    const std::unique_ptr<QTextDocument> paper = box_->sheet().paperCopy();
    const SheetContext context = shownContext_();
    std::optional<SaveChoice> choice;
    {
        const OrdinaryPointer pointer;
        choice = dialogs_.askSaveFile(window_, proposedPath(QDate::currentDate()));
    }
    if (!choice) return;
    const bool onPaper = choice->format == ScoreSheetFormat::kPdf && paper;
    const Text reason = WriteScoreSheet(onPaper ? *paper : *page, choice->format, choice->path,
                                        context, box_->palette());
    if (!reason.empty()) {
        messages_.ShowMessageBox(SaveFailureMessage(choice->path, reason), kMessageBoxIconWarning,
                                 kSaveTitle);
    } else if (store_ != nullptr) {
        KeepSaveFolder(*store_, QFileInfo(choice->path).absolutePath());
    }
}

void ScoreSheetActions::print() {
    if (!hasPage()) return;
    std::unique_ptr<QTextDocument> page = box_->sheet().paperCopy();
    if (!page) page.reset(box_->document()->clone(box_->document()));
    const SheetContext context = shownContext_();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QFileInfo(proposedPath(QDate::currentDate())).completeBaseName());
    const QTextDocument* printed = page.get();
    const OrdinaryPointer pointer;
    dialogs_.printWithPreview(window_, printer, [printed, &context](QPrinter* to) {
        PrintScoreSheet(*printed, *to, context);
    });
}

}  // namespace quorlith

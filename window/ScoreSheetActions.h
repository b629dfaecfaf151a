// ScoreSheetActions: saving and printing the page the result box shows, from Ctrl+S and Ctrl+P
// and from the box's context menu. Both are disabled while no page is shown. The dialogs they
// open (the desktop's file dialog, Qt's print dialog with its preview) sit behind a seam that
// tests replace.
#pragma once

#include <QAction>
#include <QDate>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "query/WindowOperations.h"
#include "query/WindowTexts.h"
#include "sheet/ScoreSheetFile.h"
#include "window/HypertextBox.h"

class QMenu;
class QPrinter;
class QSettings;

namespace quorlith {

struct SaveChoice {
    QString path;
    ScoreSheetFormat format = ScoreSheetFormat::kPdf;
};

struct ScoreSheetDialogs {
    // The file to save to, asked from the proposed path; nothing when the student cancels. The
    // dialog asks before it lets an existing file be chosen.
    std::function<std::optional<SaveChoice>(QWidget* parent, const QString& proposedPath)>
        askSaveFile;
    // Shows the printer's pages, each drawn by paint, and prints them if the student asks;
    // returns once the dialog is closed.
    std::function<void(QWidget* parent, QPrinter& printer,
                       const std::function<void(QPrinter*)>& paint)>
        printWithPreview;
};

// The desktop's file dialog (PDF, PNG or HTML; the suffix of the name typed wins over the type
// chosen) and QPrintPreviewDialog.
ScoreSheetDialogs DesktopScoreSheetDialogs();

class ScoreSheetActions : public QObject {
    Q_OBJECT

public:
    // The entries for the page in box, with their dialogs over window; failures are said
    // through messages. shownContext gives whose page is shown: when it was queried, from which
    // site and for which ticket number, as the query sent it. The saved file is named after the
    // ticket, and the foot of each page on paper says all three.
    ScoreSheetActions(QWidget* window, HypertextBox* box, WindowOperations& messages,
                      std::function<SheetContext()> shownContext);

    QAction* saveAction() const { return save_; }
    QAction* printAction() const { return print_; }
    void setDialogs(ScoreSheetDialogs dialogs) { dialogs_ = std::move(dialogs); }

    // The box shows a new page (or none).
    void pageShown();
    // Saves or prints (saveAction(), printAction()) if a page is shown.
    static void trigger(QAction* action);
    // The two entries, below a separator.
    void addTo(QMenu* menu);
    // The folder last saved into while it still exists, else the documents folder (the home
    // folder while that does not exist), and ScoreSheetFileName.
    QString proposedPath(const QDate& date) const;
    // Where the folder last saved into is kept between runs (KeptSettings.h); none by default.
    void keepFolderIn(QSettings* store) { store_ = store; }

private:
    void save();
    void print();
    bool hasPage() const;

    QWidget* window_;
    HypertextBox* box_;
    WindowOperations& messages_;
    std::function<SheetContext()> shownContext_;
    QAction* save_;
    QAction* print_;
    ScoreSheetDialogs dialogs_;
    QSettings* store_ = nullptr;
};

// --- texts, code page 936 (the others: query/WindowTexts.h) ----------------------------------

// 成绩单没有保存。 CR LF 文件：path CR LF 原因：reason
Text SaveFailureMessage(const QString& path, const Text& reason);

}  // namespace quorlith

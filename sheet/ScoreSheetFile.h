// ScoreSheetFile: the page the result box holds, kept as a file (PDF laid out for A4, PNG as
// drawn, HTML as shown) or sent to a printer. A file is written whole or not at all: when a write
// fails, neither the file nor a temporary beside it remains, and a file that was there before
// stays as it was. Each page on paper (PDF or printer) carries at its foot what the page is: when
// it was queried, from which site, for which ticket, and which page of how many it is.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QPalette>
#include <QSaveFile>
#include <QString>
#include <functional>
#include <memory>

#include "query/WindowTexts.h"
#include "text/Text.h"

class QPrinter;
class QTextDocument;

namespace quorlith {

enum class ScoreSheetFormat {
    kPdf,   // laid out on A4 pages
    kPng,   // the whole document drawn at the width it is laid out at
    kHtml,  // the document as the box holds it, UTF-8, its charset declared
};

// Whose page it is, as the foot of each page on paper and the PDF's title and subject say it. A
// part left empty is left out (a page shown without a query has no time and no ticket).
struct SheetContext {
    QDateTime queried;  // when the page arrived
    QString site;       // the site's host, and its port where not the scheme's own (ShortSiteName)
    QString ticket;     // the ticket number the query sent
};

// The foot of a page but for its number: "查询时间：2024-03-05 14:07　网站：HOST　准考证号：N".
QString SheetFooter(const SheetContext& context);

// The device a file is written through: a QSaveFile on the path. Tests give one whose writes
// fail.
using SaveFileOpener = std::function<std::unique_ptr<QSaveFile>(const QString& path)>;

// Writes the document to the path in the format; the PNG is drawn in the palette's colours (its
// Base behind the page, as a text box draws it). Returns an empty Text when the file was written,
// otherwise why not, code page 936: the folder is missing or is no folder, the folder takes no
// files (read-only or not permitted), the disk is full, the page is too tall for a picture, or
// the system's own words for another failure. A PNG holds at most kPngPixelLimit pixels.
// The PDF's pages have the context at their foot; its title is "成绩单 N", its subject (in its XMP
// metadata: Qt's PDF writer has no subject of its own) "准考证号 N 的查询结果".
Text WriteScoreSheet(const QTextDocument& document, ScoreSheetFormat format, const QString& path,
                     const SheetContext& context = {},
                     const QPalette& palette = QPalette(Qt::black, Qt::white),
                     const SaveFileOpener& open = {});

inline constexpr qint64 kPngPixelLimit = qint64{32} << 20;

// Lays the document out on the printer's pages (those of its page ranges, all without any) and
// prints it, the context at the foot of each page.
void PrintScoreSheet(const QTextDocument& document, QPrinter& printer,
                     const SheetContext& context = {});

// "成绩单-<ticket>-<yyyy-MM-dd>.pdf", or "成绩单-<yyyy-MM-dd>.pdf" without a ticket. The ticket
// loses the blanks around it; a character that a file name cannot hold on common file systems
// (path separators, control characters, : * ? " < > |) becomes "_", and at most
// kFileNameTicketLength characters are kept.
QString ScoreSheetFileName(const QString& ticket, const QDate& date);
inline constexpr int kFileNameTicketLength = 64;

// The format that the file name's suffix names (.pdf, .png, .html or .htm, in any case), or
// chosen when it names none of them.
ScoreSheetFormat FormatForFile(const QString& path, ScoreSheetFormat chosen);

// The reasons a file was not written are the window's texts (query/WindowTexts.h):
// kFolderMissingReason, kFolderNotWritableReason, kDiskFullReason, kPageTooTallReason, and
// kWriteFailedReason followed by the system's words.

}  // namespace quorlith

#include "sheet/ScoreSheetFile.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QStorageInfo>
#include <QStringList>
#include <QTextDocument>
#include <QXmlStreamWriter>
#include <cerrno>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "query/WindowTexts.h"
#include "sheet/QtText.h"

namespace quorlith {

namespace {

// Puts the file's bytes on the disk, not only in the system's cache; 0 when done, else errno set.
int SyncToDisk(int fd) {
#ifdef _WIN32
    return _commit(fd);
#else
    return ::fsync(fd);
#endif
}

// The foot's line: its text in a font of this size, at the page's bottom, with a line's space
// above it kept free of the page.
constexpr qreal kFooterPointSize = 8;

// Prints a copy of the document laid out at the width it takes as drawn, in pages of the device's
// shape less the foot's room, each scaled to the device's page: the pages look as the box shows
// the page. (A document without pages of its own QTextDocument lays out again at the device's
// resolution, where some of the page's lengths, a table's height among them, keep their screen
// pixels and the text runs out of them, over what follows.) The foot of each page says the
// context and the page's number.
void PrintInPages(const QTextDocument& document, QPagedPaintDevice& device,
                  const SheetContext& context) {
    // The copy asks the document for resources, as the document asks the box.
    const std::unique_ptr<QTextDocument> copy(
        document.clone(const_cast<QTextDocument*>(&document)));
    const qreal width = document.size().width();
    if (width <= 0 || device.width() <= 0 || device.height() <= 0) return;
    QFont font = document.defaultFont();
    font.setPointSizeF(kFooterPointSize);
    const QFontMetricsF metrics(font, &device);
    const qreal footHeight = metrics.height() * 2;
    const qreal paper = device.height() - footHeight;
    if (paper <= 0) return;
    const qreal scale = device.width() / width;
    const qreal pageHeight = paper / scale;
    copy->setPageSize(QSizeF(width, pageHeight));
    const int pages = copy->pageCount();

    QPainter painter(&device);
    if (!painter.isActive()) return;
    const QString footer = SheetFooter(context);
    // The foot lines up with the page's text, inside the document's margin.
    const qreal inset = copy->documentMargin() * scale;
    const QPageRanges ranges = device.pageRanges();
    QAbstractTextDocumentLayout::PaintContext paint;
    paint.palette.setColor(QPalette::Text, Qt::black);
    bool first = true;
    for (int page = 1; page <= pages; ++page) {
        if (!ranges.isEmpty() && !ranges.contains(page)) continue;
        if (!std::exchange(first, false)) device.newPage();
        const QRectF shown(0, (page - 1) * pageHeight, width, pageHeight);
        painter.save();
        painter.scale(scale, scale);
        painter.translate(0, -shown.top());
        painter.setClipRect(shown);
        paint.clip = shown;
        copy->documentLayout()->draw(&painter, paint);
        painter.restore();

        painter.setFont(font);
        painter.setPen(Qt::black);
        const QRectF line(inset, device.height() - metrics.height(), device.width() - 2 * inset,
                          metrics.height());
        const QString number = ToQString(PageOfPages(page, pages));
        const qreal numberWidth = metrics.horizontalAdvance(number);
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, number);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(footer, Qt::ElideMiddle,
                                            line.width() - numberWidth - metrics.height()));
    }
}

// The PDF's XMP metadata: its title, its subject (dc:description, where a PDF reader looks for
// the subject) and the program that made it.
QByteArray XmpMetadata(const QString& title, const QString& subject, const QString& creator) {
    QByteArray xmp;
    QXmlStreamWriter xml(&xmp);
    xml.writeProcessingInstruction(
        QStringLiteral("xpacket"),
        QStringLiteral("begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\""));
    xml.writeNamespace(QStringLiteral("adobe:ns:meta/"), QStringLiteral("x"));
    xml.writeNamespace(QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#"),
                       QStringLiteral("rdf"));
    xml.writeNamespace(QStringLiteral("http://purl.org/dc/elements/1.1/"), QStringLiteral("dc"));
    xml.writeNamespace(QStringLiteral("http://ns.adobe.com/xap/1.0/"), QStringLiteral("xmp"));
    const QString x = QStringLiteral("adobe:ns:meta/");
    const QString rdf = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");
    const QString dc = QStringLiteral("http://purl.org/dc/elements/1.1/");
    xml.writeStartElement(x, QStringLiteral("xmpmeta"));
    xml.writeStartElement(rdf, QStringLiteral("RDF"));
    xml.writeStartElement(rdf, QStringLiteral("Description"));
    xml.writeAttribute(rdf, QStringLiteral("about"), QString());
    for (const auto& [name, value] : {std::pair{QStringLiteral("title"), title},
                                      std::pair{QStringLiteral("description"), subject}}) {
        xml.writeStartElement(dc, name);
        xml.writeStartElement(rdf, QStringLiteral("Alt"));
        xml.writeStartElement(rdf, QStringLiteral("li"));
        xml.writeAttribute(QStringLiteral("xml:lang"), QStringLiteral("x-default"));
        xml.writeCharacters(value);
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeTextElement(QStringLiteral("http://ns.adobe.com/xap/1.0/"),
                         QStringLiteral("CreatorTool"), creator);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeProcessingInstruction(QStringLiteral("xpacket"), QStringLiteral("end=\"w\""));
    return xmp;
}

QByteArray PdfBytes(const QTextDocument& document, const SheetContext& context) {
    const QString ticket = context.ticket.trimmed();
    const QString title =
        ticket.isEmpty() ? ToQString(kScoreSheetName) : ToQString(kScoreSheetName) + u' ' + ticket;
    const QString subject =
        ticket.isEmpty() ? ToQString(kResultBoxName) : ToQString(TicketResult(FromQString(ticket)));
    const QString creator = QStringLiteral("Quorlith");
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setTitle(title);
        writer.setCreator(creator);
        writer.setDocumentXmpMetadata(XmpMetadata(title, subject, creator));
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        PrintInPages(document, writer, context);
    }
    return buffer.data();
}

// Empty when the picture would hold more than kPngPixelLimit pixels.
std::optional<QByteArray> PngBytes(const QTextDocument& document, const QPalette& palette) {
    const QSizeF size = document.size();
    const auto width = static_cast<qint64>(std::ceil(size.width()));
    const auto height = static_cast<qint64>(std::ceil(size.height()));
    if (width <= 0 || height <= 0 || width * height > kPngPixelLimit) return std::nullopt;
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    image.fill(palette.color(QPalette::Base));
    {
        QPainter painter(&image);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = palette;
        context.clip = QRectF(0, 0, static_cast<qreal>(width), static_cast<qreal>(height));
        document.documentLayout()->draw(&painter, context);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Why a write to path failed, judged from the file system once it has: size is how many bytes
// the file was to hold.
Text FailureReason(const QString& path, const QString& systemWords, qint64 size) {
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir()) return kFolderMissingReason;
    if (!folder.isWritable()) return kFolderNotWritableReason;
    const QStorageInfo storage(folder.absoluteFilePath());
    if (storage.isValid() && storage.isReady() && storage.bytesAvailable() < size) {
        return kDiskFullReason;
    }
    return TextConcat(kWriteFailedReason.view(), kOpenBracket.view(),
                      FromQString(systemWords).view(), kCloseBracket.view(), kFullStop.view());
}

}  // namespace

Text WriteScoreSheet(const QTextDocument& document, ScoreSheetFormat format, const QString& path,
                     const SheetContext& context, const QPalette& palette,
                     const SaveFileOpener& open) {
    QByteArray bytes;
    switch (format) {
        case ScoreSheetFormat::kPdf:
            bytes = PdfBytes(document, context);
            break;
        case ScoreSheetFormat::kPng:
            if (std::optional<QByteArray> png = PngBytes(document, palette)) {
                bytes = std::move(*png);
            } else {
                return kPageTooTallReason;
            }
            break;
        case ScoreSheetFormat::kHtml:
            // QTextDocument's HTML declares its charset, UTF-8.
            bytes = document.toHtml().toUtf8();
            break;
    }
    std::unique_ptr<QSaveFile> file = open ? open(path) : std::make_unique<QSaveFile>(path);
    // The save file writes a temporary beside the target and renames it over the target only
    // once the whole file is written; on every failure the temporary goes (cancelWriting, and
    // the destructor of a save file that was never committed). Unbuffered: a write that fails
    // when the buffer is flushed on commit goes unnoticed by the save file, which then renames
    // the cut temporary over the target (Qt 6.4, on a full disk).
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return FailureReason(path, file->errorString(), bytes.size());
    }
    QString words;
    if (file->write(bytes) != bytes.size()) {
        words = file->errorString();
    } else if (SyncToDisk(file->handle()) != 0) {
        // The save file syncs the temporary before the rename too, but disregards a failure.
        words = qt_error_string(errno);
    }
    if (!words.isNull()) {
        file->cancelWriting();
        return FailureReason(path, words, bytes.size());
    }
    if (!file->commit()) return FailureReason(path, file->errorString(), bytes.size());
    return Text();
}

void PrintScoreSheet(const QTextDocument& document, QPrinter& printer,
                     const SheetContext& context) {
    PrintInPages(document, printer, context);
}

QString SheetFooter(const SheetContext& context) {
    QStringList parts;
    if (context.queried.isValid()) {
        parts << ToQString(kQueriedLabel) +
                     context.queried.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    if (!context.site.isEmpty()) parts << ToQString(kSiteLabel) + context.site;
    if (!context.ticket.trimmed().isEmpty()) {
        parts << ToQString(kTicketCaptionText) + context.ticket.trimmed();
    }
    return parts.join(ToQString(kFooterSeparator));
}

QString ScoreSheetFileName(const QString& ticket, const QDate& date) {
    QString kept = ticket.trimmed().left(kFileNameTicketLength);
    if (!kept.isEmpty() && kept.back().isHighSurrogate()) kept.chop(1);  // no half character
    for (QChar& c : kept) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph || QStringView(u"/\\:*?\"<>|").contains(c)) {
            c = u'_';
        }
    }
    QString name = ToQString(kScoreSheetName) + u'-';
    if (!kept.isEmpty()) name += kept + u'-';
    return name + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".pdf");
}

ScoreSheetFormat FormatForFile(const QString& path, ScoreSheetFormat chosen) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"pdf") return ScoreSheetFormat::kPdf;
    if (suffix == u"png") return ScoreSheetFormat::kPng;
    if (suffix == u"html" || suffix == u"htm") return ScoreSheetFormat::kHtml;
    return chosen;
}

}  // namespace quorlith

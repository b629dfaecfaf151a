#include "app/HypertextBox.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "app/QtText.h"
#include "codepage/CodePage.h"
#include "page/PageSanitizer.h"
#include "web/WorkerWait.h"

namespace quorlith {

// "宋体" is \xCB\xCE\xCC\xE5.
const Text kHypertextStyleSheet =
    "body { font-size: 9pt; color: black; font-family: \"\xCB\xCE\xCC\xE5\", Verdana }\r\n"
    "p { font-size: 9pt; color: black; font-family: \"\xCB\xCE\xCC\xE5\", Verdana }\r\n"
    "h1 { font-size: 14pt; color: black; font-family: \"\xCB\xCE\xCC\xE5\", Verdana; "
    "font-weight: bold }\r\n"
    "h2 { font-size: 13pt; color: #ff9900; font-family: \"\xCB\xCE\xCC\xE5\", Verdana; "
    "font-weight: bold }\r\n"
    "h3 { font-size: 12pt; color: #ff9900; font-family: \"\xCB\xCE\xCC\xE5\", Arial; "
    "font-weight: bold }\r\n"
    "h4 { font-size: 10pt; color: black; font-family: \"\xCB\xCE\xCC\xE5\", Verdana; "
    "font-weight: bold }\r\n"
    "h5 { font-size: 9pt; color: #ff9900; font-family: \"\xCB\xCE\xCC\xE5\", Verdana; "
    "font-weight: bold }\r\n"
    "h6 { font-size: 65%; color: #626262; font-family: \"\xCB\xCE\xCC\xE5\", Verdana; "
    "font-weight: normal }\r\n"
    "pre { font-size: 9pt; font-family: \"\xCB\xCE\xCC\xE5\", \"Courier\"; "
    "background-color: #fbedbb }\r\n"
    "code { color: #990000; font-family: \"\xCB\xCE\xCC\xE5\", Arial }\r\n"
    "a:link { color: blue; text-decoration: none }\r\n"
    "a:hover { color: blue; text-decoration: underline }\r\n"
    "sub { font-size: 65%; vertical-align: bottom }\r\n"
    "sup { font-size: 65%; vertical-align: top }\r\n"
    "big { font-size: 125% }\r\n"
    "small { font-size: 75% }\r\n"
    ".comment { color: green }\r\n";

HypertextBox::HypertextBox(QWidget* parent) : QTextBrowser(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setSearchPaths({});
    setUndoRedoEnabled(false);

    QPalette face = palette();
    face.setColor(QPalette::Base, face.color(QPalette::Window));
    setPalette(face);
}

namespace {

// Far more than the sanitizer takes for the largest page a query takes in (about 0.3 s for
// 16 MiB on the 2-core development machine); a bound all the same, since the page is untrusted.
constexpr int64_t kSanitizeLimitMs = 10000;

// Whether a cell's content reaches below the bottom of its table as laid out.
bool Overflows(QTextTable* table, const QAbstractTextDocumentLayout* layout) {
    const qreal bottom = layout->frameBoundingRect(table).bottom();
    for (int row = 0; row < table->rows(); ++row) {
        for (int column = 0; column < table->columns(); ++column) {
            const QTextTableCell cell = table->cellAt(row, column);
            // A spanning cell is met once, at its top-left corner.
            if (cell.row() != row || cell.column() != column) continue;
            const QTextBlock last = cell.lastCursorPosition().block();
            if (layout->blockBoundingRect(last).bottom() > bottom) return true;
        }
    }
    return false;
}

// Every table in the document, nested ones included, each before those inside it.
QList<QTextTable*> Tables(const QTextDocument* document) {
    QList<QTextTable*> tables;
    QList<QTextFrame*> frames = document->rootFrame()->childFrames();
    for (qsizetype i = 0; i < frames.size(); ++i) {
        frames += frames[i]->childFrames();
        if (auto* table = qobject_cast<QTextTable*>(frames[i])) tables.append(table);
    }
    return tables;
}

}  // namespace

// A table's height in a page is the least height it takes, as a browser lays it out, while
// QTextDocument gives a table exactly the height its format names: content taller than that runs
// out of the table, over what follows it or past the document's end, where the box never shows it.
// So a table keeps the page's height only while its content fits in it, and takes its content's
// height otherwise. Decided at the width the box lays the page out at; each change of format lays
// the document out again from the table on.
void HypertextBox::fitTableHeights() {
    QTextDocument* doc = document();
    if (doc->pageSize().width() <= 0) return;  // the box has no width yet: see resizeEvent
    const QAbstractTextDocumentLayout* layout = doc->documentLayout();
    QList<std::pair<QTextTable*, QTextLength>> changes;
    bool laidOut = false;
    for (const auto& [table, pageHeight] : pageHeights_) {
        if (!table) continue;
        if (!laidOut) layout->documentSize();  // lays the whole document out
        laidOut = true;
        if (table->format().height().type() == QTextLength::FixedLength) {
            if (Overflows(table, layout)) changes.append({table, QTextLength()});
        } else if (layout->frameBoundingRect(table).height() <= pageHeight) {
            changes.append({table, QTextLength(QTextLength::FixedLength, pageHeight)});
        }
    }
    for (const auto& [table, height] : changes) {
        QTextTableFormat format = table->format();
        format.setHeight(height);
        table->setFormat(format);
    }
}

void HypertextBox::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    fitTableHeights();
}

void HypertextBox::setHypertextBytes(const Bytes& html) {
    const std::string_view page = html.view().substr(0, html.view().find('\0'));
    std::string safe;
    if (!page.empty()) {
        // The page is converted to UTF-8 (in one pass: a page may be 16 MiB, and each step
        // through QString would copy it at twice its size) and sanitized on a worker, while the
        // window goes on answering. Only what the sanitizer let through, whose layout cost it
        // bounds, is laid out here.
        InitPageSanitizer();
        auto input = std::make_shared<const std::string>(page);
        auto output = std::make_shared<std::string>();
        const bool done = RunWithin(
            [input, output](const std::atomic<bool>& /*abandoned*/) {
                *output = SanitizePageUtf8(Gb18030ToUtf8(*input).view());
            },
            kSanitizeLimitMs);
        // Ended for the program's end: the window is going, and keeps what it shows.
        if (!done && WaitsEnded()) return;
        safe = done ? std::move(*output) : "<p>" + std::string(kCutNotice) + "</p>";
    }
    // Set after the wait: a page shown by a handler that ran inside it is replaced by this one.
    bytes_ = QByteArray(html.data(), html.size());
    // The style sheet applies to what is parsed after it is set.
    document()->setDefaultStyleSheet(ToQString(kHypertextStyleSheet));
    pageHeights_.clear();
    if (page.empty()) {
        clear();
    } else {
        setHtml(QString::fromUtf8(safe.data(), static_cast<qsizetype>(safe.size())));
        // The heights the page gives its tables, kept apart from the document: a change of
        // format while QTextDocument is still laying the page out leaves blocks after it
        // without lines.
        for (QTextTable* table : Tables(document())) {
            const QTextLength height = table->format().height();
            if (height.type() == QTextLength::FixedLength)
                pageHeights_.emplace_back(table, height.rawValue());
        }
        fitTableHeights();
    }
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

void HypertextBox::contextMenuEvent(QContextMenuEvent* event) {
    // The standard menu looks for a link at the point in the document, not in the viewport.
    const QPoint scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QMenu* menu = createStandardContextMenu(event->pos() + scrolled);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (addContextMenuEntries_) addContextMenuEntries_(menu);
    menu->popup(event->globalPos());
}

QVariant HypertextBox::loadResource(int type, const QUrl& /*name*/) {
    if (type == QTextDocument::ImageResource) {
        QImage placeholder(1, 1, QImage::Format_ARGB32);
        placeholder.fill(Qt::transparent);
        return placeholder;
    }
    return QString(QStringLiteral(" "));
}

}  // namespace quorlith

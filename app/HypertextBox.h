// HypertextBox: the simple hypertext box 简单超文本框1, which shows the result page. The page
// comes from a web server and is untrusted: the box loads nothing a page names (images, style
// sheets, linked pages; neither from the network nor from local files), and following a link
// changes nothing.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QTextBrowser>
#include <QTextTable>
#include <functional>
#include <utility>
#include <vector>

#include "text/Bytes.h"
#include "text/Text.h"

namespace quorlith {

// The box's style sheet: 17 rules in code page 936, one per line, each line ending in CR LF.
extern const Text kHypertextStyleSheet;

class HypertextBox : public QTextBrowser {
    Q_OBJECT

public:
    explicit HypertextBox(QWidget* parent = nullptr);

    // Keeps a copy and shows the bytes up to the first zero as a GB18030 HTML document (code
    // page 936 and its four-byte codes besides), laid out with the style sheet from the top-left
    // corner, after it is made safe to lay out (page/PageSanitizer.h). Empty bytes leave the box
    // blank. The page is made safe on a worker thread while this thread's events go on being
    // dispatched (a handler may run inside the call; the page of the outermost call is the one
    // left shown). Once every wait has been ended for the program's end (EndAllWaits), the box
    // keeps what it shows.
    void setHypertextBytes(const Bytes& html);
    const QByteArray& hypertextBytes() const { return bytes_; }

    // Every resource a page names gets a harmless placeholder: a 1 x 1 transparent image, or
    // a blank text. (QTextDocument reads local files by itself when this gives nothing.)
    QVariant loadResource(int type, const QUrl& name) override;

    // The window's own entries, added below the standard ones each time the context menu opens.
    void setContextMenuEntries(std::function<void(QMenu*)> addEntries) {
        addContextMenuEntries_ = std::move(addEntries);
    }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void fitTableHeights();

    QByteArray bytes_;
    // Each table of the page shown that the page gives a height, with that height.
    std::vector<std::pair<QPointer<QTextTable>, qreal>> pageHeights_;
    std::function<void(QMenu*)> addContextMenuEntries_;
};

}  // namespace quorlith

// Result pages as the window shows them: the input goes into the real window's result box as the
// site's answer (code page 936 bytes), which makes it safe and hands it to QTextDocument; the
// document is then laid out whole at the box's width and the box painted, on Qt's offscreen
// platform. The properties are libFuzzer's own limits, which fuzz/run sets for this target: no page
// of up to 256 KB holds the window for a second (-timeout=1) or takes 512 MiB (-rss_limit_mb=512).
// That the layout really ran is checked too: at the box's width, every block with its lines, all
// of them within the document's height.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "FuzzInput.h"
#include "window/MainWindow.h"

using namespace quorlith;
using quorlith::fuzz::Require;

namespace {

MainWindow* window = nullptr;

// Text in every script a page is likely to hold, in the fonts a score sheet names ("黑体", in code
// page 936) and the faces its emphases pick, in a table like a score sheet's: the fonts and the
// fallbacks for each script are looked up once, before the first input, as the window has its
// fonts before any answer comes; the first input of each script is not timed with the search.
const char kWarmUpPage[] =
    "<html><body><h1>\xD3\xEF\xCE\xC4 x</h1><h2>x</h2><h3>x</h3><h4>x</h4><h5>x</h5><h6>x</h6>"
    "<p>\xB3\xC9\xBC\xA8 Latin caf&#xE9; Zoe&#x308; &#x627;&#x644;&#x639;&#x631;&#x628;&#x64A; "
    "&#x5E2;&#x5D1;&#x5E8;&#x5D9;&#x5EA; &#xE20;&#xE32;&#xE29;&#xE32;&#xE44;&#xE17;&#xE22; "
    "&#x1F600;&#x1F44D;&#x1F3FD; &#x2764;&#xFE0F;</p><p><font face=\"\xBA\xDA\xCC\xE5\" "
    "size=\"7\">\xD3\xEF\xCE\xC4</font><b>b</b><i>i</i><code>c</code><tt>t</tt><pre>p</pre>"
    "<small>s</small><big>b</big><sub>s</sub><sup>s</sup></p>"
    "<table width=\"600\" border=\"1\" align=\"center\" cellpadding=\"3\" "
    "style=\"border-collapse: collapse\"><tr bgcolor=\"#D0DCE8\"><th "
    "width=\"40%\">\xD3\xEF\xCE\xC4</th>"
    "<td align=\"center\" rowspan=\"2\"><img src=\"top.jpg\" width=\"580\" height=\"120\"><br>"
    "<a href=\"index.asp\">x</a> &nbsp;</td></tr><tr><td>x</td></tr></table></body></html>";

void LayOut(const Bytes& page) {
    HypertextBox* box = window->hypertextBox();
    box->setHypertextBytes(page);
    box->document()->documentLayout()->documentSize();
    box->viewport()->grab();
    QCoreApplication::processEvents();
}

}  // namespace

// The resident-memory limit is meant for what a page costs. AddressSanitizer keeps freed blocks in
// quarantine, 256 MiB by default; after a few hundred inputs that alone took the process past
// 512 MiB with pages of 14 KB, so the quarantine is kept small here.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt keeps the argument count and vector for the application's lifetime.
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argv)[0], nullptr};
    (void)argc;
    // Neither the application nor the window is ever destroyed: the process ends with them, and
    // nothing runs Qt's teardown after libFuzzer has called exit().
    static QApplication* app = new QApplication(qtArgc, qtArgv);
    (void)app;
    // The real window, as the program shows it; it never talks to the site here.
    window = new MainWindow(SiteUrlsForHost(Text("127.0.0.1:9")));
    window->showCentred();
    QCoreApplication::processEvents();
    LayOut(Bytes(std::string_view(kWarmUpPage)));
    LayOut(Bytes());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HypertextBox* box = window->hypertextBox();
    box->setHypertextBytes(Bytes(data, size));
    const QTextDocument* doc = box->document();
    const QSizeF laidOut = doc->documentLayout()->documentSize();
    Require(box->viewport()->width() == 605);
    Require(static_cast<int>(doc->pageSize().width()) == box->viewport()->width());
    Require(laidOut.height() > 0);
    // Every block that holds anything has its lines, and they lie within the document's height,
    // where the box can show them. (QTextDocument leaves an empty block after a table at the end
    // of the document without a line at times; it shows nothing either way.)
    const QAbstractTextDocumentLayout* layout = doc->documentLayout();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b.length() <= 1) continue;
        Require(b.layout() != nullptr && b.layout()->lineCount() > 0);
        Require(layout->blockBoundingRect(b).bottom() <= laidOut.height());
    }
    Require(!box->viewport()->grab().isNull());
    QCoreApplication::processEvents();
    return 0;
}

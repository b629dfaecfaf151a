// What QTextDocument spends on each kind of content a sanitized result page may hold, on this
// machine: for each cost class, a page of N and of 2N units is laid out at the box's width with
// the box's style sheet (setHtml, then the whole layout), each in a fresh process, and the
// difference gives milliseconds and bytes per unit free of the fixed costs. The figures calibrate
// page/PageCost. With "pages", it instead times the window's whole path (sanitize, setHtml,
// layout) for hostile pages of 1 MiB and 16 MiB, and prints the resident growth of each.
//   QT_QPA_PLATFORM=offscreen build/bench/page/page_calibration [classes|pages] [filter]
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextDocument>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "page/PageSanitizer.h"
#include "sheet/QtText.h"
#include "text/Text.h"
#include "window/HypertextBox.h"

namespace {

using quorlith::bench::StatusKiB;

std::string Repeat(const std::string& part, size_t times) {
    std::string all;
    all.reserve(part.size() * times);
    for (size_t i = 0; i < times; ++i) all += part;
    return all;
}

// Text in blocks of at most 16,000 characters (the sanitizer's block bound), breaking every
// eight characters, as the sanitizer leaves a long run.
std::string TextBlocks(const std::string& unit, size_t units) {
    std::string page;
    const size_t perBlock = 16000;
    for (size_t done = 0; done < units; done += perBlock)
        page += "<p>" + Repeat(unit, std::min(perBlock, units - done)) + "</p>";
    return page;
}

struct Class {
    const char* name;
    size_t units;  // N: the page holds N and then 2N
    std::function<std::string(size_t)> make;
};

std::vector<Class> Classes() {
    // Inline units in blocks of 100, as the sanitizer spreads fragments over blocks (U+2029
    // starts a new block, as it does in the sanitizer's output).
    auto elements = [](std::string open, std::string unit, std::string close) {
        return [=](size_t n) {
            std::string page = open;
            for (size_t done = 0; done < n; done += 100)
                page += Repeat(unit, std::min<size_t>(100, n - done)) + "\xE2\x80\xA9";
            return page + close;
        };
    };
    auto blocks = [](std::string open, std::string unit, std::string close) {
        return [=](size_t n) { return open + Repeat(unit, n) + close; };
    };
    return {
        {"char-latin", 100000, [](size_t n) { return TextBlocks("abcdefg ", n / 8); }},
        {"char-cjk", 100000, [](size_t n) { return TextBlocks("\xE4\xB8\xAD", n); }},
        {"char-mark", 100000, [](size_t n) { return TextBlocks("a\xCC\x81 ", n / 3); }},
        {"char-arabic", 100000,
         [](size_t n) { return TextBlocks("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 ", n / 6); }},
        {"char-thai", 100000,
         [](size_t n) { return TextBlocks("\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1", n / 3); }},
        {"char-emoji", 50000, [](size_t n) { return TextBlocks("\xF0\x9F\x98\x80", n); }},
        {"char-tab", 100000, [](size_t n) { return TextBlocks("a\t", n / 2); }},
        {"inline-b", 10000, elements("<p>", "<b>x</b> ", "</p>")},
        {"inline-empty", 10000, elements("<p>", "<b></b>", "</p>")},
        {"format-change", 10000, elements("<p>", "<b>x</b>y", "</p>")},
        {"format-change-1-block", 2000,
         [](size_t n) { return "<p>" + Repeat("<b>x</b>y", n) + "</p>"; }},
        {"span-style", 10000, elements("<p>", "<span style=\"color: #ff0000\">x</span> ", "</p>")},
        {"font-3-attributes", 20000,
         elements("<p>", "<font color=\"red\" size=\"3\" face=\"Verdana\">x</font> ", "</p>")},
        {"a-href", 10000, elements("<p>", "<a href=\"a.html\">x</a> ", "</p>")},
        {"img", 10000, elements("<p>", "<img width=\"1\" height=\"1\">", "</p>")},
        {"img-1-block", 2000, blocks("<p>", "<img width=\"1\" height=\"1\">", "</p>")},
        {"br", 10000, elements("<p>", "x<br>", "</p>")},
        {"p", 10000, blocks("", "<p>x</p>", "")},
        {"div", 10000, blocks("", "<div>x</div>", "")},
        {"hr", 10000, blocks("", "<hr>", "")},
        {"li", 10000, blocks("<ul>", "<li>x</li>", "</ul>")},
        {"td-10-wide", 20000,
         [](size_t n) {
             return "<table>" + Repeat("<tr>" + Repeat("<td>x</td>", 10) + "</tr>", n / 10) +
                    "</table>";
         }},
        {"tr-1-wide", 10000, blocks("<table>", "<tr><td>x</td></tr>", "</table>")},
        {"td-in-4-tables", 5000,
         [](size_t n) {
             return Repeat("<table><tr><td>", 3) + "<table>" +
                    Repeat("<tr>" + Repeat("<td>x</td>", 10) + "</tr>", n / 10) + "</table>" +
                    Repeat("</td></tr></table>", 3);
         }},
        {"table", 5000, blocks("", "<table><tr><td>x</td></tr></table>", "")},
    };
}

struct Figures {
    double ms = -1;       // the whole work
    double firstMs = -1;  // its first part, where it has one
    long kib = -1;
};

// Runs `work` in a fresh process with an application object of its own; its time and its peak
// resident growth over the start.
Figures InChild(const std::function<double(double* firstMs)>& work) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeEnds[0]);
        int argc = 1;
        char name[] = "page_calibration";
        char* argv[] = {name, nullptr};
        const QGuiApplication app(argc, argv);
        malloc_trim(0);
        Figures f;
        const long base = StatusKiB("VmRSS");
        f.ms = work(&f.firstMs);
        f.kib = StatusKiB("VmHWM") - base;
        [[maybe_unused]] const ssize_t n = write(pipeEnds[1], &f, sizeof f);
        _exit(0);
    }
    close(pipeEnds[1]);
    Figures f;
    if (read(pipeEnds[0], &f, sizeof f) != sizeof f) f = {};
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return f;
}

// setHtml and the whole layout at the box's width, as the box does them.
double LayOut(const QString& html) {
    QElapsedTimer timer;
    timer.start();
    QTextDocument doc;
    doc.setDefaultStyleSheet(quorlith::ToQString(quorlith::kHypertextStyleSheet));
    doc.setHtml(html);
    doc.setTextWidth(605);
    volatile qreal height = doc.documentLayout()->documentSize().height();
    (void)height;
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void MeasureClasses(const std::string& filter) {
    std::printf("%-18s %8s %12s %12s %8s\n", "class", "N", "us/unit", "bytes/unit", "2N/N");
    for (const Class& c : Classes()) {
        if (!filter.empty() && std::string(c.name).find(filter) == std::string::npos) continue;
        Figures at[2];
        for (int k = 0; k < 2; ++k) {
            const size_t units = c.units * static_cast<size_t>(k + 1);
            at[k] = InChild([&](double*) {
                const QString html =
                    QString::fromStdString("<html><body>" + c.make(units) + "</body></html>");
                return LayOut(html);
            });
        }
        const double us = (at[1].ms - at[0].ms) * 1000 / static_cast<double>(c.units);
        const double bytes =
            static_cast<double>(at[1].kib - at[0].kib) * 1024 / static_cast<double>(c.units);
        std::printf("%-18s %8zu %12.3f %12.0f %8.2f\n", c.name, c.units, us, bytes,
                    at[1].ms / at[0].ms);
        std::fflush(stdout);
    }
}

struct Family {
    const char* name;
    std::function<std::string(size_t bytes)> make;
};

std::string Fill(const std::string& head, const std::string& unit, const std::string& tail,
                 size_t bytes) {
    return head + Repeat(unit, (bytes - head.size() - tail.size()) / unit.size()) + tail;
}

// A score sheet as results sites write one, repeated to fill the page.
const std::string kScoreSheet =
    "<table width=\"600\" border=\"1\" align=\"center\" cellpadding=\"3\" cellspacing=\"0\">"
    "<tr bgcolor=\"#D0DCE8\"><th width=\"40%\">\xE7\xA7\x91\xE7\x9B\xAE</th><th>\xE6\x88\x90"
    "\xE7\xBB\xA9</th></tr><tr><td><font size=\"2\">\xE8\xAF\xAD\xE6\x96\x87</font></td>"
    "<td align=\"center\"><b>A</b></td></tr><tr><td><font size=\"2\">\xE6\x95\xB0\xE5\xAD\xA6"
    "</font></td><td align=\"center\"><b>B</b></td></tr></table><p align=\"center\"><font "
    "color=\"#FF0000\" size=\"2\">\xE6\xB3\xA8\xEF\xBC\x9A</font><a href=\"index.asp\">"
    "\xE8\xBF\x94\xE5\x9B\x9E</a></p>\r\n";

std::vector<Family> Families() {
    auto flat = [](std::string unit) {
        return [=](size_t bytes) { return Fill("<html><body>", unit, "</body></html>", bytes); };
    };
    return {
        {"score sheets", flat(kScoreSheet)},
        {"inline <b>x</b>", flat("<b>x</b>")},
        {"empty <b></b>", flat("<b></b>")},
        {"img", flat("<img>")},
        {"li", flat("<li>x")},
        {"td", [](size_t bytes) { return Fill("<table><tr>", "<td>x", "</table>", bytes); }},
        {"tr+td", [](size_t bytes) { return Fill("<table>", "<tr><td>x", "</table>", bytes); }},
        {"br", flat("x<br>")},
        {"span style", flat("<span style=\"color:red;font-size:20px\">x</span>")},
        {"one tag, attributes",
         [](size_t bytes) {
             std::string page = "<p";
             for (int i = 0; page.size() + 16 < bytes; ++i) page += " a" + std::to_string(i) + "=1";
             return page + ">x</p>";
         }},
        {"unmatched end tags", flat("</i>b")},
        {"deep nesting", [](size_t bytes) { return Fill("", "<div>y", "", bytes); }},
        {"deep nesting, no text", [](size_t bytes) { return Fill("", "<div>", "", bytes); }},
        {"margins", flat("<p style=\"margin-top:2000px\">x</p>")},
        {"latin run", flat("x")},
        {"latin words", flat("abcdefg ")},
        {"cjk text", flat("\xE4\xB8\xAD")},
        {"marks", flat("a\xCC\x81\xCC\x82")},
        {"emoji", flat("\xF0\x9F\x98\x80")},
        {"line breaks", flat("x\n")},
        {"pre lines", [](size_t bytes) { return Fill("<pre>", "x\n", "</pre>", bytes); }},
        {"one script",
         [](size_t bytes) { return Fill("<script>", "var a=1;", "</script>", bytes); }},
        {"one comment", [](size_t bytes) { return Fill("<!--", "x", "-->", bytes); }},
        {"attributes dropped", flat("<p onclick=f() id=a>")},
    };
}

void MeasurePages(const std::string& filter) {
    std::printf("%-22s %6s %10s %10s %12s %10s\n", "page", "MiB", "sanitize", "layout", "total ms",
                "+RSS MiB");
    for (const Family& f : Families()) {
        if (!filter.empty() && std::string(f.name).find(filter) == std::string::npos) continue;
        for (size_t mib : {size_t{1}, size_t{16}}) {
            const Figures got = InChild([&](double* sanitizeMs) {
                const std::string page = f.make(mib << 20);
                QElapsedTimer timer;
                timer.start();
                const std::string safe = quorlith::SanitizePageUtf8(page);
                const QString html =
                    QString::fromUtf8(safe.data(), static_cast<qsizetype>(safe.size()));
                *sanitizeMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
                return *sanitizeMs + LayOut(html);
            });
            std::printf("%-22s %6zu %10.0f %10.0f %12.0f %10.1f\n", f.name, mib, got.firstMs,
                        got.ms - got.firstMs, got.ms, static_cast<double>(got.kib) / 1024);
            std::fflush(stdout);
        }
    }
}

// The box's own steps for one page, one by one: the code page 936 text to QString, to UTF-8, the
// sanitizer, back to QString, and setHtml with the layout.
void MeasureSteps(const std::string& filter) {
    for (const Family& f : Families()) {
        if (!filter.empty() && std::string(f.name).find(filter) == std::string::npos) continue;
        InChild([&](double*) {
            const std::string page = f.make(10 << 20);
            QElapsedTimer timer;
            timer.start();
            const QString text = quorlith::ToQString(quorlith::Text(page));
            const double decoded = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            const QByteArray utf8 = text.toUtf8();
            const double encoded = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            const std::string safe = quorlith::SanitizePageUtf8(
                std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
            const double sanitized = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            const QString html =
                QString::fromUtf8(safe.data(), static_cast<qsizetype>(safe.size()));
            const double laidOut = LayOut(html);
            std::printf(
                "%-22s 10 MiB: to QString %.0f ms, to UTF-8 %.0f ms, sanitize %.0f ms, "
                "setHtml and layout %.0f ms\n",
                f.name, decoded, encoded - decoded, sanitized - encoded, laidOut);
            std::fflush(stdout);
            return 0.0;
        });
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Each measurement forks first and makes its own application object.
    const std::string mode = argc > 1 ? argv[1] : "classes";
    const std::string filter = argc > 2 ? argv[2] : "";
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (mode == "pages") {
        MeasurePages(filter);
    } else if (mode == "steps") {
        MeasureSteps(filter);
    } else {
        MeasureClasses(filter);
    }
    return 0;
}

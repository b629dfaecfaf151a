// Fixtures the window's tests share: the demo site's page as a query leaves it for the box, and
// the desktop's font set for the length of a test.
#pragma once

#include <QApplication>
#include <QFont>

#include "query/SubmitQuery.h"
#include "text/Text.h"
#include "tools/demo-site/ResultPages.h"

namespace quorlith::apptest {

// The demo site's result page for its first candidate, as a query leaves it for the box.
inline Bytes DemoPage() {
    return ResultPage(Bytes(demosite::ResultPage(demosite::DemoCandidates().front())));
}

// The desktop's default font at a size in points for the length of a test.
class DesktopFont {
public:
    explicit DesktopFont(double points) : original_(QApplication::font()) {
        QFont font = original_;
        font.setPointSizeF(points);
        QApplication::setFont(font);
    }
    ~DesktopFont() { QApplication::setFont(original_); }
    DesktopFont(const DesktopFont&) = delete;
    DesktopFont& operator=(const DesktopFont&) = delete;

private:
    QFont original_;
};

}  // namespace quorlith::apptest

/*
 * Shows the program's one kind of user message: a modal box with an OK button, no owner window,
 * and an icon taken from the style bits, after converting the text and title to QString.
 */
#include "window/MessageBox.h"

#include <QMessageBox>

#include "query/WindowOperations.h"
#include "sheet/QtText.h"

namespace quorlith {

namespace {

QMessageBox::Icon IconForStyle(int32_t style) {
    // Only bits 0xF0 pick the icon; any other value there gives no icon.
    switch (style & 0xF0) {
        case kMessageBoxIconStop:
            return QMessageBox::Critical;
        case kMessageBoxIconQuestion:
            return QMessageBox::Question;
        case kMessageBoxIconWarning:
            return QMessageBox::Warning;
        case kMessageBoxIconInformation:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

}  // namespace

void ShowMessageBox(const Text& text, int32_t style, const Text& title) {
    QString shown = ToQString(text);
    // Each CR LF pair becomes one line break.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(IconForStyle(style), ToQString(title), shown, QMessageBox::Ok, nullptr);
    // The text is shown as it is, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    // Blocks until the box is dismissed.
    box.exec();
}

}  // namespace quorlith

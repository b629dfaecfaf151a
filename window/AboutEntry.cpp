/*
 * Builds the context-menu action whose trigger shows the about box with the application's version.
 */
#include "window/AboutEntry.h"

#include <QCoreApplication>

#include "query/WindowTexts.h"
#include "sheet/QtText.h"

namespace quorlith {

QAction* MakeAboutEntry(QObject* parent, WindowOperations& messages) {
    auto* entry = new QAction(ToQString(kAboutEntryText), parent);
    entry->setMenuRole(QAction::AboutRole);
    // messages is captured by reference, so it must outlive the action.
    QObject::connect(entry, &QAction::triggered, parent, [&messages] {
        messages.ShowMessageBox(AboutMessage(FromQString(QCoreApplication::applicationVersion())),
                                kMessageBoxIconInformation, kAboutTitle);
    });
    return entry;
}

}  // namespace quorlith

// AboutEntry: the result box's context-menu entry that says which Quorlith this is and under which
// licence it is released, in a message box over the window.
#pragma once

#include <QAction>

#include "query/WindowOperations.h"

namespace quorlith {

// The entry, owned by parent; its box says the application's version
// (QCoreApplication::applicationVersion(), set by start-up) through messages.
QAction* MakeAboutEntry(QObject* parent, WindowOperations& messages);

}  // namespace quorlith

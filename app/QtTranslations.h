// Qt's own translations, so that the texts the widgets bring themselves (the edit boxes' context
// menus, the message box's button) follow the desktop's language.
#pragma once

#include <QLocale>

class QTranslator;

namespace quorlith {

// Loads Qt's translations for the locale's languages from Qt's translations folder and installs
// them in the application. Returns the installed translator, owned by the application, or null
// when Qt has none for the locale (English needs none).
QTranslator* InstallQtTranslations(const QLocale& locale = QLocale());

}  // namespace quorlith

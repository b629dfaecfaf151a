// What the window keeps from one run to the next, in a settings store (QSettings): the zoom the
// student chose and the folder a score sheet was last saved into. Nothing typed into the boxes
// (ticket, identity or captcha) is ever kept.
#pragma once

#include <QSettings>
#include <QString>
#include <memory>
#include <optional>

namespace quorlith {

// The student's own store for the program: an INI file in the desktop's configuration folder
// ($XDG_CONFIG_HOME/quorlith/quorlith.ini; the roaming application data on Windows).
std::unique_ptr<QSettings> OpenUserSettings();

// The zoom kept, in percent; nothing when none is kept or what is kept is not a number.
std::optional<int> KeptZoomPercent(const QSettings& store);
void KeepZoomPercent(QSettings& store, int percent);
// The folder kept, as it was saved into; empty when none is kept.
QString KeptSaveFolder(const QSettings& store);
void KeepSaveFolder(QSettings& store, const QString& folder);

}  // namespace quorlith

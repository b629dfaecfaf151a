/*
 * Reads and writes two per-user values, the page zoom percent and the save folder, in an
 * INI-format QSettings store that OpenUserSettings creates.
 */
#include "window/KeptSettings.h"

namespace quorlith {

namespace {

const QString kZoomKey = QStringLiteral("view/zoomPercent");
const QString kSaveFolderKey = QStringLiteral("save/folder");

}  // namespace

std::unique_ptr<QSettings> OpenUserSettings() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("quorlith"), QStringLiteral("quorlith"));
}

std::optional<int> KeptZoomPercent(const QSettings& store) {
    bool number = false;
    // The conversion flag separates a missing or non-numeric value, which gives nullopt, from a
    // real zero.
    const int percent = store.value(kZoomKey).toInt(&number);
    if (!number) return std::nullopt;
    return percent;
}

void KeepZoomPercent(QSettings& store, int percent) {
    store.setValue(kZoomKey, percent);
}

QString KeptSaveFolder(const QSettings& store) {
    return store.value(kSaveFolderKey).toString();
}

void KeepSaveFolder(QSettings& store, const QString& folder) {
    store.setValue(kSaveFolderKey, folder);
}

}  // namespace quorlith

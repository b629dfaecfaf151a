#include "sheet/QtText.h"

#include <bit>
#include <cstring>
#include <string>

#include "codepage/CodePage.h"
#include "text/Bytes.h"

namespace quorlith {

// The conversions speak UTF-16LE; QString holds native-order units.
static_assert(std::endian::native == std::endian::little);

QString ToQString(const Text& text) {
    if (text.empty()) return QString();
    const Bytes utf16 = DecodeToUtf16(text, /*codePage=*/54936);
    std::u16string units(static_cast<size_t>(utf16.size()) / 2, u'\0');
    std::memcpy(units.data(), utf16.data(), units.size() * 2);
    // The value carries its zero unit; the string ends there.
    return QString::fromStdU16String(units.substr(0, units.find(u'\0')));
}

Text FromQString(const QString& text) {
    if (text.isEmpty()) return Text();
    // A value pasted from a web page carries no-break spaces where it shows spaces.
    QString spaced = text;
    spaced.replace(QChar(0x00A0), QLatin1Char(' '));
    Bytes utf16(spaced.utf16(), (static_cast<size_t>(spaced.size()) + 1) * 2);
    return EncodeFromUtf16(utf16, /*codePage=*/936);
}

}  // namespace quorlith

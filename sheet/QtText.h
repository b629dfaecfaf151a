// Crossings between code page 936 Text and Qt's QString, for what the widgets show and hold.
#pragma once

#include <QString>

#include "text/Text.h"

namespace quorlith {

// Code page 936 to Unicode, read as GB18030 (its superset): a page may also hold GB18030's
// four-byte codes, for characters code page 936 lacks. Bytes that are no valid character are
// replaced, never dropped.
QString ToQString(const Text& text);
// Unicode to code page 936; a character it cannot hold becomes "?", and the text ends before
// any U+0000. The no-break space, which code page 936 lacks, becomes the space it shows as.
Text FromQString(const QString& text);

}  // namespace quorlith

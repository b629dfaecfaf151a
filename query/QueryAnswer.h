// Reading the answer to a score query beyond its bytes: the HTTP status from the raw response
// headers, and whether the page declares itself UTF-8.
#pragma once

#include <cstdint>

#include "text/Bytes.h"
#include "text/Text.h"

namespace quorlith {

// The status code of the status line that begins the raw headers ("HTTP/1.1 503 Busy" gives
// 503); 0 when they begin with no status line (nothing was received).
int32_t HttpStatus(const Text& headers);

// True when the answer declares UTF-8: the charset of the headers' Content-Type line decides
// when it names one; otherwise the first <meta> tag with a charset in the page's first
// kCharsetSniffBytes bytes (<meta charset="utf-8"> or the http-equiv form). "utf-8" and "utf8",
// in any letter case, name UTF-8.
bool DeclaresUtf8(const Bytes& answer, const Text& headers);
inline constexpr int32_t kCharsetSniffBytes = 1024;

// The answer as GB18030 bytes, the encoding the page is shown in (its one- and two-byte codes
// are code page 936's, so the cut and the fragments fall where they do on a code page 936
// page): converted from UTF-8 when it declares UTF-8, each byte that is no UTF-8 then shown as
// U+FFFD and the rest kept; otherwise as it was received.
Bytes AnswerInGb18030(const Bytes& answer, const Text& headers);

}  // namespace quorlith

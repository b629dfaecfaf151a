// ConvertEncoding: the whole input converted between two character encodings named as iconv
// names them, all or nothing.
//
// Example: 中 from UTF-8 (E4 B8 AD) to GB18030 (D6 D0)
//   const Bytes utf8(std::string_view("\xE4\xB8\xAD"));
//   ConvertEncoding(utf8, "UTF-8", "GB18030") == Bytes(std::string_view("\xD6\xD0"));
#pragma once

#include "text/Bytes.h"
#include "text/Text.h"

namespace quorlith {

// Empty Bytes for empty input, for an encoding name that iconv does not know (the empty name
// included: it would stand for the locale's encoding), and for input holding an invalid
// sequence anywhere or an incomplete one at its end; otherwise every converted byte.
Bytes ConvertEncoding(const Bytes& input, const Text& from, const Text& to);

}  // namespace quorlith

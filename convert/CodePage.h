// Code-page conversions into code page 936, on glibc iconv and OpenCC. Invalid input is
// replaced, never rejected. UTF-16 Bytes are little-endian units ending with a zero unit that is
// part of the value.
#pragma once

#include <cstdint>
#include <optional>

#include "text/Bytes.h"
#include "text/Text.h"

namespace quorlith {

// Code pages by number: 65001 UTF-8, 936 GBK, 950 Big5; 0 stands for 936. Any other code page
// converts nothing: DecodeToUtf16 gives empty Bytes and EncodeFromUtf16 the empty text.
// Decoding puts U+FFFD in place of each invalid sequence; encoding puts "?" (U+FFFD in UTF-8) in
// place of each character the target cannot hold and of each unpaired surrogate.
Text Utf8ToGbk(const Text& text);
Text Big5ToSimplified(const Text& text);
// UTF-16LE with its terminator; codePage absent is 65001.
Bytes DecodeToUtf16(const Text& text, std::optional<int32_t> codePage = std::nullopt);
// Reads up to the first zero unit; codePage absent is 0 (that is, 936).
Text EncodeFromUtf16(const Bytes& utf16, std::optional<int32_t> codePage = std::nullopt);
// A character that code page 936 cannot hold becomes "?".
Text Big5ToGbk(const Text& text);
// Traditional characters mapped to simplified ones (OpenCC's traditional-to-simplified table).
Text ToSimplifiedChinese(const Text& text);
Bytes ZeroBytes(int32_t count);  // count <= 0: empty
Text SpaceText(int32_t count);   // count <= 0: empty

}  // namespace quorlith

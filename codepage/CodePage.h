// Code-page conversions into code page 936, on glibc iconv and OpenCC. Invalid input is
// replaced, never rejected. UTF-16 Bytes are little-endian units ending with a zero unit that is
// part of the value.
//
// Example:
//   Utf8ToGbk("\xE4\xB8\xAD") == "\xD6\xD0";  // 中
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "text/Bytes.h"
#include "text/Text.h"

namespace quorlith {

// UTF-8 to code page 936; an invalid sequence, or a character 936 cannot hold, becomes "?".
Text Utf8ToGbk(const Text& text);
// Big5 (code page 950) to code page 936 with traditional characters simplified.
Text Big5ToSimplified(const Text& text);
// UTF-8 to GB18030, which holds every Unicode character and whose one- and two-byte codes are
// code page 936's: nothing but what is no UTF-8 is lost, and each byte of that becomes one U+FFFD
// (84 31 A4 37) while the rest is kept. Zero bytes stay.
//   Utf8ToGb18030(Bytes("Zo\xC3\xAB\xFF")) == Bytes("Zo\x81\x30\x8A\x35\x84\x31\xA4\x37")
Bytes Utf8ToGb18030(const Bytes& utf8);
// The other way, for a page on its way to the screen: GB18030 read as DecodeToUtf16 reads code
// page 54936 (code page 936's one-byte euro sign kept), U+FFFD in place of each invalid
// sequence. One pass, without the UTF-16 step in between.
//   Gb18030ToUtf8("\xD6\xD0\x80") == Bytes("\xE4\xB8\xAD\xE2\x82\xAC")  // 中€
Bytes Gb18030ToUtf8(std::string_view gb18030);

// Code pages by number: 65001 UTF-8, 936 GBK, 950 Big5, 54936 GB18030; 0 stands for 936. Any
// other code page converts nothing. Decoding 54936 reads code page 936 text as it reads it as
// 936, the one-byte euro sign (80) included, and GB18030's four-byte codes besides.

// UTF-16LE with its terminator; codePage absent is 65001. U+FFFD in place of each invalid
// sequence; an unknown code page gives empty Bytes.
Bytes DecodeToUtf16(const Text& text, std::optional<int32_t> codePage = std::nullopt);
// Reads up to the first zero unit, never past the end; codePage absent is 0 (that is, 936).
// "?" (U+FFFD in UTF-8) in place of each character the target cannot hold and of each unpaired
// surrogate; an unknown code page gives the empty text.
Text EncodeFromUtf16(const Bytes& utf16, std::optional<int32_t> codePage = std::nullopt);
// UTF-16LE of a code page 936 text, with its zero terminator unless withoutTerminator.
// The empty text gives empty Bytes.
Bytes GbkToUtf16(const Text& text, bool withoutTerminator = false);
// Big5 to code page 936; a character that code page 936 cannot hold becomes "?".
Text Big5ToGbk(const Text& text);
// Traditional characters mapped to simplified ones (OpenCC's traditional-to-simplified table);
// the text unchanged when the table cannot be loaded.
Text ToSimplifiedChinese(const Text& text);
Bytes ZeroBytes(int32_t count);  // count <= 0: empty
Text SpaceText(int32_t count);   // count <= 0: empty

}  // namespace quorlith

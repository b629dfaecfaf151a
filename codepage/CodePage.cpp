#include "codepage/CodePage.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <opencc.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "codepage/CharsetStep.h"

namespace quorlith {

namespace {

// The names of the code pages this system uses; code page 0 is 936 here.
const char* CharsetOf(int32_t codePage) {
    switch (codePage) {
        case 65001:
            return "UTF-8";
        case 0:
        case 936:
            return "CP936";
        case 950:
            return "CP950";
        case 54936:
            return "GB18030";
        default:
            return nullptr;
    }
}

constexpr std::string_view kUtf16Replacement("\xFD\xFF", 2);            // U+FFFD, little-endian
constexpr std::string_view kUtf8Replacement("\xEF\xBF\xBD", 3);         // U+FFFD
constexpr std::string_view kGb18030Replacement("\x84\x31\xA4\x37", 4);  // U+FFFD
constexpr std::string_view kUtf16Euro("\xAC\x20", 2);                   // U+20AC, little-endian
constexpr std::string_view kUtf8Euro("\xE2\x82\xAC", 3);                // U+20AC

// --- how much of the input a replacement stands for --------------------------------------------
// Each function gets the input from the first byte the conversion stopped at and says how many
// bytes one replacement character takes the place of.

// The maximal part of a UTF-8 sequence that is still a valid beginning, or one byte.
size_t Utf8BadLength(std::string_view s) {
    const unsigned char c = static_cast<unsigned char>(s[0]);
    size_t need = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c == 0xE0) {
        need = 2;
        low = 0xA0;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
        need = 2;
    } else if (c == 0xED) {
        need = 2;
        high = 0x9F;
    } else if (c == 0xF0) {
        need = 3;
        low = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
        need = 3;
    } else if (c == 0xF4) {
        need = 3;
        high = 0x8F;
    } else {
        return 1;
    }
    size_t k = 1;
    while (k <= need && k < s.size()) {
        const unsigned char d = static_cast<unsigned char>(s[k]);
        if (d < low || d > high) break;
        low = 0x80;
        high = 0xBF;
        ++k;
    }
    return k;
}

// A lead byte with a byte after it in the second-byte range is one unknown character; anything
// else is one bad byte, so that an ASCII byte after a stray lead byte survives.
size_t GbkBadLength(std::string_view s) {
    const unsigned char c = static_cast<unsigned char>(s[0]);
    if (c >= 0x81 && c <= 0xFE && s.size() >= 2) {
        const unsigned char d = static_cast<unsigned char>(s[1]);
        if (d >= 0x40 && d <= 0xFE && d != 0x7F) return 2;
    }
    return 1;
}

// As in code page 936, and a lead byte, digit, lead byte, digit is one four-byte code, known
// or not.
size_t Gb18030BadLength(std::string_view s) {
    const auto at = [&s](size_t k) { return static_cast<unsigned char>(s[k]); };
    const auto isLead = [](unsigned char c) { return c >= 0x81 && c <= 0xFE; };
    const auto isDigit = [](unsigned char c) { return c >= 0x30 && c <= 0x39; };
    if (s.size() >= 4 && isLead(at(0)) && isDigit(at(1)) && isLead(at(2)) && isDigit(at(3))) {
        return 4;
    }
    return GbkBadLength(s);
}

// Every byte that is no part of a valid sequence is one replacement of its own.
size_t EachByte(std::string_view) {
    return 1;
}

size_t Big5BadLength(std::string_view s) {
    const unsigned char c = static_cast<unsigned char>(s[0]);
    if (c >= 0x81 && c <= 0xFE && s.size() >= 2) {
        const unsigned char d = static_cast<unsigned char>(s[1]);
        if ((d >= 0x40 && d <= 0x7E) || (d >= 0xA1 && d <= 0xFE)) return 2;
    }
    return 1;
}

// A surrogate pair is one character; any other unit stands alone.
size_t Utf16BadLength(std::string_view s) {
    if (s.size() >= 4) {
        const auto first = static_cast<unsigned>(static_cast<unsigned char>(s[0]) |
                                                 static_cast<unsigned char>(s[1]) << 8);
        const auto second = static_cast<unsigned>(static_cast<unsigned char>(s[2]) |
                                                  static_cast<unsigned char>(s[3]) << 8);
        if (first >= 0xD800 && first <= 0xDBFF && second >= 0xDC00 && second <= 0xDFFF) return 4;
    }
    return std::min<size_t>(2, s.size());
}

using BadLength = size_t (*)(std::string_view);

BadLength BadLengthOf(int32_t codePage) {
    switch (codePage) {
        case 65001:
            return Utf8BadLength;
        case 950:
            return Big5BadLength;
        case 54936:
            return Gb18030BadLength;
        default:
            return GbkBadLength;
    }
}

// A character of its own, in the target encoding, for one byte the source refuses; empty when
// the byte has none and is replaced.
using OwnCharacter = std::string_view (*)(unsigned char byte);

// Code page 936 has a one-byte euro sign that GB18030 lacks; text read as GB18030 keeps it.
std::string_view Cp936Euro(unsigned char byte) {
    return byte == 0x80 ? kUtf16Euro : std::string_view();
}
std::string_view Cp936EuroUtf8(unsigned char byte) {
    return byte == 0x80 ? kUtf8Euro : std::string_view();
}

// Converts the whole input, putting `replacement` in place of every sequence that is invalid
// in the source or has no counterpart in the target (or, for a byte ownCharacter knows, its own
// character); a conversion stops at the first such byte. Empty when the conversion is unknown.
std::string Convert(std::string_view input, const char* from, const char* to,
                    std::string_view replacement, BadLength badLength,
                    OwnCharacter ownCharacter = nullptr) {
    CharsetStep step(from, to);
    if (!step.valid()) return std::string();

    std::string out;
    out.reserve(input.size() * 2 + 4);
    while (!input.empty()) {
        const CharsetStep::Run run = step.Convert(input, out);
        input.remove_prefix(run.converted);
        if (run.failed || input.empty()) break;
        const std::string_view own =
            ownCharacter != nullptr ? ownCharacter(static_cast<unsigned char>(input[0])) : "";
        out.append(own.empty() ? replacement : own);
        input.remove_prefix(own.empty() ? std::min(input.size(), badLength(input)) : 1);
    }
    return out;
}

// The units of a UTF-16LE value up to its first zero unit, as bytes.
std::string_view UnitsBeforeTerminator(const Bytes& utf16) {
    const std::string_view bytes = utf16.view();
    size_t n = 0;
    while (n + 1 < bytes.size() && (bytes[n] != '\0' || bytes[n + 1] != '\0')) n += 2;
    return bytes.substr(0, n);
}

Text EncodeTo936(std::string_view utf16) {
    return Text(Convert(utf16, "UTF-16LE", "CP936", "?", Utf16BadLength));
}

#ifdef _WIN32

// Windows' own mapping of traditional characters to simplified ones (LCMapStringEx), on UTF-16.
class Simplifier {
public:
    static Simplifier& Instance() {
        static Simplifier instance;
        return instance;
    }

    // Empty optional when the mapping fails.
    std::optional<std::string> Convert(const std::string& utf8) {
        std::string units;
        if (CharsetStep("UTF-8", "UTF-16LE").Convert(utf8, units).converted != utf8.size())
            return std::nullopt;
        const auto* wide = reinterpret_cast<const wchar_t*>(units.data());
        const int length = static_cast<int>(units.size() / 2);
        const int count = LCMapStringEx(L"zh-CN", LCMAP_SIMPLIFIED_CHINESE, wide, length, nullptr,
                                        0, nullptr, nullptr, 0);
        if (count <= 0) return std::nullopt;
        std::wstring mapped(static_cast<size_t>(count), L'\0');
        if (LCMapStringEx(L"zh-CN", LCMAP_SIMPLIFIED_CHINESE, wide, length, mapped.data(), count,
                          nullptr, nullptr, 0) != count) {
            return std::nullopt;
        }
        std::string result;
        const std::string_view mappedBytes(reinterpret_cast<const char*>(mapped.data()),
                                           mapped.size() * 2);
        if (CharsetStep("UTF-16LE", "UTF-8").Convert(mappedBytes, result).converted !=
            mappedBytes.size()) {
            return std::nullopt;
        }
        return result;
    }
};

#else

// One OpenCC converter for the process, made on first use. The C interface does not promise
// that one converter may serve several threads at a time, so conversions take turns.
class Simplifier {
public:
    static Simplifier& Instance() {
        // Never destroyed: a worker thread may still convert while the process exits.
        static Simplifier* instance = new Simplifier();
        return *instance;
    }

    // Empty optional when OpenCC is unavailable or fails.
    std::optional<std::string> Convert(const std::string& utf8) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): (opencc_t)-1 is opencc_open's failure value.
        if (handle_ == reinterpret_cast<opencc_t>(-1)) return std::nullopt;
        std::lock_guard lock(mutex_);
        char* converted = opencc_convert_utf8(handle_, utf8.data(), utf8.size());
        if (converted == nullptr) return std::nullopt;
        std::string result(converted);
        opencc_convert_utf8_free(converted);
        return result;
    }

private:
    static constexpr const char* kTraditionalToSimplified = "/usr/share/opencc/t2s.json";

    Simplifier() : handle_(opencc_open(kTraditionalToSimplified)) {}

    opencc_t handle_;
    std::mutex mutex_;
};

#endif

}  // namespace

Text Utf8ToGbk(const Text& text) {
    return EncodeFromUtf16(DecodeToUtf16(text), /*codePage=*/936);
}

Text Big5ToSimplified(const Text& text) {
    return ToSimplifiedChinese(Big5ToGbk(text));
}

Bytes Utf8ToGb18030(const Bytes& utf8) {
    return Bytes(Convert(utf8.view(), "UTF-8", "GB18030", kGb18030Replacement, EachByte));
}

Bytes Gb18030ToUtf8(std::string_view gb18030) {
    return Bytes(
        Convert(gb18030, "GB18030", "UTF-8", kUtf8Replacement, Gb18030BadLength, Cp936EuroUtf8));
}

Bytes DecodeToUtf16(const Text& text, std::optional<int32_t> codePage) {
    const int32_t page = codePage.value_or(65001);
    const char* charset = CharsetOf(page);
    if (charset == nullptr) return Bytes();
    std::string units = Convert(text.view(), charset, "UTF-16LE", kUtf16Replacement,
                                BadLengthOf(page), page == 54936 ? Cp936Euro : nullptr);
    units.append(2, '\0');
    return Bytes(std::move(units));
}

Text EncodeFromUtf16(const Bytes& utf16, std::optional<int32_t> codePage) {
    const int32_t page = codePage.value_or(0);
    const char* charset = CharsetOf(page);
    if (charset == nullptr) return Text();
    const std::string_view replacement = page == 65001 ? kUtf8Replacement : "?";
    return Text(
        Convert(UnitsBeforeTerminator(utf16), "UTF-16LE", charset, replacement, Utf16BadLength));
}

Bytes GbkToUtf16(const Text& text, bool withoutTerminator) {
    if (text.empty()) return Bytes();
    Bytes utf16 = DecodeToUtf16(text, /*codePage=*/936);
    if (withoutTerminator) return BytesLeft(utf16, BytesLength(utf16) - 2);
    return utf16;
}

Text Big5ToGbk(const Text& text) {
    const std::string utf16 =
        Convert(text.view(), "CP950", "UTF-16LE", kUtf16Replacement, Big5BadLength);
    return EncodeTo936(utf16);
}

Text ToSimplifiedChinese(const Text& text) {
    if (text.empty()) return Text();
    const std::string utf8 = Convert(text.view(), "CP936", "UTF-8", kUtf8Replacement, GbkBadLength);
    std::optional<std::string> simplified = Simplifier::Instance().Convert(utf8);
    // Without the mapping the characters are still the right ones, only not simplified.
    if (!simplified) return text;
    return Text(Convert(*simplified, "UTF-8", "CP936", "?", Utf8BadLength));
}

Bytes ZeroBytes(int32_t count) {
    return BlankBytes(count);
}

Text SpaceText(int32_t count) {
    return BlankText(count);
}

}  // namespace quorlith

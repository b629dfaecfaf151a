// Properties of the text primitives on arbitrary code page 936 bytes.
#include <cmath>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "text/Text.h"

using namespace quorlith;
using quorlith::fuzz::Require;

namespace {

unsigned char Fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

bool SameAt(std::string_view text, size_t at, std::string_view sought, bool fold) {
    for (size_t i = 0; i < sought.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[at + i]);
        const auto b = static_cast<unsigned char>(sought[i]);
        if (fold ? Fold(a) != Fold(b) : a != b) return false;
    }
    return true;
}

// Character boundaries from offset b on: a byte 0x80 or above takes the next byte with it.
bool IsBoundaryFrom(std::string_view text, size_t b, size_t q) {
    size_t p = b;
    while (p < q) p += static_cast<unsigned char>(text[p]) >= 0x80 ? 2 : 1;
    return p == q;
}

void CheckFind(const Text& text, const Text& sought, int32_t start, bool ignoreCase) {
    const int32_t r = TextFind(text, sought, start, ignoreCase);
    const std::string_view t = text.view(), s = sought.view();
    const size_t b = start < 1 ? 0 : static_cast<size_t>(start - 1);
    if (r == -1) return;
    Require(r >= 1);
    const size_t at = static_cast<size_t>(r - 1);
    if (s.empty()) {
        Require(r == 1 && b < t.size());
        return;
    }
    // The sought bytes stand at r, on a character boundary counted from the scan's start.
    Require(at >= b && at + s.size() <= t.size());
    Require(SameAt(t, at, s, ignoreCase));
    Require(IsBoundaryFrom(t, b, at));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput in(data, size);
    const uint8_t flags = in.Byte();
    const int32_t start = in.Small();
    const int32_t count = in.Small();
    const Text sought(in.Part());
    const Text replacement(in.Part());
    const Text text(in.Rest());

    CheckFind(text, sought, start, flags & 1);

    // An empty replacement never makes a text longer; a count of 0 changes nothing.
    const bool caseSensitive = flags & 2;
    Require(TextReplace(text, sought, Text(), start, count, caseSensitive).size() <= text.size());
    Require(TextReplace(text, sought, replacement, start, 0, caseSensitive) == text);
    // Every replacement made stands in for one match, so the length grows by at most
    // (replacement - sought) per match, and matches cannot overlap.
    const Text replaced = TextReplace(text, sought, replacement, start, count, caseSensitive);
    if (!sought.empty() && replacement.size() <= sought.size())
        Require(replaced.size() <= text.size());

    // Trimming only ever removes bytes, from the ends.
    const Text trimmed = TextTrim(text);
    Require(trimmed.size() <= text.size());
    Require(text.view().find(trimmed.view()) != std::string_view::npos);
    if (!trimmed.empty()) Require(trimmed.view().front() != ' ');

    const Text lower = TextToLower(text);
    Require(lower.size() == text.size());

    // Folding and removing blanks never lengthens a text, leaves no blank at a character
    // boundary, and comes to rest after one pass.
    const Text typed = TextAsTyped(text);
    Require(typed.size() <= text.size());
    Require(TextAsTyped(typed) == typed);
    Require(TextFind(typed, " ") == -1 && TextFind(typed, "\xA1\xA1") == -1);

    // Without a digit (ASCII or full-width) there is no number to read.
    const double number = TextToNumber(text);
    Require(!std::isnan(number));
    const std::string_view t = text.view();
    bool hasDigit = t.find_first_of("0123456789") != std::string_view::npos;
    for (size_t p = t.find('\xA3'); p != std::string_view::npos; p = t.find('\xA3', p + 1))
        if (p + 1 < t.size() && t[p + 1] >= '\xB0' && t[p + 1] <= '\xB9')
            hasDigit = true;  // full-width
    if (!hasDigit) Require(number == 0);

    const Text spliced = TextSplice(text, start, count, replacement);
    Require(spliced.size() <= text.size() + replacement.size());
    return 0;
}

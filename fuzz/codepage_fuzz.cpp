// Properties of the code-page conversions on arbitrary bytes.
#include <cstdlib>

#include "FuzzInput.h"
#include "codepage/CodePage.h"

using namespace quorlith;
using quorlith::fuzz::Require;

namespace {

bool IsAscii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput in(data, size);
    const uint8_t which = in.Byte();
    const Text text(in.Rest());

    // UTF-16 results are whole units ending with the zero unit.
    static const int32_t pages[] = {65001, 936, 950, 0, 54936};
    const Bytes utf16 = DecodeToUtf16(text, pages[which % 5]);
    Require(utf16.size() >= 2 && utf16.size() % 2 == 0);
    Require(utf16.view().substr(utf16.view().size() - 2) == std::string_view("\0\0", 2));

    const Text gbk = Utf8ToGbk(text);
    const Text simplified = Big5ToSimplified(text);
    (void)EncodeFromUtf16(Bytes(text.view()), pages[(which / 5) % 5]);
    const Bytes gb18030 = Utf8ToGb18030(Bytes(text.view()));

    // Plain ASCII passes through every conversion unchanged.
    if (IsAscii(text.view())) {
        Require(gbk == text);
        Require(simplified == text);
        Require(ToSimplifiedChinese(text) == text);
        Require(gb18030 == Bytes(text.view()));
    }
    return 0;
}

#include <unicode/ucnv.h>
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "codepage/CharsetStep.h"

namespace quorlith {

namespace {

constexpr UINT kUtf16 = 1200;  // UTF-16LE: taken and given as it is
// GB18030 goes through ICU's converter: the system's code page 54936 is not everywhere (Wine has
// none), and the pages are shown through it.
constexpr UINT kGb18030 = 54936;

// ICU's GB18030 converter, stopping at the first sequence that does not convert (instead of
// putting a substitute in its place).
class Gb18030Converter {
public:
    Gb18030Converter() {
        UErrorCode status = U_ZERO_ERROR;
        converter_ = ucnv_open("GB18030", &status);
        if (U_FAILURE(status)) {
            converter_ = nullptr;
            return;
        }
        ucnv_setToUCallBack(converter_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                            &status);
        ucnv_setFromUCallBack(converter_, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                              &status);
        if (U_FAILURE(status)) {
            ucnv_close(converter_);
            converter_ = nullptr;
        }
    }
    ~Gb18030Converter() {
        if (converter_ != nullptr) ucnv_close(converter_);
    }
    Gb18030Converter(const Gb18030Converter&) = delete;
    Gb18030Converter& operator=(const Gb18030Converter&) = delete;

    bool valid() const { return converter_ != nullptr; }

    // False when a sequence is invalid.
    bool Decode(std::string_view bytes, std::wstring& units) {
        ucnv_reset(converter_);
        const auto length = static_cast<int32_t>(bytes.size());
        UErrorCode status = U_ZERO_ERROR;
        // At most one UTF-16 unit per byte: a four-byte code is one character, two units at most.
        units.resize(bytes.size() + 1);
        const int32_t count =
            ucnv_toUChars(converter_, reinterpret_cast<UChar*>(units.data()),
                          static_cast<int32_t>(units.size()), bytes.data(), length, &status);
        if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return false;
        units.resize(static_cast<size_t>(count));
        return true;
    }

    // False when a unit has no code (a lone surrogate).
    bool Encode(const std::wstring& units, std::string& out) {
        ucnv_reset(converter_);
        const auto length = static_cast<int32_t>(units.size());
        UErrorCode status = U_ZERO_ERROR;
        // At most four bytes per unit (a two-unit character takes four).
        std::string bytes(units.size() * 4 + 1, '\0');
        const int32_t count =
            ucnv_fromUChars(converter_, bytes.data(), static_cast<int32_t>(bytes.size()),
                            reinterpret_cast<const UChar*>(units.data()), length, &status);
        if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return false;
        out.append(bytes.data(), static_cast<size_t>(count));
        return true;
    }

private:
    UConverter* converter_ = nullptr;
};

// The code page of an encoding's name; 0 for a name this program does not use.
UINT CodePageOf(const char* name) {
    if (std::strcmp(name, "UTF-8") == 0) return CP_UTF8;
    if (std::strcmp(name, "UTF-16LE") == 0) return kUtf16;
    if (std::strcmp(name, "CP936") == 0) return 936;
    if (std::strcmp(name, "CP950") == 0) return 950;
    if (std::strcmp(name, "GB18030") == 0) return kGb18030;
    return 0;
}

// The length of the character that starts `s` by the encoding's structure alone (whether it is
// valid, the conversion says); longer than `s` when `s` ends inside it.
size_t CharacterLength(UINT codePage, std::string_view s) {
    const auto at = [&s](size_t k) { return static_cast<unsigned char>(s[k]); };
    const auto isLead = [](unsigned char c) { return c >= 0x81 && c <= 0xFE; };
    switch (codePage) {
        case CP_UTF8: {
            const unsigned char c = at(0);
            if (c >= 0xC2 && c <= 0xDF) return 2;
            if (c >= 0xE0 && c <= 0xEF) return 3;
            if (c >= 0xF0 && c <= 0xF4) return 4;
            return 1;
        }
        case kUtf16:
            if (s.size() >= 4) {
                const unsigned first = at(0) | at(1) << 8;
                if (first >= 0xD800 && first <= 0xDBFF) return 4;
            }
            return 2;
        case kGb18030:
            if (s.size() >= 2 && isLead(at(0)) && at(1) >= 0x30 && at(1) <= 0x39) return 4;
            return isLead(at(0)) ? 2 : 1;
        default:  // 936, 950
            return isLead(at(0)) ? 2 : 1;
    }
}

// The units of `bytes` (whole characters of `from`) in UTF-16; false when one is invalid.
bool Decode(UINT from, std::string_view bytes, std::wstring& units, Gb18030Converter* gb18030) {
    if (from == kGb18030) return gb18030->Decode(bytes, units);
    if (from == kUtf16) {
        if (bytes.size() % 2 != 0) return false;
        units.resize(bytes.size() / 2);
        std::memcpy(units.data(), bytes.data(), bytes.size());
        // A lone surrogate is no character.
        for (size_t i = 0; i < units.size(); ++i) {
            const wchar_t u = units[i];
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                    return false;
                ++i;
            } else if (u >= 0xDC00 && u <= 0xDFFF) {
                return false;
            }
        }
        return true;
    }
    const int length = static_cast<int>(bytes.size());
    const int count =
        MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (count <= 0) return false;
    units.resize(static_cast<size_t>(count));
    return MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, bytes.data(), length, units.data(),
                               count) == count;
}

// Appends the units in `to`; false when one has no counterpart there.
bool Encode(UINT to, const std::wstring& units, std::string& out, Gb18030Converter* gb18030) {
    if (to == kGb18030) return gb18030->Encode(units, out);
    if (to == kUtf16) {
        out.append(reinterpret_cast<const char*>(units.data()), units.size() * 2);
        return true;
    }
    const int length = static_cast<int>(units.size());
    // Best-fit mappings (é to e) would hide a character the target lacks: none are made.
    const bool exact = to != CP_UTF8;
    const DWORD flags = exact ? WC_NO_BEST_FIT_CHARS : WC_ERR_INVALID_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* used = exact ? &usedDefault : nullptr;
    const int count =
        WideCharToMultiByte(to, flags, units.data(), length, nullptr, 0, nullptr, used);
    if (count <= 0 || usedDefault) return false;
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(count));
    return WideCharToMultiByte(to, flags, units.data(), length, out.data() + start, count, nullptr,
                               used) == count &&
           !usedDefault;
}

}  // namespace

struct CharsetStep::State {
    UINT from = 0;
    UINT to = 0;
    // Characters per call to the conversions: doubled after a run that converts, halved on one
    // that does not, and kept from call to call, so that input full of bad sequences costs a
    // call or two per sequence and clean input a call per many thousand characters.
    size_t run = 64;
    // When either side is GB18030.
    std::unique_ptr<Gb18030Converter> gb18030;
};

CharsetStep::CharsetStep(const char* from, const char* to) : state_(std::make_unique<State>()) {
    state_->from = CodePageOf(from);
    state_->to = CodePageOf(to);
    if (state_->from == kGb18030 || state_->to == kGb18030) {
        state_->gb18030 = std::make_unique<Gb18030Converter>();
        if (!state_->gb18030->valid()) state_->from = 0;
    }
}

CharsetStep::~CharsetStep() = default;

bool CharsetStep::valid() const {
    return state_->from != 0 && state_->to != 0;
}

CharsetStep::Run CharsetStep::Convert(std::string_view input, std::string& out) {
    constexpr size_t kLongestRun = 32768;
    Run run;
    if (!valid()) {
        run.failed = true;
        return run;
    }
    State& state = *state_;
    std::wstring units;
    std::string converted;
    size_t at = 0;
    while (at < input.size()) {
        // As many whole characters as the run holds, and not past the end.
        const std::string_view rest = input.substr(at);
        size_t bytes = 0;
        size_t characters = 0;
        while (characters < state.run && bytes < rest.size()) {
            const size_t length = CharacterLength(state.from, rest.substr(bytes));
            if (bytes + length > rest.size()) break;  // ends inside a character
            bytes += length;
            ++characters;
        }
        if (characters == 0) break;  // the input ends inside the next character
        converted.clear();
        if (Decode(state.from, rest.substr(0, bytes), units, state.gb18030.get()) &&
            Encode(state.to, units, converted, state.gb18030.get())) {
            out += converted;
            at += bytes;
            state.run = std::min(state.run * 2, kLongestRun);
            continue;
        }
        if (characters == 1) break;  // this character is the one that does not convert
        state.run = std::max<size_t>(characters / 2, 1);
    }
    run.converted = at;
    return run;
}

}  // namespace quorlith

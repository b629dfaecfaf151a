// CharsetStep: one conversion between two character encodings, a run at a time: it converts from
// the start of its input as far as it can and says where it stopped, so that the caller decides
// what stands in for the sequence it stopped at. On Linux it is glibc's iconv, and the encodings
// are named as iconv names them; on Windows it is MultiByteToWideChar and WideCharToMultiByte,
// and the names are those this program uses: "UTF-8", "UTF-16LE", "CP936", "CP950" and
// "GB18030" (code pages 65001, 936, 950 and 54936).
//
// Example: 中 then a stray byte, UTF-8 to code page 936
//   CharsetStep step("UTF-8", "CP936");
//   std::string out;
//   const CharsetStep::Run run = step.Convert("\xE4\xB8\xAD\xFF", out);
//   // run.converted == 3, run.failed == false, out == "\xD6\xD0"
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quorlith {

class CharsetStep {
public:
    CharsetStep(const char* from, const char* to);
    ~CharsetStep();
    CharsetStep(const CharsetStep&) = delete;
    CharsetStep& operator=(const CharsetStep&) = delete;

    // False when the conversion is unknown.
    bool valid() const;

    struct Run {
        // Bytes of the input converted, whole characters; fewer than the input's size when the
        // next sequence is invalid in the source, incomplete at the input's end, or has no
        // counterpart in the target.
        size_t converted = 0;
        // True when the conversion broke down for another reason: nothing further converts.
        bool failed = false;
    };
    // Appends to `out` what the input converts to, up to where it stops. Each call starts from
    // the encodings' initial state.
    Run Convert(std::string_view input, std::string& out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quorlith

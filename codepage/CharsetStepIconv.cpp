/*
 * Implements CharsetStep on glibc iconv: a State owns an IconvHandle opened for the two encodings,
 * and Convert resets it, pushes the input through an 8 KiB stack buffer, appending each filled
 * part to the caller's string, and stops at the first sequence iconv rejects.
 */
#include <iconv.h>

#include <cerrno>

#include "codepage/CharsetStep.h"
#include "codepage/IconvHandle.h"

namespace quorlith {

struct CharsetStep::State {
    State(const char* from, const char* to) : handle(from, to) {}
    IconvHandle handle;
};

CharsetStep::CharsetStep(const char* from, const char* to)
    : state_(std::make_unique<State>(from, to)) {}

CharsetStep::~CharsetStep() = default;

bool CharsetStep::valid() const {
    return state_->handle.valid();
}

CharsetStep::Run CharsetStep::Convert(std::string_view input, std::string& out) {
    Run run;
    if (!valid()) {
        run.failed = true;
        return run;
    }
    iconv_t raw = state_->handle.get();
    iconv(raw, nullptr, nullptr, nullptr, nullptr);  // the initial state
    char buffer[8192];
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(raw, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        // E2BIG only means the buffer filled: the loop drains it and goes on; any other -1 ends
        // the run.
        if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // EILSEQ and EINVAL are the stops the caller handles, invalid or incomplete input; any
        // other errno counts as failure.
        run.failed = errno != EILSEQ && errno != EINVAL;
        break;
    }
    run.converted = input.size() - inLeft;
    // The shift sequence is written only after the whole input converted, so a stopped run leaves
    // the state for the caller's substitute.
    if (inLeft == 0) {
        // What a stateful encoding still holds (the shift back to its initial state).
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        iconv(raw, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
    }
    return run;
}

}  // namespace quorlith

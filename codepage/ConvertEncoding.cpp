#include "codepage/ConvertEncoding.h"

#include <string>

#include "codepage/CharsetStep.h"

namespace quorlith {

Bytes ConvertEncoding(const Bytes& input, const Text& from, const Text& to) {
    if (input.empty() || from.empty() || to.empty()) return Bytes();
    CharsetStep step(/*from=*/from.c_str(), /*to=*/to.c_str());
    if (!step.valid()) return Bytes();
    std::string out;
    out.reserve(static_cast<size_t>(input.size()) * 2 + 16);
    const CharsetStep::Run run = step.Convert(input.view(), out);
    // A sequence that does not convert, anywhere: nothing survives.
    if (run.failed || run.converted != input.view().size()) return Bytes();
    return Bytes(std::move(out));
}

}  // namespace quorlith

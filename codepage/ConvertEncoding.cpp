#include "codepage/ConvertEncoding.h"

#include <cerrno>
#include <string>

#include "codepage/IconvHandle.h"

namespace quorlith {

Bytes ConvertEncoding(const Bytes& input, const Text& from, const Text& to) {
    if (input.empty() || from.empty() || to.empty()) return Bytes();
    IconvHandle cd(/*from=*/from.c_str(), /*to=*/to.c_str());
    if (!cd.valid()) return Bytes();

    std::string out(static_cast<size_t>(input.size()) * 2 + 16, '\0');
    size_t used = 0;
    char* in = const_cast<char*>(input.data());
    size_t inLeft = static_cast<size_t>(input.size());
    // The second pass (null input) flushes what a stateful encoding still holds.
    for (bool flushing = false;;) {
        char* outPtr = out.data() + used;
        size_t outLeft = out.size() - used;
        size_t r = flushing ? iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft)
                            : iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft);
        used = out.size() - outLeft;
        if (r == static_cast<size_t>(-1)) {
            if (errno != E2BIG) return Bytes();  // EILSEQ, EINVAL: nothing survives
            out.resize(out.size() * 2);
            continue;
        }
        if (flushing) break;
        flushing = true;
    }
    out.resize(used);
    return Bytes(std::move(out));
}

}  // namespace quorlith

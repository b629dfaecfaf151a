/*
 * Converts bytes from one named encoding to another with iconv, whose conversion descriptor
 * IconvHandle opens and closes. Empty input, an empty encoding name, a pair iconv cannot open, or
 * any input it cannot convert all give empty bytes.
 */
#include "app/ConvertEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <string>

namespace quorlith {

namespace {

class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (valid()) iconv_close(cd_);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

}  // namespace

Bytes ConvertEncoding(const Bytes& input, const Text& from, const Text& to) {
    if (input.empty() || from.empty() || to.empty()) return Bytes();
    IconvHandle cd(to.c_str(), from.c_str());
    if (!cd.valid()) return Bytes();

    // The buffer starts at twice the input plus 16 bytes (36 for a 10-byte input) and doubles
    // whenever iconv reports E2BIG. Because in and inLeft keep their progress, the next pass
    // resumes where the last one stopped.
    std::string out(static_cast<size_t>(input.size()) * 2 + 16, '\0');
    size_t used = 0;
    char* in = const_cast<char*>(input.data());
    size_t inLeft = static_cast<size_t>(input.size());
    // The second pass (null input) flushes what a stateful encoding still holds.
    for (bool flushing = false;;) {
        // This is recomputed on each pass because resize may move the string's storage.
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

// IconvHandle: one glibc iconv conversion descriptor, taken from a process-wide pool of idle
// descriptors and given back, reset, when the handle goes. A descriptor holds conversion state
// and serves one thread at a time; the pool lets many threads convert at once.
//
// Example:
//   char in[] = "\xE4\xB8\xAD";  // 中 in UTF-8
//   char out[8];
//   char* inNext = in;
//   char* outNext = out;
//   size_t inLeft = 3, outLeft = sizeof out;
//   IconvHandle cd("UTF-8", "CP936");
//   if (cd.valid()) iconv(cd.get(), &inNext, &inLeft, &outNext, &outLeft);  // out: D6 D0
#pragma once

#include <iconv.h>

namespace quorlith {

class IconvHandle {
public:
    // Converts from the encoding `from` to `to`, named as iconv names them.
    IconvHandle(const char* from, const char* to);
    ~IconvHandle();
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    // False when iconv knows no such conversion.
    // NOLINTNEXTLINE(performance-no-int-to-ptr): (iconv_t)-1 is iconv_open's failure value.
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    const char* from_;
    const char* to_;
    iconv_t cd_;
};

}  // namespace quorlith

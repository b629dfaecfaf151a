// Bytes: a length-counted byte string that may hold zero bytes, and the operations on it.
// BytesToText and TextToBytes are the only crossings between Bytes and Text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "text/Text.h"

namespace quorlith {

class Bytes {
public:
    Bytes() = default;
    explicit Bytes(std::string bytes) : bytes_(std::move(bytes)) {}
    explicit Bytes(std::string_view bytes) : bytes_(bytes) {}
    Bytes(const void* data, size_t n) : bytes_(static_cast<const char*>(data), n) {}

    const std::string& str() const { return bytes_; }
    // For building a value in place (appending a body as it arrives).
    std::string& raw() { return bytes_; }
    std::string_view view() const { return bytes_; }
    const char* data() const { return bytes_.data(); }
    int32_t size() const { return static_cast<int32_t>(bytes_.size()); }
    bool empty() const { return bytes_.empty(); }

    friend bool operator==(const Bytes& a, const Bytes& b) = default;

private:
    std::string bytes_;
};

int32_t BytesLength(const Bytes& bytes);
Bytes BytesLeft(const Bytes& bytes, int32_t n);   // n < 0 counts as 0
Bytes BytesRight(const Bytes& bytes, int32_t n);  // n < 0 counts as 0
// The parts joined in order, built in a single allocation.
Bytes BytesConcat(std::initializer_list<std::string_view> parts);
template <class... Parts>
Bytes BytesConcat(const Parts&... parts) {
    return BytesConcat({parts.view()...});
}
bool BytesEqual(const Bytes& a, const Bytes& b);
Bytes BlankBytes(int32_t n);  // n <= 0: empty; otherwise n zero bytes

// The bytes before the first zero byte, or all of them.
Text BytesToText(const Bytes& bytes);
Text BytesToText(Bytes&& bytes);
Bytes TextToBytes(const Text& text);

}  // namespace quorlith

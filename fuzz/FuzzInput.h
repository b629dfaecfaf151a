// Splits a fuzzer's bytes into the arguments of the routine under test, and checks the
// properties the routine must keep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace quorlith::fuzz {

// A property that does not hold: the fuzzer stops and keeps the input.
inline void Require(bool ok) {
    if (!ok) std::abort();
}

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}

    // One byte, 0 when the input is used up.
    uint8_t Byte() {
        if (rest_.empty()) return 0;
        const uint8_t b = static_cast<uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }
    // A small signed number, for positions and counts around the text's length.
    int32_t Small() { return static_cast<int8_t>(Byte()); }
    // The bytes up to the next 0xFF separator (or the end); the separator is consumed.
    std::string_view Part() {
        const size_t cut = rest_.find('\xFF');
        const std::string_view part = rest_.substr(0, cut);
        rest_.remove_prefix(cut == std::string_view::npos ? rest_.size() : cut + 1);
        return part;
    }
    std::string_view Rest() {
        const std::string_view all = rest_;
        rest_ = {};
        return all;
    }

private:
    std::string_view rest_;
};

}  // namespace quorlith::fuzz

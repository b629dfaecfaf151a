/*
 * Free functions over Bytes: length, left and right slices, joining, comparison, zero-filled
 * buffers and the conversions to and from Text.
 */
#include "text/Bytes.h"

#include <algorithm>

namespace quorlith {

int32_t BytesLength(const Bytes& bytes) {
    return bytes.size();
}

Bytes BytesLeft(const Bytes& bytes, int32_t n) {
    if (n <= 0) return Bytes();
    // substr clamps the count, so an n past the end gives every byte.
    return Bytes(bytes.view().substr(0, static_cast<size_t>(n)));
}

Bytes BytesRight(const Bytes& bytes, int32_t n) {
    if (n <= 0) return Bytes();
    // Clamped so that size minus take never underflows: with 3 bytes, n = 5 gives all 3.
    const size_t take = std::min(static_cast<size_t>(n), bytes.view().size());
    return Bytes(bytes.view().substr(bytes.view().size() - take));
}

Bytes BytesConcat(std::initializer_list<std::string_view> parts) {
    size_t total = 0;
    for (std::string_view part : parts) total += part.size();
    std::string joined;
    joined.reserve(total);
    // Capacity was reserved for the total, so these appends never reallocate.
    for (std::string_view part : parts) joined.append(part);
    return Bytes(std::move(joined));
}

bool BytesEqual(const Bytes& a, const Bytes& b) {
    return a.view() == b.view();
}

Bytes BlankBytes(int32_t n) {
    // A count of zero or less gives empty bytes, so a negative n is never cast to size_t.
    if (n <= 0) return Bytes();
    return Bytes(std::string(static_cast<size_t>(n), '\0'));
}

Text BytesToText(const Bytes& bytes) {
    return Text(bytes.view());
}

Text BytesToText(Bytes&& bytes) {
    return Text(std::move(bytes.raw()));
}

Bytes TextToBytes(const Text& text) {
    return Bytes(text.view());
}

}  // namespace quorlith

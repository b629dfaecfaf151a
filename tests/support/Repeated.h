// Long pages and texts for the tests: a piece repeated.
#pragma once

#include <string>
#include <string_view>

namespace quorlith {

// The piece n times over; empty for n <= 0.
inline std::string Repeat(std::string_view piece, int n) {
    std::string all;
    if (n <= 0) return all;
    all.reserve(piece.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) all.append(piece);
    return all;
}

}  // namespace quorlith

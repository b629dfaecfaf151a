// Long texts for the text tests: a piece repeated.
#pragma once

#include <string>
#include <string_view>

#include "text/Text.h"

namespace quorlith {

// The piece n times over, as one text.
inline Text Repeat(std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out.append(piece);
    return Text(std::move(out));
}

}  // namespace quorlith

// Readable failure messages: Text and Bytes printed as quoted strings.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "text/Bytes.h"
#include "text/Text.h"

namespace quorlith {

inline void PrintTo(const Text& text, std::ostream* os) {
    *os << testing::PrintToString(text.str());
}

inline void PrintTo(const Bytes& bytes, std::ostream* os) {
    *os << testing::PrintToString(bytes.str());
}

}  // namespace quorlith

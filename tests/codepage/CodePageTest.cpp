#include "convert/CodePage.h"

#include <gtest/gtest.h>

namespace quorlith {
namespace {

TEST(CodePage, QuickCases) {
    EXPECT_EQ(Utf8ToGbk("\xE4\xB8\xAD\xE6\x96\x87"), Text("\xD6\xD0\xCE\xC4"));
    EXPECT_EQ(Big5ToSimplified("\xBE\xC7\xB2\xDF"), Text("\xD1\xA7\xCF\xB0"));
    EXPECT_EQ(Big5ToGbk("\xBE\xC7"), Text("\x8C\x57"));
    EXPECT_EQ(DecodeToUtf16("A"), Bytes(std::string_view("A\0\0\0", 4)));
    EXPECT_EQ(DecodeToUtf16("\xD6\xD0", 936), Bytes(std::string_view("\x2D\x4E\0\0", 4)));
}

}  // namespace
}  // namespace quorlith

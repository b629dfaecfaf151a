#include <gtest/gtest.h>

#include "text/Text.h"

namespace quorlith {
namespace {

struct FindCase {
    const char* name;
    Text text;
    Text sought;
    std::optional<int32_t> start;
    bool ignoreCase;
    int32_t expected;
};

class TextFindTable : public testing::TestWithParam<FindCase> {};

TEST_P(TextFindTable, FindsAtCharacterBoundaries) {
    const FindCase& c = GetParam();
    EXPECT_EQ(TextFind(c.text, c.sought, c.start, c.ignoreCase), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextFindTable,
    testing::Values(FindCase{"EmptySoughtFromOne", "abc", "", 1, false, 1},
                    FindCase{"EmptySoughtFromTwoStillOne", "abc", "", 2, false, 1},
                    FindCase{"EmptySoughtInEmpty", "", "", std::nullopt, false, -1},
                    FindCase{"EmptySoughtPastEnd", "abc", "", 4, false, -1},
                    FindCase{"FromFourFindsSecond", "abcabc", "c", 4, false, 6},
                    FindCase{"StartZeroIsFirstByte", "abc", "a", 0, false, 1},
                    FindCase{"StartNegativeIsFirstByte", "abc", "a", -7, false, 1},
                    FindCase{"SecondByteNeverStartsMatch",
                             "\xB0"
                             "A",
                             "A", std::nullopt, false, -1},
                    FindCase{"CaseSensitiveMiss", "ABC", "bc", std::nullopt, false, -1},
                    FindCase{"IgnoreCaseHit", "ABC", "bc", std::nullopt, true, 2},
                    FindCase{"NotFound", "abc", "d", std::nullopt, false, -1}),
    [](const auto& info) { return info.param.name; });

TEST(TextReplace, NamedCases) {
    EXPECT_EQ(TextReplace("aXbXc", "X"), Text("abc"));
    EXPECT_EQ(TextReplace("aXbXc", "X", "", 1, 1), Text("abXc"));
    EXPECT_EQ(TextReplace("aXbXc", "X", "", 1, 0), Text("aXbXc"));
    EXPECT_EQ(TextReplace("aXbXc", "", "Q"), Text("aXbXc"));
    EXPECT_EQ(TextReplace("aXbXc", "X", "", 3), Text("aXbc"));
    EXPECT_EQ(TextReplace("aXb", "x"), Text("ab"));
    EXPECT_EQ(TextReplace("aXb", "x", "", 1, -1, true), Text("aXb"));
}

}  // namespace
}  // namespace quorlith

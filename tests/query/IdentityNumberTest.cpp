// The identity-card number's check character: which 18-character numbers it finds wrong, and
// which texts it leaves alone because they are no number it can judge.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "query/IdentityNumber.h"

namespace quorlith {
namespace {

struct CheckRow {
    const char* name;
    const char* number;
    std::optional<char> checkCharacter;  // what the first 17 characters call for
    bool wrong;                          // HasWrongCheckCharacter

    friend void PrintTo(const CheckRow& row, std::ostream* os) { *os << row.name; }
};

class IdentityCheck : public testing::TestWithParam<CheckRow> {};

TEST_P(IdentityCheck, FindsOnlyAWrongLastCharacterOfEighteen) {
    const CheckRow& row = GetParam();
    EXPECT_EQ(IdentityCheckCharacter(row.number), row.checkCharacter);
    EXPECT_EQ(HasWrongCheckCharacter(row.number), row.wrong);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, IdentityCheck,
    testing::Values(
        // right: a digit, and 10 written as X or x
        CheckRow{"RightDigit", "440304199001011233", '3', false},
        CheckRow{"RightSix", "320102198511204566", '6', false},
        CheckRow{"RightZero", "110101200001010010", '0', false},
        CheckRow{"RightCapitalX", "11010519491231002X", 'X', false},
        CheckRow{"RightSmallX", "11010519491231002x", 'X', false},
        // wrong: a digit off by one, X where a digit belongs, a digit where X belongs
        CheckRow{"WrongDigit", "440304199001011234", '3', true},
        CheckRow{"XWhereADigitBelongs", "44030419900101123X", '3', true},
        CheckRow{"DigitWhereXBelongs", "110105194912310021", 'X', true},
        CheckRow{"LetterAsCheckCharacter", "44030419900101123A", '3', true},
        // the demo site's four candidates, and the numbers they had before their check
        // characters were put right
        CheckRow{"DemoCandidate1", "110101200001010010", '0', false},
        CheckRow{"DemoCandidate2", "110101200003150025", '5', false},
        CheckRow{"DemoCandidate3", "110101199912310035", '5', false},
        CheckRow{"DemoCandidate4", "31010120000229004X", 'X', false},
        CheckRow{"FormerDemoCandidate1", "110101200001010011", '0', true},
        CheckRow{"FormerDemoCandidate4", "11010120000229004X", '2', true},
        // not 18 characters: nothing to judge, though 17 digits have a check character
        CheckRow{"Empty", "", std::nullopt, false},
        CheckRow{"SixteenDigits", "4403041990010112", std::nullopt, false},
        CheckRow{"SeventeenDigits", "44030419900101123", '3', false},
        CheckRow{"NineteenCharacters", "4403041990010112345", '3', false},
        CheckRow{"FifteenDigitOldNumber", "440304900101123", std::nullopt, false},
        // letters, blanks or a two-byte character inside the first 17
        CheckRow{"LetterInside", "4403041990A1011234", std::nullopt, false},
        CheckRow{"XInside", "44030419900X011234", std::nullopt, false},
        CheckRow{"MinusInside", "440304-9900101123", std::nullopt, false},
        CheckRow{"SpaceFirst", " 44030419900101123", std::nullopt, false},
        CheckRow{"TwoByteCharacterInside", "440304199001\xA3\xB1\x31\x32\x33\x34", std::nullopt,
                 false}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorlith

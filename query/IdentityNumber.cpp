/*
 * Computes an identity number's check character from a weighted digit sum, and flags 18-byte
 * numbers whose last byte disagrees with it.
 */
#include "query/IdentityNumber.h"

#include <array>
#include <cstddef>

namespace quorlith {

namespace {

constexpr std::array<int, 17> kWeights = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
constexpr char kCheckCharacters[] = "10X98765432";

}  // namespace

std::optional<char> IdentityCheckCharacter(const Text& number) {
    const std::string_view digits = number.view();
    // Only the first 17 bytes are read, so a longer input still gets a check character.
    if (digits.size() < kWeights.size()) return std::nullopt;
    int sum = 0;
    for (size_t i = 0; i < kWeights.size(); ++i) {
        if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
        sum += (digits[i] - '0') * kWeights[i];
    }
    // The sum lies between 0 and 17·9·10, so the index stays within 0 to 10: for
    // "11010519491231002" the sum 167 leaves 2, giving 'X'.
    return kCheckCharacters[sum % 11];
}

bool HasWrongCheckCharacter(const Text& number) {
    if (number.size() != 18) return false;
    const std::optional<char> check = IdentityCheckCharacter(number);
    if (!check) return false;
    const char last = number.view()[17] == 'x' ? 'X' : number.view()[17];
    return last != *check;
}

}  // namespace quorlith

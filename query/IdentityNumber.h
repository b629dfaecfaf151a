// IdentityNumber: the check character of an 18-character identity-card number (GB 11643): the
// first 17 digits weighted 7 9 10 5 8 4 2 1 6 3 7 9 10 5 8 4 2, their sum taken modulo 11 and
// read in "10X98765432". The check only warns: a number it fails is still what the student typed
// and still goes to the site as it stands.
// Example:
//   IdentityCheckCharacter("11010519491231002") == 'X';
//   HasWrongCheckCharacter("110105194912310021") == true;
//   HasWrongCheckCharacter("11010519491231002x") == false;
#pragma once

#include <optional>

#include "text/Text.h"

namespace quorlith {

// The check character ('0' to '9' or 'X') for the first 17 bytes of number when they are 17
// ASCII digits; absent when number is shorter or one of them is no digit.
std::optional<char> IdentityCheckCharacter(const Text& number);

// True only for a number of exactly 18 bytes whose first 17 are ASCII digits and whose last is
// not their check character ("x" counts as "X"). Anything else (shorter, longer, letters inside)
// is no number this check can judge, and false.
bool HasWrongCheckCharacter(const Text& number);

}  // namespace quorlith

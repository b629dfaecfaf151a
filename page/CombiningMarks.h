// Combining marks: the characters that a font draws on the character before them (Unicode's
// general categories Mn and Me), and the invisible format characters that shaping passes over,
// so that marks after them still stack on the same character.
#pragma once

namespace quorlith::page {

bool IsCombiningMark(char32_t c);
bool IsInvisibleFormat(char32_t c);

}  // namespace quorlith::page

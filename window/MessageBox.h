// ShowMessageBox: the program's one kind of message to the user, a modal box with an OK button.
#pragma once

#include <cstdint>

#include "text/Text.h"

namespace quorlith {

// A box with no owner window, modal for the whole program, showing the code page 936 text and
// title and one OK button. The icon is chosen by style & 0xF0: 0x10 stop, 0x20 question,
// 0x30 (48) warning, 0x40 information, anything else none. Returns when the box is dismissed.
void ShowMessageBox(const Text& text, int32_t style, const Text& title);

}  // namespace quorlith

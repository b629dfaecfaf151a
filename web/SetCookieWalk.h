// The walk over a response's raw header text that collects the cookies the server set.
#pragma once

#include <vector>

#include "text/Text.h"

namespace quorlith {

struct SetCookieLine {
    Text name;  // the line's bytes before its first "=" (empty when it has none)
    Text data;  // everything after that "=", attributes included
};

// For every line (ending at LF, a CR before it dropped) that holds "Set-Cookie: " in any letter
// case at any position, the line loses its first 12 bytes and gives the pair before its first
// ";" (empty when there is none) followed by ";". The result is the pairs joined with nothing
// between them: "sid=XYZ;lang=zh;". When cookies is given it receives each line's name and data.
Text SetCookieWalk(const Text& rawHeaders, std::vector<SetCookieLine>* cookies = nullptr);

}  // namespace quorlith

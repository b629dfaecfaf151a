// Start-up and end of the program.
#pragma once

#include <QIcon>

#include "text/Text.h"

namespace quorlith {

// Initialises the libraries and the window system and reads the command line. --help and
// --version print and return 0, a refused command line returns 2, both without a window.
// Otherwise builds the window hidden, runs its created handler (the first captcha, fetched while
// the event pump runs), shows the window centred and runs the event loop until the window is
// closed. Returns 0 then, and -1 after a fatal message on standard error when no window can be
// made (no display). The site is the one --site names, or defaultHost.
int RunQuorlith(int argc, char** argv, const Text& defaultHost);

// The application's icon in the sizes the program carries: the window's and the task bar's.
QIcon ApplicationIcon();

}  // namespace quorlith

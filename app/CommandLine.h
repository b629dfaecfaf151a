// The program's command line, read after QApplication has taken the window system's own options
// (-platform, -geometry, -style, ...): --help, --version and --site HOST[:PORT].
#pragma once

#include <QString>
#include <QStringList>

#include "query/SiteUrls.h"
#include "text/Text.h"

namespace quorlith {

struct CommandLine {
    enum class Action {
        Run,          // open the window, talking to site
        ShowHelp,     // print text on standard output, end with status 0
        ShowVersion,  // the same
        Refuse,       // print text on standard error, end with kRefusedCommandLineStatus
    };
    Action action = Action::Run;
    SiteUrls site;
    QString text;
};

// The exit status after a command line that is refused: an unknown option, a stray argument, a
// missing value or a --site value that is no host with an optional port.
inline constexpr int kRefusedCommandLineStatus = 2;

// arguments as QCoreApplication::arguments() gives them, the program's name first. Without
// --site the program talks to defaultHost. A refusal's text is one line naming the fault and a
// second line pointing to --help.
CommandLine ReadCommandLine(const QStringList& arguments, const Text& defaultHost);

}  // namespace quorlith

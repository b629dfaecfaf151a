/*
 * Returns paths that are compiled in as string macros defined for this file alone.
 */
#include "support/BuildPaths.h"

namespace quorlith::apptest {

const char* ProgramPath() {
    return QUORLITH_PROGRAM;
}
const char* DemoSitePath() {
    return QUORLITH_DEMO_SITE;
}
const char* WindowDriverPath() {
    return QUORLITH_WINDOW_DRIVER;
}
const char* LayoutCorpusPath() {
    return QUORLITH_LAYOUT_CORPUS;
}

}  // namespace quorlith::apptest
